/*
 * Fills a dialog with a heading, a language list, a tab control, a status line and the controls of
 * every catalogue page, then answers the dialog's tab and button-drawing messages.
 * addToolShapedControls makes each window through one ControlMaker, and addPage also files the
 * page's windows in pageControls. swapPageOnTabChange later hides and shows windows from those
 * lists and moves shownPage. Both are shared by the whole program and never cleared, so they serve
 * one dialog per run, filled before its tabs are used.
 */
#include "tests/bench/tool_shape.h"

#include "app/control_styles.h"
#include "workflow/layout_geometry.h"
#include "app/window_texts.h"
#include "config/page_catalogue.h"
#include "workflow/status_messages.h"

#include <commctrl.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int tabControlId = 1000;
constexpr int statusLineId = 1001;
constexpr int languageComboId = 1002;

// The controls of each page, and the page shown.
std::array<std::vector<HWND>, pageCount> pageControls;
// Index into pageControls. addPage reads it to decide which page starts visible, and only
// swapPageOnTabChange changes it afterwards.
int shownPage = 0;

// Copies unit by unit, which keeps surrogate pairs whole because wchar_t on Windows is a UTF-16
// unit too.
std::wstring wide(std::u16string_view text) {
    return {text.begin(), text.end()};
}

// Makes the controls, either where they belong or, as the tool must, with empty rectangles (page controls
// hidden, fonts set with redraw) to be placed all at once when every control exists.
class ControlMaker {
public:
    // Members initialise in the order they are declared, so dialog has to stay declared before
    // font, whose initialiser sends it WM_GETFONT.
    ControlMaker(HWND window, ToolShapeConstruction how)
        : dialog(window), construction(how),
          font(static_cast<WPARAM>(SendMessageW(dialog, WM_GETFONT, 0, 0))) {}

