/*
 * Lets tests look at live windows from inside the process: it reads pixels back from a memory
 * bitmap, turns a dialog's controls into lines of text, and records window creation, sent messages
 * and painting through thread hooks. A hook procedure is a plain callback with no object argument,
 * so each log puts itself in a file-level pointer when constructed and clears it when destroyed.
 * The hooks cover just the constructing thread, so a log belongs on the thread that owns the
 * windows. PaintLog joins the parts: its hooks and its own message loop report drawing, and
 * shownState supplies the snapshot kept with each one.
 */
#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The program registers the common control classes before it makes a window; so do the tests.
class CommonControlsEnvironment : public testing::Environment {
public:
    // Runs once before the first test; a fatal failure here makes googletest skip the tests.
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof(controls);
        // The second flag covers the tab control, whose titles controlState reads.
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
        ASSERT_TRUE(InitCommonControlsEx(&controls));
    }
};

// Initialising this variable registers the environment before main runs. Googletest owns the
// object from then on, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const commonControls =
    testing::AddGlobalTestEnvironment(new CommonControlsEnvironment);

// Null means that no log of that kind is alive; the hook procedures check this before they record.
// No lock is needed, because the hooks run on the thread that installed them.
CreationLog* recording = nullptr;
SentMessageLog* listening = nullptr;
PaintLog* watching = nullptr;

// A DIB pixel is 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so red and blue change places: pixel
// 0x00102030 becomes 0x00302010. The top byte is dropped.
COLORREF fromDibPixel(DWORD pixel) {
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The reverse of fromDibPixel: RGB(255, 128, 0) becomes 0x00FF8000. The top byte is zero, which
// the masked comparisons in contains and boundsOf rely on.
DWORD toDibPixel(COLORREF color) {
    return (static_cast<DWORD>(GetRValue(color)) << 16) | (static_cast<DWORD>(GetGValue(color)) << 8) |
           GetBValue(color);
}

} // namespace

// An empty variable counts as unset. Text that does not start with a number gives 0 from atoi, not
// nullopt.
std::optional<int> dpiOfThisRun() {
    const char* value = std::getenv("PELIMOR_TEST_DPI");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::atoi(value);
}

MemoryCanvas::MemoryCanvas(int width, int height) : canvasWidth(width), canvasHeight(height) {
    HDC screen = GetDC(nullptr);
    memoryDc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel is exactly one DWORD and rows need no padding, so y * width + x finds a
    // pixel.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    // The bitmap owns the pixel memory, so bits stays valid just until the destructor deletes the
    // bitmap.
    bitmap = CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bits = static_cast<const DWORD*>(pixels);
    previousBitmap = SelectObject(memoryDc, bitmap);
}

MemoryCanvas::~MemoryCanvas() {
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(memoryDc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
}

void MemoryCanvas::fill(COLORREF color) {
    // GDI may batch drawing calls. Without the flush, drawing asked for earlier could still land
    // on top of the new colour.
    GdiFlush();
    auto* writable = const_cast<DWORD*>(bits);
    std::fill_n(writable, static_cast<size_t>(canvasWidth) * static_cast<size_t>(canvasHeight),
                toDibPixel(color));
}

// A point outside the canvas fails the test without ending it and gives CLR_INVALID, which no real
// pixel can equal because fromDibPixel leaves the top byte zero.
COLORREF MemoryCanvas::pixel(int x, int y) const {
    GdiFlush();
    if (x < 0 || y < 0 || x >= canvasWidth || y >= canvasHeight) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the canvas";
        return CLR_INVALID;
    }
    return fromDibPixel(
        bits[static_cast<size_t>(y) * static_cast<size_t>(canvasWidth) + static_cast<size_t>(x)]);
}

