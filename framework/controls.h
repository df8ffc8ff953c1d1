#pragma once

#include "framework/window.h"

#include <string>
#include <string_view>

// Static text. Without an identifier of its own it takes the conventional 0xFFFF.
class CStatic : public CWnd {
public:
    bool Create(std::wstring_view text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};

// An edit control; made with CreateEx and the class name "Edit".
class CEdit : public CWnd {};

class CComboBox : public CWnd {
public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(std::wstring_view text);
    int SetCurSel(int index);
    int GetCurSel() const;
    void ResetContent();

    // A drop-down's window is as high as its closed field, but it is placed with the height of the field and
    // its dropped list together: the placed rectangle has the height it was last asked to take.
    RECT placedRect() const override;

    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap();
    void OnWindowPosChanging(WINDOWPOS* position);

private:
    int askedHeight = 0;
};

class CTabCtrl : public CWnd {
public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertItem(int index, std::wstring_view text);
    bool SetItemText(int index, std::wstring_view text);
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    // Moves to the item as a click on it does: the control tells its parent of the change of selection.
    void SetCurFocus(int index);
    // Between a window rectangle and the display rectangle (larger false: window to display).
    void AdjustRect(bool larger, RECT& rect) const;

    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap();
    void OnLButtonDown(UINT keyFlags, POINT point);

private:
    // Takes the pressed mark off every tab but the selected one.
    void unmarkUnselectedTabs();
};

// A push button; an owner-drawn one paints itself in DrawItem, which its parent's WM_DRAWITEM reaches.
class CButton : public CWnd {
public:
    bool Create(std::wstring_view caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual void DrawItem(DRAWITEMSTRUCT& item);

protected:
    bool reflectDrawItem(DRAWITEMSTRUCT& item) override;
};
