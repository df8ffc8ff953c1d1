#pragma once

#include "framework/gdi_objects.h"

#include <windows.h>

#include <string_view>

// A device context lent by Windows for one message (painting, control colours, owner drawing).
// It never releases or deletes the handle: the lender does.
class CDC {
public:
    explicit CDC(HDC handle) : hdc(handle) {}
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return hdc; }

    // Selection answers the object it replaced, so that the caller can put it back.
    HGDIOBJ SelectObject(const CGdiObject& object) { return ::SelectObject(hdc, object.GetSafeHandle()); }
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(hdc, object); }

    void FillSolidRect(const RECT& rect, COLORREF color);
    bool RoundRect(const RECT& rect, POINT corner) {
        return ::RoundRect(hdc, rect.left, rect.top, rect.right, rect.bottom, corner.x, corner.y) != FALSE;
    }
    bool Rectangle(const RECT& rect) {
        return ::Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom) != FALSE;
    }
    int SetBkMode(int mode) { return ::SetBkMode(hdc, mode); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(hdc, color); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(hdc, color); }
    int DrawText(std::wstring_view text, RECT& rect, UINT format);
    bool DrawFocusRect(const RECT& rect) { return ::DrawFocusRect(hdc, &rect) != FALSE; }

private:
    HDC hdc;
};

// Selects an object for the life of a scope and puts the previous one back at its end.
class ScopedSelection {
public:
    ScopedSelection(CDC& target, const CGdiObject& object)
        : dc(target), previous(target.SelectObject(object)) {}
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;
    ~ScopedSelection() { dc.SelectObject(previous); }

private:
    CDC& dc;
    HGDIOBJ previous;
};
