#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>

namespace {

// The program registers the common control classes before it makes a window; so do the tests.
class CommonControlsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
        ASSERT_TRUE(InitCommonControlsEx(&controls));
    }
};

[[maybe_unused]] testing::Environment* const commonControls =
    testing::AddGlobalTestEnvironment(new CommonControlsEnvironment);

CreationLog* recording = nullptr;
SentMessageLog* listening = nullptr;

COLORREF fromDibPixel(DWORD pixel) {
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

DWORD toDibPixel(COLORREF color) {
    return (static_cast<DWORD>(GetRValue(color)) << 16) | (static_cast<DWORD>(GetGValue(color)) << 8) |
           GetBValue(color);
}

} // namespace

MemoryCanvas::MemoryCanvas(int width, int height) : canvasWidth(width), canvasHeight(height) {
    HDC screen = GetDC(nullptr);
    memoryDc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    bitmap = CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bits = static_cast<const DWORD*>(pixels);
    previousBitmap = SelectObject(memoryDc, bitmap);
}

MemoryCanvas::~MemoryCanvas() {
    SelectObject(memoryDc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
}

void MemoryCanvas::fill(COLORREF color) {
    GdiFlush();
    auto* writable = const_cast<DWORD*>(bits);
    std::fill_n(writable, static_cast<size_t>(canvasWidth) * static_cast<size_t>(canvasHeight),
                toDibPixel(color));
}

COLORREF MemoryCanvas::pixel(int x, int y) const {
    GdiFlush();
    if (x < 0 || y < 0 || x >= canvasWidth || y >= canvasHeight) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the canvas";
        return CLR_INVALID;
    }
    return fromDibPixel(
        bits[static_cast<size_t>(y) * static_cast<size_t>(canvasWidth) + static_cast<size_t>(x)]);
}

bool MemoryCanvas::contains(const RECT& area, COLORREF color) const {
    GdiFlush();
    const DWORD wanted = toDibPixel(color);
    for (int y = std::max(0, static_cast<int>(area.top));
         y < std::min(canvasHeight, static_cast<int>(area.bottom)); ++y) {
        for (int x = std::max(0, static_cast<int>(area.left));
             x < std::min(canvasWidth, static_cast<int>(area.right)); ++x) {
            if ((bits[static_cast<size_t>(y) * static_cast<size_t>(canvasWidth) + static_cast<size_t>(x)] &
                 0x00FFFFFF) == wanted) {
                return true;
            }
        }
    }
    return false;
}

RECT MemoryCanvas::boundsOf(COLORREF color) const {
    GdiFlush();
    const DWORD wanted = toDibPixel(color);
    RECT bounds{canvasWidth, canvasHeight, 0, 0};
    for (int y = 0; y < canvasHeight; ++y) {
        for (int x = 0; x < canvasWidth; ++x) {
            if ((bits[static_cast<size_t>(y) * static_cast<size_t>(canvasWidth) + static_cast<size_t>(x)] &
                 0x00FFFFFF) == wanted) {
                bounds.left = std::min<LONG>(bounds.left, x);
                bounds.top = std::min<LONG>(bounds.top, y);
                bounds.right = std::max<LONG>(bounds.right, x + 1);
                bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
            }
        }
    }
    if (bounds.right == 0) {
        return {};
    }
    return bounds;
}

RECT rectInParent(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring classNameOf(HWND window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return {name, static_cast<size_t>(std::max(length, 0))};
}

std::wstring windowTextOf(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

DWORD styleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

void pumpMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

CreationLog::CreationLog() {
    EXPECT_EQ(recording, nullptr) << "one creation log at a time";
    recording = this;
    hook = SetWindowsHookExW(WH_CBT, &CreationLog::hookProc, nullptr, GetCurrentThreadId());
}

CreationLog::~CreationLog() {
    UnhookWindowsHookEx(hook);
    recording = nullptr;
}

const CreationLog::Entry* CreationLog::find(HWND window) const {
    const auto found =
        std::find_if(log.begin(), log.end(), [window](const Entry& entry) { return entry.window == window; });
    return found != log.end() ? &*found : nullptr;
}

LRESULT CALLBACK CreationLog::hookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && recording != nullptr) {
        const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
        const auto window = reinterpret_cast<HWND>(wParam);
        const CREATESTRUCTW& cs = *create->lpcs;
        recording->log.push_back({window, cs.hwndParent, classNameOf(window), static_cast<DWORD>(cs.style),
                                  cs.dwExStyle, reinterpret_cast<UINT_PTR>(cs.hMenu)});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

SentMessageLog::SentMessageLog(std::initializer_list<UINT> kinds) : messages(kinds) {
    EXPECT_EQ(listening, nullptr) << "one message log at a time";
    listening = this;
    hook = SetWindowsHookExW(WH_CALLWNDPROC, &SentMessageLog::hookProc, nullptr, GetCurrentThreadId());
}

SentMessageLog::~SentMessageLog() {
    UnhookWindowsHookEx(hook);
    listening = nullptr;
}

std::optional<RECT> SentMessageLog::lastPlacement(HWND window) const {
    for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {
        if (entry->window == window && entry->message == WM_WINDOWPOSCHANGING &&
            (entry->position.flags & (SWP_NOMOVE | SWP_NOSIZE)) == 0) {
            const WINDOWPOS& position = entry->position;
            return RECT{position.x, position.y, position.x + position.cx, position.y + position.cy};
        }
    }
    return std::nullopt;
}

LRESULT CALLBACK SentMessageLog::hookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && listening != nullptr) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        const auto& kinds = listening->messages;
        if (std::find(kinds.begin(), kinds.end(), sent->message) != kinds.end()) {
            Entry entry{sent->hwnd, sent->message, sent->wParam, sent->lParam, {}};
            if (sent->message == WM_WINDOWPOSCHANGING) {
                entry.position = *reinterpret_cast<const WINDOWPOS*>(sent->lParam);
            }
            listening->log.push_back(entry);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
