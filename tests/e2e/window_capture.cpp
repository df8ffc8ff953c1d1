/*
 * Copies what the screen shows of a window's client area into memory, so that colours can be read
 * back and a picture saved. ClientCapture::of has the window repaint, lets the painting settle and
 * copies the screen; pixel, contains and saveBitmap then work on that copy and no longer touch the
 * window. One header layout serves both the screen copy and the saved file, so rows are written in
 * the order they are held.
 */
#include "tests/e2e/window_capture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

namespace {

// Wine copies a window's painting to the display shortly after it is done.
constexpr auto settleTime = std::chrono::milliseconds(300);

// At 32 bits a pixel, rows need no padding: 10 by 5 pixels take 200 bytes.
BITMAPINFOHEADER topDownHeader(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = -height; // top row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    return header;
}

} // namespace

std::optional<ClientCapture> ClientCapture::of(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The outcome is not looked at: a window that hangs or needs over five seconds is captured as
    // it stands.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    std::this_thread::sleep_for(settleTime);

    RECT client{};
    ::GetClientRect(window, &client);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }

    BITMAPINFO info{};
    info.bmiHeader = topDownHeader(width, height);
    // The source is the whole screen, so whatever covers the window is captured with it.
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::optional<ClientCapture> capture;
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        if (::BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT)) {
            ::GdiFlush();
            // The bits belong to the bitmap and go when it is deleted, so they are copied out
            // first.
            std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
            std::memcpy(pixels.data(), bits, pixels.size() * sizeof(std::uint32_t));
            capture = ClientCapture(width, height, std::move(pixels));
        }
        ::SelectObject(memory, previous);
    }
    if (bitmap != nullptr) {
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return capture;
}

COLORREF ClientCapture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= columns || y >= rows) {
        return CLR_INVALID;
    }
    // Blue is the lowest byte here but red is in a COLORREF: 0x00112233 becomes 0x00332211.
    const std::uint32_t value =
        bgra[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)];
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

bool ClientCapture::contains(const RECT& area, COLORREF color) const {
    // The area is clipped to the capture, its right and bottom edges excluded; an area wholly
    // outside gives false.
    for (int y = std::max(0, static_cast<int>(area.top)); y < std::min(rows, static_cast<int>(area.bottom));
         ++y) {
        for (int x = std::max(0, static_cast<int>(area.left));
             x < std::min(columns, static_cast<int>(area.right)); ++x) {
            if (pixel(x, y) == color) {
                return true;
            }
        }
    }
    return false;
}

bool ClientCapture::saveBitmap(const std::wstring& path) const {
    const BITMAPINFOHEADER info = topDownHeader(columns, rows);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    // The pixels start after 14 + 40 = 54 bytes of headers.
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + info.biSizeImage;

    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    // Opaque, for viewers that read the fourth byte as alpha.
    std::vector<std::uint32_t> opaque(bgra);
    for (std::uint32_t& value : opaque) {
        value |= 0xFF000000U;
    }
    out.write(reinterpret_cast<const char*>(opaque.data()), static_cast<std::streamsize>(info.biSizeImage));
    // A failed open also ends here as false, since writes to a failed stream do nothing.
    return out.good();
}