// The area is clipped to the canvas, and its right and bottom edges are exclusive. On a 10 by 10
// canvas, {-5, 8, 3, 20} searches x 0 to 2 and y 8 to 9. An area wholly outside gives false.
bool MemoryCanvas::contains(const RECT& area, COLORREF color) const {
    GdiFlush();
    const DWORD wanted = toDibPixel(color);
    for (int y = std::max(0, static_cast<int>(area.top));
         y < std::min(canvasHeight, static_cast<int>(area.bottom)); ++y) {
        for (int x = std::max(0, static_cast<int>(area.left));
             x < std::min(canvasWidth, static_cast<int>(area.right)); ++x) {
            // The top byte is no part of the colour and drawing may leave any value there, so it
            // is masked out.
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
    // Starts inside out, so that the first match sets all four edges. A single pixel at (3, 4)
    // ends as {3, 4, 4, 5}, with right and bottom exclusive.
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
    // Any match makes right at least 1, so 0 means that the colour was not found.
    if (bounds.right == 0) {
        return {};
    }
    return bounds;
}

RECT rectInParent(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // The rectangle is passed as its two corner points; a null source window means screen
    // coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring classNameOf(HWND window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return {name, static_cast<size_t>(std::max(length, 0))};
}

std::wstring windowTextOf(HWND window) {
    // One more character for the terminator. The reported length may exceed the real one, so the
    // text is cut below to what was actually copied.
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

// With 0 milliseconds the loop body does not run and no message is handled.
void pumpMessagesFor(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        pumpMessages();
        // Sleeps until input arrives, but for 10 ms at most, so the loop neither spins nor misses
        // its end by much.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

std::vector<std::wstring> comboItems(HWND combo) {
    std::vector<std::wstring> items;
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        const auto length = static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0));
        // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes, hence the extra
        // character, removed again afterwards.
        std::wstring text(length + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        items.push_back(text);
    }
    return items;
}

// Visits direct children in Z-order, topmost first; windows nested deeper, such as the edit field
// inside a drop-down, get no lines. Two results are equal only if the order of the children is the
// same too.
std::vector<std::wstring> shownState(HWND dialog) {
    std::vector<std::wstring> lines{L"caption: " + windowTextOf(dialog)};
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::vector<std::wstring> own = controlState(child);
        lines.insert(lines.end(), own.begin(), own.end());
    }
    return lines;
}

// A visible button with identifier 7 and text Go gives "Button 7: Go (shown)". WS_VISIBLE is the
// child's own bit, so it counts as shown even while its parent is hidden.
std::vector<std::wstring> controlState(HWND child) {
    const std::wstring className = classNameOf(child);
    const std::wstring tag = className + L" " + std::to_wstring(GetDlgCtrlID(child)) + L": ";
    std::vector<std::wstring> lines{tag + windowTextOf(child) +
                                    ((styleOf(child) & WS_VISIBLE) != 0 ? L" (shown)" : L"")};
    if (className == L"ComboBox") {
        for (const std::wstring& item : comboItems(child)) {
            lines.push_back(tag + L"item " + item);
        }
        // Without a selection the message answers CB_ERR, and the line ends in -1.
        lines.push_back(tag + L"selected " + std::to_wstring(SendMessageW(child, CB_GETCURSEL, 0, 0)));
    } else if (className == WC_TABCONTROLW) {
        const auto count = static_cast<int>(SendMessageW(child, TCM_GETITEMCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
            wchar_t title[128] = {};
            TCITEMW tab{};
            tab.mask = TCIF_TEXT;
            tab.pszText = title;
            // The limit includes the terminator, so a title is cut after 127 characters.
            tab.cchTextMax = static_cast<int>(std::size(title));
            SendMessageW(child, TCM_GETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&tab));
            lines.push_back(tag + L"tab " + title);
        }
        lines.push_back(tag + L"selected " + std::to_wstring(SendMessageW(child, TCM_GETCURSEL, 0, 0)));
    }
    return lines;
}

CreationLog::CreationLog() {
    EXPECT_EQ(recording, nullptr) << "one creation log at a time";
    // Set before the hook is installed, so that the hook's first call already finds its log.
    recording = this;
    hook = SetWindowsHookExW(WH_CBT, &CreationLog::hookProc, nullptr, GetCurrentThreadId());
}

CreationLog::~CreationLog() {
    UnhookWindowsHookEx(hook);
    recording = nullptr;
}

// The pointer leads into the vector, so it holds only until another window is recorded. If Windows
// reuses a handle, the oldest entry is found.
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
        // The hook is called before the window receives its first creation message, so these are
        // the requested styles. The class name is read from the window because lpszClass may be an
        // atom instead of text. For a child window hMenu carries the control identifier.
        recording->log.push_back({window, cs.hwndParent, classNameOf(window), static_cast<DWORD>(cs.style),
                                  cs.dwExStyle, reinterpret_cast<UINT_PTR>(cs.hMenu)});
    }
    // The result must be passed on: a nonzero answer to HCBT_CREATEWND stops the creation.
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

// Searches from the newest entry back and skips requests that only move or only resize. A position
// of 10, 20 with size 100 by 30 gives {10, 20, 110, 50}.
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

