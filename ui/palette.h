#pragma once

#include "workflow/status_messages.h"

// The window's colours as COLORREF values (0x00BBGGRR); the status text colours are the status line's own.
namespace Palette {
inline constexpr ColorRef background = 0x00FAF7F5; // #F5F7FA
inline constexpr ColorRef heading = 0x0060340F;    // #0F3460
inline constexpr ColorRef card = 0x00FFFFFF;       // #FFFFFF, also the heading's text
inline constexpr ColorRef statusBand = 0x00FBF9F8; // #F8F9FB
inline constexpr ColorRef divider = 0x00DBD5D1;    // #D1D5DB, also the card's frame
inline constexpr ColorRef inputText = 0x00271811;  // #111827
inline constexpr ColorRef labelText = 0x00514137;  // #374151
} // namespace Palette
