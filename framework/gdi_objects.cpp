/*
 * Creates fonts, brushes and pens and hands each new handle to attach, which first deletes the one
 * held before, so an object can be created again.
 */
#include "framework/gdi_objects.h"

#include "framework/device_context.h"

#include <algorithm>

bool CGdiObject::DeleteObject() {
    if (handle == nullptr) {
        return false;
    }
    const bool deleted = ::DeleteObject(handle) != FALSE;
    // Forgotten even when the deletion fails.
    handle = nullptr;
    return deleted;
}

bool CGdiObject::attach(HGDIOBJ object) {
    DeleteObject();
    handle = object;
    return handle != nullptr;
}

bool CFont::CreatePointFont(int pointSizeTenths, std::wstring_view faceName, CDC* dc) {
    HDC deviceContext = dc != nullptr ? dc->GetSafeHdc() : ::GetDC(nullptr);
    const int pixelsPerInch = ::GetDeviceCaps(deviceContext, LOGPIXELSY);
    if (dc == nullptr) {
        ::ReleaseDC(nullptr, deviceContext);
    }

    LOGFONTW font{};
    // At 96 pixels per inch, 90 tenths give -12; the minus sign asks for character height, not
    // cell height.
    font.lfHeight = -::MulDiv(pixelsPerInch, pointSizeTenths, 720);
    font.lfCharSet = DEFAULT_CHARSET;
    // Cut to 31 characters; the zeroed structure supplies the terminator.
    const size_t length = std::min(faceName.size(), static_cast<size_t>(LF_FACESIZE - 1));
    std::copy_n(faceName.begin(), length, font.lfFaceName);
    return attach(::CreateFontIndirectW(&font));
}

bool CBrush::CreateSolidBrush(COLORREF color) {
    return attach(::CreateSolidBrush(color));
}

bool CPen::CreatePen(int style, int width, COLORREF color) {
    return attach(::CreatePen(style, width, color));
}
