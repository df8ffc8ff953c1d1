#include "framework/window.h"

#include <mutex>
#include <map>

namespace {

// Which object each framework window belongs to. Kept in the process rather than in the windows themselves:
// under Wine, setting a window's user data or a window property is a trip to the window server, once for
// each of the dialog's hundred controls at start-up, and reading a property is one on every look-up.
class WindowObjects {
public:
    void bind(HWND window, CWnd* object) {
        const std::lock_guard guard(lock);
        objects[window] = object;
    }
    void unbind(HWND window) {
        const std::lock_guard guard(lock);
        objects.erase(window);
    }
    CWnd* find(HWND window) const {
        const std::lock_guard guard(lock);
        const auto found = objects.find(window);
        return found != objects.end() ? found->second : nullptr;
    }

private:
    mutable std::mutex lock;
    std::map<HWND, CWnd*> objects;
};

WindowObjects& windowObjects() {
    static WindowObjects objects;
    return objects;
}

} // namespace

CWnd* windowFromHandle(HWND window) {
    return CWnd::FromHandle(window);
}

const MessageMap& CWnd::classMessageMap() {
    static constexpr MessageMap map{nullptr, {}};
    return map;
}

CWnd::~CWnd() {
    if (windowHandle != nullptr) {
        // The derived parts are gone already: stop routing before the window goes.
        HWND window = windowHandle;
        detach();
        ::DestroyWindow(window);
    }
}

CWnd* CWnd::FromHandle(HWND window) {
    return window != nullptr ? windowObjects().find(window) : nullptr;
}

bool CWnd::isSubclassedHere(HWND window) {
    return ::GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::windowProc);
}

bool CWnd::CreateEx(DWORD exStyle, const wchar_t* className, std::wstring_view text, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id) {
    if (windowHandle != nullptr) {
        return false;
    }
    const std::wstring caption(text);
    HWND window = ::CreateWindowExW(
        exStyle, className, caption.c_str(), style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, parent != nullptr ? parent->GetSafeHwnd() : nullptr,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return false;
    }
    subclass(window);
    return true;
}

bool CWnd::DestroyWindow() {
    if (windowHandle == nullptr) {
        return false;
    }
    return ::DestroyWindow(windowHandle) != FALSE;
}

void CWnd::attach(HWND window) {
    windowHandle = window;
    windowObjects().bind(window, this);
}

// The control's own window procedure is replaced by the framework's, which finds the object by the window.
// Windows' SetWindowSubclass would do the same, but under Wine it asks the window server for its bookkeeping
// on every message the control receives, which made every move, paint and keystroke of the dialog's controls
// several times slower.
void CWnd::subclass(HWND window) {
    attach(window);
    originalProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::windowProc)));
    if (originalProc == nullptr) {
        windowObjects().unbind(window);
    }
}

void CWnd::detach() {
    if (windowHandle == nullptr) {
        return;
    }
    // Put the control's own procedure back unless someone subclassed it after us; then ours stays in the
    // chain and passes everything on to the class's procedure.
    if (originalProc != nullptr && isSubclassedHere(windowHandle)) {
        ::SetWindowLongPtrW(windowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(originalProc));
    }
    originalProc = nullptr;
    windowObjects().unbind(windowHandle);
    windowHandle = nullptr;
}

LRESULT CALLBACK CWnd::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* object = FromHandle(window);
    if (object == nullptr || object->originalProc == nullptr) {
        const auto classProc = reinterpret_cast<WNDPROC>(::GetClassLongPtrW(window, GCLP_WNDPROC));
        return ::CallWindowProcW(classProc, window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        const WNDPROC original = object->originalProc;
        object->detach();
        return ::CallWindowProcW(original, window, message, wParam, lParam);
    }
    // A handler may destroy the window, and the object with it.
    const WNDPROC original = object->originalProc;
    // No exception may unwind through the system's frames.
    try {
        LRESULT result = 0;
        if (object->dispatchMessage(message, wParam, lParam, result)) {
            return result;
        }
    } catch (...) {
    }
    return ::CallWindowProcW(original, window, message, wParam, lParam);
}

