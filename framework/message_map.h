#pragma once

#include "framework/device_context.h"

#include <windows.h>

#include <span>

class CWnd;

// The framework's object of a window, or null for a window the framework does not manage.
CWnd* windowFromHandle(HWND window);

// One row of a class's message table: which message (a range, for the control-colour family), for
// WM_COMMAND and WM_NOTIFY also which notification code and control identifier, and the typed handler
// behind a uniform entry point. The entry point answers whether the message was handled, next to the
// result, because 0 or a null brush can be a real answer.
struct MessageEntry {
    using Invoke = bool (*)(CWnd& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    UINT firstMessage;
    UINT lastMessage;
    UINT code;
    UINT id;
    Invoke invoke;

    bool matches(UINT message, UINT notifyCode, UINT controlId) const;
};

// A class's table, chained to its base class's table. Rows of the derived class come first.
struct MessageMap {
    const MessageMap* base;
    std::span<const MessageEntry> entries;

    const MessageEntry* find(UINT message, UINT notifyCode, UINT controlId) const;
};

namespace message_rows {

template <typename T>
struct MemberOf;
template <typename Class, typename Function>
struct MemberOf<Function Class::*> {
    using type = Class;
};

template <auto Handler>
using HandlerClass = typename MemberOf<decltype(Handler)>::type;

// A mouse message with the key flags and the point in client coordinates.
template <UINT Message, auto Handler> // void (UINT keyFlags, POINT point)
constexpr MessageEntry mouseRow() {
    return {Message, Message, 0, 0, [](CWnd& target, UINT, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                auto& window = static_cast<HandlerClass<Handler>&>(target);
                const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                (window.*Handler)(static_cast<UINT>(wParam), point);
                result = 0;
                return true;
            }};
}

} // namespace message_rows

// Row builders, one per handler signature in use. The handler's class is taken from the member pointer.

template <auto Handler> // void (UINT type, int cx, int cy)
constexpr MessageEntry onSize() {
    return {WM_SIZE, WM_SIZE, 0, 0, [](CWnd& target, UINT, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                (window.*Handler)(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
                result = 0;
                return true;
            }};
}

template <auto Handler> // void (MINMAXINFO*)
constexpr MessageEntry onGetMinMaxInfo() {
    return {WM_GETMINMAXINFO, WM_GETMINMAXINFO, 0, 0,
            [](CWnd& target, UINT, WPARAM, LPARAM lParam, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                (window.*Handler)(reinterpret_cast<MINMAXINFO*>(lParam));
                result = 0;
                return true;
            }};
}

template <auto Handler> // void (WINDOWPOS*)
constexpr MessageEntry onWindowPosChanging() {
    return {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGING, 0, 0,
            [](CWnd& target, UINT, WPARAM, LPARAM lParam, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                (window.*Handler)(reinterpret_cast<WINDOWPOS*>(lParam));
                result = 0;
                return true;
            }};
}

template <auto Handler> // void (UINT_PTR timerId)
constexpr MessageEntry onTimer() {
    return {WM_TIMER, WM_TIMER, 0, 0, [](CWnd& target, UINT, WPARAM wParam, LPARAM, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                (window.*Handler)(static_cast<UINT_PTR>(wParam));
                result = 0;
                return true;
            }};
}

template <auto Handler> // void (UINT keyFlags, POINT point)
constexpr MessageEntry onMouseMove() {
    return message_rows::mouseRow<WM_MOUSEMOVE, Handler>();
}

template <auto Handler> // void (UINT keyFlags, POINT point)
constexpr MessageEntry onLButtonDown() {
    return message_rows::mouseRow<WM_LBUTTONDOWN, Handler>();
}

template <auto Handler> // void ()
constexpr MessageEntry onMouseLeave() {
    return {WM_MOUSELEAVE, WM_MOUSELEAVE, 0, 0, [](CWnd& target, UINT, WPARAM, LPARAM, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                (window.*Handler)();
                result = 0;
                return true;
            }};
}

template <auto Handler> // BOOL (CDC* dc)
constexpr MessageEntry onEraseBkgnd() {
    return {WM_ERASEBKGND, WM_ERASEBKGND, 0, 0,
            [](CWnd& target, UINT, WPARAM wParam, LPARAM, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                CDC dc(reinterpret_cast<HDC>(wParam));
                result = (window.*Handler)(&dc);
                return true;
            }};
}

// Every WM_CTLCOLOR* message; the kind passed on is CTLCOLOR_MSGBOX (0) to CTLCOLOR_STATIC (6).
template <auto Handler> // HBRUSH (CDC* dc, CWnd* control, UINT kind)
constexpr MessageEntry onCtlColor() {
    return {WM_CTLCOLORMSGBOX, WM_CTLCOLORSTATIC, 0, 0,
            [](CWnd& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                CDC dc(reinterpret_cast<HDC>(wParam));
                CWnd* control = windowFromHandle(reinterpret_cast<HWND>(lParam));
                const HBRUSH brush = (window.*Handler)(&dc, control, message - WM_CTLCOLORMSGBOX);
                result = reinterpret_cast<LRESULT>(brush);
                return true;
            }};
}

template <UINT Code, UINT Id, auto Handler> // void (NMHDR* header, LRESULT* result)
constexpr MessageEntry onNotify() {
    return {WM_NOTIFY, WM_NOTIFY, Code, Id, [](CWnd& target, UINT, WPARAM, LPARAM lParam, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                result = 0;
                (window.*Handler)(reinterpret_cast<NMHDR*>(lParam), &result);
                return true;
            }};
}

template <UINT Code, UINT Id, auto Handler> // void ()
constexpr MessageEntry onCommand() {
    return {WM_COMMAND, WM_COMMAND, Code, Id, [](CWnd& target, UINT, WPARAM, LPARAM, LRESULT& result) {
                auto& window = static_cast<message_rows::HandlerClass<Handler>&>(target);
                (window.*Handler)();
                result = 0;
                return true;
            }};
}
