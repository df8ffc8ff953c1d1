#pragma once

#include <windows.h>

// The colours the window is drawn in, as a capture of it shows them.
namespace WindowColours {
inline constexpr COLORREF headingBand = RGB(0x0F, 0x34, 0x60);
inline constexpr COLORREF background = RGB(0xF5, 0xF7, 0xFA);
inline constexpr COLORREF statusBand = RGB(0xF8, 0xF9, 0xFB);
inline constexpr COLORREF card = RGB(0xFF, 0xFF, 0xFF);
inline constexpr COLORREF primaryButton = RGB(0x09, 0x69, 0xDA);
inline constexpr COLORREF failureText = RGB(0xB9, 0x1C, 0x1C);
inline constexpr COLORREF successText = RGB(0x15, 0x80, 0x3D);
} // namespace WindowColours
