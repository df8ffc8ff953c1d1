/*
 * Finds a window's dots per inch, trying the per-window system call first and the screen's device
 * context after it.
 */
#include "framework/dpi.h"

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

GetDpiForWindowFunction getDpiForWindow() {
    // Looked up once and kept, null included; a direct import would stop the program loading where
    // user32 lacks it.
    static const GetDpiForWindowFunction function = [] {
        HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
        FARPROC address = user32 != nullptr ? ::GetProcAddress(user32, "GetDpiForWindow") : nullptr;
        return reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(address));
    }();
    return function;
}

} // namespace

UINT dpiForWindow(HWND window) {
    if (window == nullptr) {
        return USER_DEFAULT_SCREEN_DPI;
    }
    if (GetDpiForWindowFunction function = getDpiForWindow()) {
        // 0 means an invalid window.
        if (const UINT dpi = function(window); dpi != 0) {
            return dpi;
        }
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}
