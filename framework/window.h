#pragma once

#include "framework/gdi_objects.h"
#include "framework/message_map.h"

#include <windows.h>

#include <string>
#include <string_view>

// A window managed by the framework. The object owns its window: it creates it, routes its messages through
// its class's message table, and destroys it when the object goes first. Not copyable.
class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    HWND GetSafeHwnd() const { return windowHandle; }
    bool hasWindow() const { return windowHandle != nullptr && ::IsWindow(windowHandle) != FALSE; }

    // The framework's object of a window, or null for windows it does not manage.
    static CWnd* FromHandle(HWND window);

    bool CreateEx(DWORD exStyle, const wchar_t* className, std::wstring_view text, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id);
    bool DestroyWindow();

    void SetWindowText(std::wstring_view text);
    std::wstring GetWindowText() const;
    bool MoveWindow(int x, int y, int width, int height, bool repaint = true);
    bool ShowWindow(int command);
    bool EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    bool IsWindowVisible() const;
    bool InvalidateRect(const RECT* rect, bool erase = true);
    bool Invalidate(bool erase = true) { return InvalidateRect(nullptr, erase); }
    bool RedrawWindow(UINT flags);
    RECT GetClientRect() const;
    RECT GetWindowRect() const;
    // The rectangle the window was last placed at, in its parent's client coordinates.
    virtual RECT placedRect() const;
    // WM_SETREDRAW: whether the window draws at all.
    void SetRedraw(bool redraw);
    void ScreenToClient(RECT& rect) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetFont(const CFont& font, bool redraw = true);
    DWORD GetStyle() const;
    bool ModifyStyle(DWORD remove, DWORD add);
    UINT_PTR SetTimer(UINT_PTR timerId, UINT elapse);
    bool KillTimer(UINT_PTR timerId);
    int GetDlgCtrlID() const;

    // WM_COMMAND from a control or a menu: true when the message table handled it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    virtual const MessageMap* GetMessageMap() const { return &classMessageMap(); }
    static const MessageMap& classMessageMap();

protected:
    // The processing a message gets when no handler takes it, for the message being handled now.
    LRESULT Default();
    virtual LRESULT defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam);

    // Routes one message through the message tables; false when no row handled it.
    bool dispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // WM_DRAWITEM that the parent reflects to the control it is about.
    virtual bool reflectDrawItem(DRAWITEMSTRUCT& item);

    // Binds the object and an existing window that keeps its own procedure (a dialog), and unbinds either
    // kind of window.
    void attach(HWND window);
    void detach();

private:
    // Binds the object and a window it created, whose messages then pass through windowProc.
    void subclass(HWND window);
    static bool isSubclassedHere(HWND window);
    bool routeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    struct MessageInFlight {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    HWND windowHandle = nullptr;
    WNDPROC originalProc = nullptr; // the control's own procedure while windowProc stands in front of it
    MessageInFlight current;
};