// Sees sent messages before the window procedure does; posted messages do not pass through this
// hook.
LRESULT CALLBACK SentMessageLog::hookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && listening != nullptr) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        const auto& kinds = listening->messages;
        if (std::find(kinds.begin(), kinds.end(), sent->message) != kinds.end()) {
            Entry entry{sent->hwnd, sent->message, sent->wParam, sent->lParam, {}};
            if (sent->message == WM_WINDOWPOSCHANGING) {
                // Copied now because the structure lives only as long as the message and the
                // window may change it. The stored lParam must not be followed later.
                entry.position = *reinterpret_cast<const WINDOWPOS*>(sent->lParam);
            }
            listening->log.push_back(entry);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

PaintLog::PaintLog(HWND window) : dialog(window) {
    EXPECT_EQ(watching, nullptr) << "one paint log at a time";
    watching = this;
    // Two hooks are needed to bracket a sent WM_PAINT: this one sees it arrive, the next one sees
    // it return.
    before = SetWindowsHookExW(WH_CALLWNDPROC, &PaintLog::beforeProc, nullptr, GetCurrentThreadId());
    after = SetWindowsHookExW(WH_CALLWNDPROCRET, &PaintLog::afterProc, nullptr, GetCurrentThreadId());
}

PaintLog::~PaintLog() {
    UnhookWindowsHookEx(after);
    UnhookWindowsHookEx(before);
    watching = nullptr;
}

int PaintLog::paintsOf(HWND window) const {
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [window](const Drawing& drawing) { return drawing.window == window; }));
}

// Unlike pumpMessagesFor, the body runs at least once, so even 0 milliseconds handles what is
// waiting.
void PaintLog::pumpMessages(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    do {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            // A WM_PAINT from the queue reaches its window without the hooks: it is told here.
            const bool paint = message.message == WM_PAINT;
            // Must come before the dispatch, so that colour requests made while the window paints
            // count as part of that paint.
            if (paint) {
                paintBegins(message.hwnd);
            }
            DispatchMessageW(&message);
            if (paint) {
                paintEnds(message.hwnd);
            }
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount64() < end);
}

LRESULT CALLBACK PaintLog::beforeProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && watching != nullptr) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        watching->sent(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK PaintLog::afterProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && watching != nullptr) {
        const auto* returned = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (returned->message == WM_PAINT) {
            watching->paintEnds(returned->hwnd);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void PaintLog::sent(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_PAINT) {
        paintBegins(window);
    } else if (message == WM_ERASEBKGND && window == dialog) {
        // A themed control draws its parent's background under itself: part of the control's own drawing.
        if (painting.empty() || painting.back() == dialog) {
            record(dialog, WM_ERASEBKGND);
        }
    } else if (window == dialog && message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        const auto control = reinterpret_cast<HWND>(lParam);
        // WM_CTLCOLORDLG carries the dialog's own handle; that is no drawing by a control.
        if (control != dialog) {
            drawnOutsidePaint(control, message);
        }
    } else if (window == dialog && message == WM_DRAWITEM) {
        drawnOutsidePaint(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem, message);
    }
}

void PaintLog::drawnOutsidePaint(HWND control, UINT message) {
    // The whole stack is searched, not just its end: a control inside its own WM_PAINT already has
    // an entry and would be counted twice.
    if (std::find(painting.begin(), painting.end(), control) != painting.end()) {
        return;
    }
    // An owner-drawn button asks for its colours and then for its drawing: one drawing.
    if (!log.empty() && log.back().window == control && log.back().message != WM_PAINT) {
        return;
    }
    record(control, message);
}

// The dialog joins the stack too, since the erasing rule needs it, but gets no WM_PAINT entry: its
// drawings are counted by their erasings.
void PaintLog::paintBegins(HWND window) {
    painting.push_back(window);
    if (window != dialog) {
        record(window, WM_PAINT);
    }
}

void PaintLog::paintEnds(HWND window) {
    const auto found = std::find(painting.rbegin(), painting.rend(), window);
    if (found != painting.rend()) {
        // Removes the innermost entry of the window. A reverse iterator's base lies one past its
        // element, so stepping on by one first gives the element itself.
        painting.erase(std::next(found).base());
    }
}

void PaintLog::record(HWND window, UINT message) {
    // shownState sends messages that come back through beforeProc; the flag keeps them from being
    // recorded and from starting another snapshot.
    if (looking || !belongs(window)) {
        return;
    }
    looking = true;
    log.push_back({window, message, shownState(dialog)});
    looking = false;
}

// Accepts the dialog and windows whose parent it is; anything nested deeper is left out of the
// log.
bool PaintLog::belongs(HWND window) const {
    return window == dialog || (window != nullptr && GetParent(window) == dialog);
}
