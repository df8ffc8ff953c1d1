#pragma once

#include <windows.h>

// The window's dots per inch: GetDpiForWindow where the system has it (looked up at run time),
// otherwise the screen's. 96 for no window.
UINT dpiForWindow(HWND window);
