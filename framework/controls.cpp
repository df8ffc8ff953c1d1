#include "framework/controls.h"

#include <commctrl.h>

bool CStatic::Create(std::wstring_view text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"Static", text, style, rect, parent, id);
}

bool CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"ComboBox", L"", style, rect, parent, id);
}

int CComboBox::AddString(std::wstring_view text) {
    const std::wstring item(text);
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}

int CComboBox::SetCurSel(int index) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessage(CB_GETCURSEL));
}

void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}

RECT CComboBox::placedRect() const {
    RECT rect = CWnd::placedRect();
    rect.bottom = rect.top + askedHeight;
    return rect;
}

const MessageMap& CComboBox::classMessageMap() {
    static constexpr MessageEntry entries[] = {
        onWindowPosChanging<&CComboBox::OnWindowPosChanging>(),
    };
    static const MessageMap map{&CWnd::classMessageMap(), entries};
    return map;
}

void CComboBox::OnWindowPosChanging(WINDOWPOS* position) {
    // A placement gives place and size together (the drop-down's own refitting keeps its place); it is
    // recorded before the drop-down fits the height to its closed field.
    if ((position->flags & (SWP_NOMOVE | SWP_NOSIZE)) == 0) {
        askedHeight = position->cy;
    }
    Default();
}

bool CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, WC_TABCONTROLW, L"", style, rect, parent, id);
}

int CTabCtrl::InsertItem(int index, std::wstring_view text) {
    std::wstring caption(text);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    return static_cast<int>(
        SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

bool CTabCtrl::SetItemText(int index, std::wstring_view text) {
    std::wstring caption(text);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    return SendMessage(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != FALSE;
}

int CTabCtrl::GetItemCount() const {
    return static_cast<int>(SendMessage(TCM_GETITEMCOUNT));
}

int CTabCtrl::GetCurSel() const {
    return static_cast<int>(SendMessage(TCM_GETCURSEL));
}

int CTabCtrl::SetCurSel(int index) {
    return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index)));
}

void CTabCtrl::SetCurFocus(int index) {
    SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(index));
}

void CTabCtrl::AdjustRect(bool larger, RECT& rect) const {
    SendMessage(TCM_ADJUSTRECT, larger ? TRUE : FALSE, reinterpret_cast<LPARAM>(&rect));
}

const MessageMap& CTabCtrl::classMessageMap() {
    static constexpr MessageEntry entries[] = {
        onLButtonDown<&CTabCtrl::OnLButtonDown>(),
    };
    static const MessageMap map{&CWnd::classMessageMap(), entries};
    return map;
}

// Wine's tab control moves the selection for TCM_SETCURFOCUS (which its own arrow keys use as well) without
// moving the pressed mark, which stays on the tab selected before. A click on another tab then finds an
// unselected tab marked, takes the control for a row of buttons with several of them pressed, and only
// unpresses them all, which does nothing to plain tabs: the click is lost, and so is every later one. So
// before a plain tab control sees a click, no tab but the selected one is marked. Windows marks no unselected
// plain tab, so there nothing changes. On a row of buttons marks may be a multiple selection, and stay.
void CTabCtrl::OnLButtonDown(UINT, POINT) {
    if ((GetStyle() & TCS_BUTTONS) == 0) {
        unmarkUnselectedTabs();
    }
    Default();
}

void CTabCtrl::unmarkUnselectedTabs() {
    const int selected = GetCurSel();
    const int count = GetItemCount();
    for (int index = 0; index < count; ++index) {
        TCITEMW item{};
        item.mask = TCIF_STATE;
        item.dwStateMask = TCIS_BUTTONPRESSED;
        if (index == selected ||
            SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) == FALSE ||
            (item.dwState & TCIS_BUTTONPRESSED) == 0) {
            continue;
        }
        item.dwState = 0;
        SendMessage(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
}

bool CButton::Create(std::wstring_view caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, L"Button", caption, style, rect, parent, id);
}

void CButton::DrawItem(DRAWITEMSTRUCT&) {
    // A plain button leaves painting to Windows; owner-drawn buttons override this.
}

bool CButton::reflectDrawItem(DRAWITEMSTRUCT& item) {
    DrawItem(item);
    return true;
}
