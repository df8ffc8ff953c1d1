#include "app/main_dlg.h"

#include "app/win32_rect.h"

#include "framework/dpi.h"
#include "framework/window_placement.h"

namespace {

FieldRowKind rowKindOf(const ConfigField& field) {
    if (field.prefixControl != nullptr) {
        return FieldRowKind::PrefixedText;
    }
    return field.choiceControl != nullptr ? FieldRowKind::Choice : FieldRowKind::Text;
}

} // namespace

int CMainDlg::currentDpi() const {
    return static_cast<int>(dpiForWindow(GetSafeHwnd()));
}

int CMainDlg::scaleForDpi(int length) const {
    return ::scaleForDpi(length, currentDpi());
}

void CMainDlg::layoutControls() {
    if (!controlsReady || !hasWindow()) {
        return;
    }
    // Every control's rectangle and visibility is worked out first and then changed in one batch, with the
    // window's drawing held back, so that the window repaints once, showing the result.
    const int dpi = currentDpi();
    const FixedLayout fixed = layoutFixedControls(toRect(GetClientRect()), dpi);
    WindowPlacement placement;
    placement.place(headerLabel, toRECT(fixed.header));
    placement.place(languageCombo, toRECT(fixed.languageCombo));
    placement.place(languageLabel, toRECT(fixed.languageLabel));
    placement.place(statusLabel, toRECT(fixed.statusLine));
    placement.place(pageTabs, toRECT(fixed.tabs));

    // A single row of tabs takes the same height whatever the control's width, so the display rectangle
    // follows from the tab control's new rectangle before it is moved there.
    RECT display = toRECT(fixed.tabs);
    pageTabs.AdjustRect(false, display);
    const Rect area = pageArea(toRect(display), dpi);
    for (int index = 0; index < pageCount; ++index) {
        layoutPage(pages[static_cast<size_t>(index)], area, index == currentPage, placement);
    }

    if (!placement.empty()) {
        const RedrawSuspension repaintOnce(*this);
        placement.apply();
    }
}

void CMainDlg::layoutPage(ConfigPage& target, const Rect& area, bool visible, WindowPlacement& placement) {
    const int dpi = currentDpi();
    const auto place = [&](const CWnd& control, const Rect& rect) {
        placement.place(control, toRECT(rect), visible);
    };
    int top = area.top;
    for (const auto& field : target.fields) {
        const FieldRowLayout row = layoutFieldRow(area, top, rowKindOf(*field), dpi);
        place(*field->labelControl, row.label);
        if (field->prefixControl != nullptr) {
            place(*field->prefixControl, row.prefix);
            place(*field->editControl, row.input);
        } else if (field->choiceControl != nullptr) {
            place(*field->choiceControl, row.input);
        } else {
            place(*field->editControl, row.input);
        }
        top = nextRowTop(top, dpi);
    }

    const PageButtonLayout buttons = layoutPageButtons(area, dpi);
    if (target.hasSelfTest) {
        place(target.selfTestButton, buttons.selfTest);
    }
    place(target.writeButton, buttons.write);
}

void CMainDlg::OnSize(UINT, int, int) {
    Default();
    layoutControls();
}

void CMainDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    Default();
    const Size minimum = minimumTrackSize(currentDpi());
    info->ptMinTrackSize = {minimum.width, minimum.height};
}