bool CWnd::dispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The outer message comes back however the handler ends, a throw included: the window procedure catches
    // it, and the handler of the outer message may still ask for its own default processing.
    struct RestoreOuter {
        MessageInFlight& slot;
        const MessageInFlight outer;
        ~RestoreOuter() { slot = outer; }
    } restore{current, current};
    current = {message, wParam, lParam};
    return routeMessage(message, wParam, lParam, result);
}

bool CWnd::routeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND:
        result = 0;
        return OnCommand(wParam, lParam) != FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        const MessageEntry* entry =
            GetMessageMap()->find(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
        return entry != nullptr && entry->invoke(*this, message, wParam, lParam, result);
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        CWnd* control = FromHandle(item->hwndItem);
        if (control != nullptr && control != this && control->reflectDrawItem(*item)) {
            result = TRUE;
            return true;
        }
        break;
    }
    default:
        break;
    }
    const MessageEntry* entry = GetMessageMap()->find(message, 0, 0);
    return entry != nullptr && entry->invoke(*this, message, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const MessageEntry* entry = GetMessageMap()->find(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    LRESULT ignored = 0;
    return entry != nullptr && entry->invoke(*this, WM_COMMAND, wParam, lParam, ignored) ? TRUE : FALSE;
}

bool CWnd::reflectDrawItem(DRAWITEMSTRUCT&) {
    return false;
}

LRESULT CWnd::Default() {
    return defaultProcessing(current.message, current.wParam, current.lParam);
}

LRESULT CWnd::defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
    if (originalProc != nullptr) {
        return ::CallWindowProcW(originalProc, windowHandle, message, wParam, lParam);
    }
    return ::DefWindowProcW(windowHandle, message, wParam, lParam);
}

void CWnd::SetWindowText(std::wstring_view text) {
    const std::wstring copy(text);
    ::SetWindowTextW(windowHandle, copy.c_str());
}

std::wstring CWnd::GetWindowText() const {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(windowHandle)) + 1, L'\0');
    const int length = ::GetWindowTextW(windowHandle, text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

bool CWnd::MoveWindow(int x, int y, int width, int height, bool repaint) {
    return ::MoveWindow(windowHandle, x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

bool CWnd::ShowWindow(int command) {
    return ::ShowWindow(windowHandle, command) != FALSE;
}

bool CWnd::EnableWindow(bool enable) {
    return ::EnableWindow(windowHandle, enable ? TRUE : FALSE) != FALSE;
}

bool CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(windowHandle) != FALSE;
}

bool CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(windowHandle) != FALSE;
}

bool CWnd::InvalidateRect(const RECT* rect, bool erase) {
    return ::InvalidateRect(windowHandle, rect, erase ? TRUE : FALSE) != FALSE;
}

bool CWnd::RedrawWindow(UINT flags) {
    return ::RedrawWindow(windowHandle, nullptr, nullptr, flags) != FALSE;
}

RECT CWnd::GetClientRect() const {
    RECT rect{};
    ::GetClientRect(windowHandle, &rect);
    return rect;
}

RECT CWnd::GetWindowRect() const {
    RECT rect{};
    ::GetWindowRect(windowHandle, &rect);
    return rect;
}

RECT CWnd::placedRect() const {
    RECT rect = GetWindowRect();
    ::MapWindowPoints(nullptr, ::GetParent(windowHandle), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void CWnd::SetRedraw(bool redraw) {
    SendMessage(WM_SETREDRAW, redraw ? TRUE : FALSE);
}

void CWnd::ScreenToClient(RECT& rect) const {
    ::MapWindowPoints(nullptr, windowHandle, reinterpret_cast<POINT*>(&rect), 2);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(windowHandle, message, wParam, lParam);
}

void CWnd::SetFont(const CFont& font, bool redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), redraw ? TRUE : FALSE);
}

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtrW(windowHandle, GWL_STYLE));
}

bool CWnd::ModifyStyle(DWORD remove, DWORD add) {
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) {
        return false;
    }
    ::SetWindowLongPtrW(windowHandle, GWL_STYLE, static_cast<LONG_PTR>(changed));
    return true;
}

UINT_PTR CWnd::SetTimer(UINT_PTR timerId, UINT elapse) {
    return ::SetTimer(windowHandle, timerId, elapse, nullptr);
}

bool CWnd::KillTimer(UINT_PTR timerId) {
    return ::KillTimer(windowHandle, timerId) != FALSE;
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(windowHandle);
}
