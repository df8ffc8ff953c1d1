/*
 * Paints an owner-drawn button from one of two colour tables and keeps track of the pointer being
 * over it. The mouse handlers change the shared `hovered` flag and ask for a repaint; `DrawItem`
 * then turns the flag and the item state into colours through `buttonColors`. The first move over
 * the button also requests the leave message, without which the flag would stay set.
 */
#include "ui/modern_button.h"

#include "framework/device_context.h"

#include <array>

namespace {

// The values are row numbers in both colour tables, so the order here and the order of the rows
// must change together.
enum ButtonState { Disabled, Pressed, Hovered, Normal, StateCount };

constexpr std::array<ButtonColors, StateCount> primaryColors{{
    {RGB(0x94, 0xC2, 0xEA), RGB(0x94, 0xC2, 0xEA), RGB(0xFF, 0xFF, 0xFF)},
    {RGB(0x03, 0x36, 0x7A), RGB(0x03, 0x36, 0x7A), RGB(0xFF, 0xFF, 0xFF)},
    {RGB(0x05, 0x50, 0xAE), RGB(0x05, 0x50, 0xAE), RGB(0xFF, 0xFF, 0xFF)},
    {RGB(0x09, 0x69, 0xDA), RGB(0x09, 0x69, 0xDA), RGB(0xFF, 0xFF, 0xFF)},
}};

constexpr std::array<ButtonColors, StateCount> secondaryColors{{
    {RGB(0xF3, 0xF4, 0xF6), RGB(0xDA, 0xDE, 0xE2), RGB(0x8C, 0x95, 0x9F)},
    {RGB(0xD6, 0xDB, 0xE3), RGB(0xD0, 0xD7, 0xDE), RGB(0x24, 0x29, 0x2F)},
    {RGB(0xEA, 0xEE, 0xF2), RGB(0xD0, 0xD7, 0xDE), RGB(0x24, 0x29, 0x2F)},
    {RGB(0xF6, 0xF8, 0xFA), RGB(0xD0, 0xD7, 0xDE), RGB(0x24, 0x29, 0x2F)},
}};

ButtonState stateOf(UINT itemState, bool hovered) {
    if ((itemState & ODS_DISABLED) != 0) {
        return Disabled;
    }
    if ((itemState & ODS_SELECTED) != 0) {
        return Pressed;
    }
    return hovered ? Hovered : Normal;
}

// Neither scales with DPI.
constexpr POINT cornerEllipse{8, 8};
constexpr int focusInset = 3;

} // namespace

ButtonColors buttonColors(bool primary, UINT itemState, bool hovered) {
    const auto& table = primary ? primaryColors : secondaryColors;
    return table[stateOf(itemState, hovered)];
}

const MessageMap& CModernButton::classMessageMap() {
    static constexpr MessageEntry entries[] = {
        onMouseMove<&CModernButton::OnMouseMove>(),
        onMouseLeave<&CModernButton::OnMouseLeave>(),
    };
    static const MessageMap map{&CButton::classMessageMap(), entries};
    return map;
}

void CModernButton::OnMouseMove(UINT, POINT) {
    // A leave request is spent once its message arrives, so the first move after `OnMouseLeave`
    // makes a new one. Further moves neither ask again nor repaint.
    if (!hovered) {
        hovered = true;
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        track.dwHoverTime = 0;
        ::TrackMouseEvent(&track);
        InvalidateRect(nullptr, false);
    }
    Default();
}

void CModernButton::OnMouseLeave() {
    if (hovered) {
        hovered = false;
        InvalidateRect(nullptr, false);
    }
}

void CModernButton::DrawItem(DRAWITEMSTRUCT& item) {
    CDC dc(item.hDC);
    RECT rect = item.rcItem;
    const ButtonColors colors = buttonColors(primary, item.itemState, hovered);

    {
        // Brush and pen are declared before their selections, so that the selections end first
        // when the block is left: a GDI object must not be deleted while a device context holds
        // it.
        CBrush fill;
        fill.CreateSolidBrush(colors.fill);
        CPen frame;
        frame.CreatePen(PS_SOLID, 1, colors.frame);
        const ScopedSelection brushSelection(dc, fill);
        const ScopedSelection penSelection(dc, frame);
        dc.RoundRect(rect, cornerEllipse);
    }

    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colors.text);
    {
        // Null here means that no font was selected, and then there is nothing to put back after
        // drawing.
        HGDIOBJ previousFont = font != nullptr ? dc.SelectObject(*font) : nullptr;
        const std::wstring caption = GetWindowText();
        dc.DrawText(caption, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (previousFont != nullptr) {
            dc.SelectObject(previousFont);
        }
    }

    // Windows sets ODS_NOFOCUSRECT while keyboard cues are hidden, so having the focus is not
    // enough to draw the rectangle.
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        RECT focus = rect;
        ::InflateRect(&focus, -focusInset, -focusInset);
        dc.DrawFocusRect(focus);
    }
}
