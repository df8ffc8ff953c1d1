#include "app/main_dlg.h"

#include "app/win32_rect.h"

#include "framework/dpi.h"

namespace {

void place(CWnd& control, const Rect& rect) {
    control.MoveWindow(rect.left, rect.top, rect.width(), rect.height(), true);
}

void placeAndShow(CWnd& control, const Rect& rect, int show) {
    place(control, rect);
    control.ShowWindow(show);
}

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
    const int dpi = currentDpi();
    const FixedLayout fixed = layoutFixedControls(toRect(GetClientRect()), dpi);
    place(headerLabel, fixed.header);
    place(languageCombo, fixed.languageCombo);
    place(languageLabel, fixed.languageLabel);
    place(statusLabel, fixed.statusLine);
    place(pageTabs, fixed.tabs);

    RECT display = toRECT(fixed.tabs);
    pageTabs.AdjustRect(false, display);
    const Rect area = pageArea(toRect(display), dpi);
    for (int index = 0; index < pageCount; ++index) {
        layoutPage(pages[static_cast<size_t>(index)], area, index == currentPage);
    }
    InvalidateRect(nullptr, false);
}

void CMainDlg::layoutPage(ConfigPage& target, const Rect& area, bool visible) {
    const int show = visible ? SW_SHOW : SW_HIDE;
    const int dpi = currentDpi();
    int top = area.top;
    for (const auto& field : target.fields) {
        const FieldRowLayout row = layoutFieldRow(area, top, rowKindOf(*field), dpi);
        placeAndShow(*field->labelControl, row.label, show);
        if (field->prefixControl != nullptr) {
            placeAndShow(*field->prefixControl, row.prefix, show);
            placeAndShow(*field->editControl, row.input, show);
        } else if (field->choiceControl != nullptr) {
            placeAndShow(*field->choiceControl, row.input, show);
        } else {
            placeAndShow(*field->editControl, row.input, show);
        }
        top = nextRowTop(top, dpi);
    }

    const PageButtonLayout buttons = layoutPageButtons(area, dpi);
    if (target.hasSelfTest) {
        placeAndShow(target.selfTestButton, buttons.selfTest, show);
    }
    placeAndShow(target.writeButton, buttons.write, show);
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
