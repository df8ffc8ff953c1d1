/*
 * Fills by drawing an empty opaque string, which paints only the background, and draws text by its
 * length, without needing a terminator.
 */
#include "framework/device_context.h"

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
    const COLORREF previous = ::SetBkColor(hdc, color);
    ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(hdc, previous);
}

int CDC::DrawText(std::wstring_view text, RECT& rect, UINT format) {
    return ::DrawTextW(hdc, text.data(), static_cast<int>(text.size()), &rect, format);
}
