#pragma once

#include "workflow/layout_geometry.h"

#include <windows.h>

// Between the window system's RECT and the layout's own rectangle.
inline Rect toRect(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

inline RECT toRECT(const Rect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}