    HWND create(const wchar_t* className, std::u16string_view text, DWORD style, const Rect& rect,
                int id = 0xFFFF) {
        const bool asTheTool = construction == ToolShapeConstruction::AsTheTool;
        const Rect at = asTheTool ? Rect{} : rect;
        const HWND control =
            CreateWindowExW(0, className, wide(text).c_str(), asTheTool ? style & ~WS_VISIBLE : style,
                            at.left, at.top, at.width(), at.height(), dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        SendMessageW(control, WM_SETFONT, font, asTheTool ? TRUE : FALSE);
        // Keeps the rectangle and visibility the caller asked for, not those the window was just
        // made with: placeAll has no other source for them.
        placements.push_back({control, rect, (style & WS_VISIBLE) != 0});
        return control;
    }

    // With empty rectangles, places every control and shows the visible ones in one batch, then has the
    // dialog repaint without erasing.
    void placeAll() const {
        if (construction != ToolShapeConstruction::AsTheTool) {
            return;
        }
        // DeferWindowPos may hand back a different handle, so each call must continue with the
        // last one returned. Null means the batch has failed: the remaining controls are passed
        // over and EndDeferWindowPos is not called.
        HDWP batch = BeginDeferWindowPos(static_cast<int>(placements.size()));
        for (const Placement& placement : placements) {
            if (batch != nullptr) {
                batch =
                    DeferWindowPos(batch, placement.window, nullptr, placement.rect.left, placement.rect.top,
                                   placement.rect.width(), placement.rect.height(),
                                   SWP_NOZORDER | SWP_NOACTIVATE | (placement.visible ? SWP_SHOWWINDOW : 0));
            }
        }
        if (batch != nullptr) {
            EndDeferWindowPos(batch);
        }
        InvalidateRect(dialog, nullptr, FALSE);
    }

private:
    struct Placement {
        HWND window;
        Rect rect;
        bool visible;
    };
    HWND dialog;
    ToolShapeConstruction construction;
    WPARAM font;
    std::vector<Placement> placements;
};

void addItems(HWND combo, std::span<const std::u16string_view> items) {
    for (const std::u16string_view item : items) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

Rect clientOf(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    return {client.left, client.top, client.right, client.bottom};
}

// Adds one page's rows from the top of the area down, then its buttons. All pages share the same
// area, so every page but the shown one is made without WS_VISIBLE, and placeAll then leaves it
// hidden. nextId is the caller's counter and runs on from page to page, which keeps the ids of
// inputs and buttons distinct; labels and prefixes take the default 0xFFFF.
void addPage(ControlMaker& maker, int index, const Rect& area, int dpi, int& nextId) {
    const PageSpec& page = pageCatalogue()[static_cast<size_t>(index)];
    const DWORD shown = index == shownPage ? WS_VISIBLE : 0;
    std::vector<HWND>& controls = pageControls[static_cast<size_t>(index)];
    int top = area.top;
    for (const FieldSpec& field : page.fields) {
        const FieldRowKind kind = field.hasPrefix()  ? FieldRowKind::PrefixedText
                                  : field.isChoice() ? FieldRowKind::Choice
                                                     : FieldRowKind::Text;
        const FieldRowLayout row = layoutFieldRow(area, top, kind, dpi);
        controls.push_back(
            maker.create(L"Static", field.labelEnglish, ControlStyle::fieldLabel | shown, row.label));
        if (field.hasPrefix()) {
            controls.push_back(
                maker.create(L"Static", field.prefix, ControlStyle::prefix | shown, row.prefix));
        }
        if (field.isChoice()) {
            controls.push_back(
                maker.create(L"ComboBox", u"", ControlStyle::choice | shown, row.input, nextId++));
            // back() is the combo box pushed just above, so nothing may be added to the list
            // between the two steps.
            addItems(controls.back(), field.optionsEnglish);
        } else {
            const DWORD masked = field.kind == FieldKind::MaskedText ? ES_PASSWORD : 0;
            controls.push_back(maker.create(L"Edit", field.defaultText, ControlStyle::edit | masked | shown,
                                            row.input, nextId++));
        }
        top = nextRowTop(top, dpi);
    }
    const PageButtonLayout buttons = layoutPageButtons(area, dpi);
    if (page.hasSelfTest) {
        controls.push_back(maker.create(L"Button", page.selfTestTextEnglish, ControlStyle::button | shown,
                                        buttons.selfTest, nextId++));
    }
    controls.push_back(maker.create(L"Button", page.writeTextEnglish, ControlStyle::button | shown,
                                    buttons.write, nextId++));
}

} // namespace

void addToolShapedControls(HWND dialog, ToolShapeConstruction construction) {
    if (construction == ToolShapeConstruction::AsTheTool) {
        // Set before the first control exists, so that the dialog's own painting leaves out the
        // areas its visible children cover.
        SetWindowLongPtrW(dialog, GWL_STYLE, GetWindowLongPtrW(dialog, GWL_STYLE) | WS_CLIPCHILDREN);
    }
    ControlMaker maker(dialog, construction);
    const int dpi = static_cast<int>(GetDpiForWindow(dialog));
    const FixedLayout fixed = layoutFixedControls(clientOf(dialog), dpi);
    maker.create(L"Static", WindowText::heading, ControlStyle::heading, fixed.header);
    maker.create(L"Static", WindowText::languageLabelEnglish, ControlStyle::languageLabel,
                 fixed.languageLabel);
    addItems(
        maker.create(L"ComboBox", u"", ControlStyle::languageCombo, fixed.languageCombo, languageComboId),
        std::array<std::u16string_view, 2>{WindowText::languageEnglish, WindowText::languageChinese});
    const HWND tabs = maker.create(WC_TABCONTROLW, u"", ControlStyle::tabs, fixed.tabs, tabControlId);
    for (int index = 0; index < pageCount; ++index) {
        // pszText wants a writable pointer, hence a named, non-const string; it has to live until
        // SendMessageW returns.
        std::wstring title = wide(pageCatalogue()[static_cast<size_t>(index)].titleEnglish);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = title.data();
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
    maker.create(L"Static",
                 std::u16string(StatusSign::information) + std::u16string(pageCatalogue()[0].subtitleEnglish),
                 ControlStyle::status, fixed.statusLine, statusLineId);

    // Starts from the layout's rectangle and not from the tab window's own, which is still empty
    // at this point when building as the tool does. With FALSE, the message shrinks that rectangle
    // to the part left for a page's content.
    RECT display{fixed.tabs.left, fixed.tabs.top, fixed.tabs.right, fixed.tabs.bottom};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    const Rect area = pageArea({display.left, display.top, display.right, display.bottom}, dpi);
    // Well above the fixed ids 1000 to 1002. A first page with two fields and no self-test takes
    // 2000 and 2001 for its inputs and 2002 for its write button, so the second page begins at
    // 2003.
    int nextId = 2000;
    for (int index = 0; index < pageCount; ++index) {
        addPage(maker, index, area, dpi, nextId);
    }
    // Must come last: it places only what has been recorded by now, and a control made later would
    // stay empty and hidden.
    maker.placeAll();
}

bool swapPageOnTabChange(HWND, const NMHDR& notification) {
    if (notification.idFrom != tabControlId || notification.code != static_cast<UINT>(TCN_SELCHANGE)) {
        return false;
    }
    const auto picked = static_cast<int>(SendMessageW(notification.hwndFrom, TCM_GETCURSEL, 0, 0));
    // The tab control answers -1 when no tab is selected. The notification still counts as handled
    // here, so the result is true although no window changes.
    if (picked < 0 || picked >= pageCount || picked == shownPage) {
        return true;
    }
    // The old page goes before the new one comes, since both occupy the same area and would
    // otherwise overlap for a moment.
    for (HWND control : pageControls[static_cast<size_t>(shownPage)]) {
        ShowWindow(control, SW_HIDE);
    }
    for (HWND control : pageControls[static_cast<size_t>(picked)]) {
        ShowWindow(control, SW_SHOW);
    }
    shownPage = picked;
    return true;
}

bool drawPageButton(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) {
        return false;
    }
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Holds 63 characters and the terminator; GetWindowTextW cuts a longer caption to fit, and a
    // failed call leaves the zeroed buffer as an empty text.
    wchar_t caption[64] = {};
    GetWindowTextW(item.hwndItem, caption, static_cast<int>(std::size(caption)));
    RECT text = item.rcItem;
    // Without this the text would be drawn on a box of the background colour, covering part of the
    // highlight fill.
    SetBkMode(item.hDC, TRANSPARENT);
    DrawTextW(item.hDC, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return true;
}
