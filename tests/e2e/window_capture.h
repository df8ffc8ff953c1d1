#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The client area of a window as the display shows it, read back from the screen: what the operator sees.
class ClientCapture {
public:
    // Waits for the window's pending painting to reach the display, then copies its client area.
    static std::optional<ClientCapture> of(HWND window);

    int width() const { return columns; }
    int height() const { return rows; }
    // The pixel at client coordinates, as a COLORREF (0x00BBGGRR).
    COLORREF pixel(int x, int y) const;
    // Whether any pixel inside the area (client coordinates) has exactly this colour.
    bool contains(const RECT& area, COLORREF color) const;
    // Writes a 32-bit .bmp file; false when it cannot be written.
    bool saveBitmap(const std::wstring& path) const;

private:
    ClientCapture(int width, int height, std::vector<std::uint32_t> pixels)
        : columns(width), rows(height), bgra(std::move(pixels)) {}

    int columns;
    int rows;
    std::vector<std::uint32_t> bgra; // top row first, each pixel as the DIB holds it: 0x00RRGGBB
};
