#pragma once

#include "framework/window.h"

#include <windows.h>

#include <vector>

// Places, shows and hides a set of sibling windows as one change (DeferWindowPos), so that the window system
// can move them together. A window already at its rectangle, and shown or hidden as asked, is left out: under
// Wine even a move to where a window already stands costs a round of messages and a call to the window
// server.
class WindowPlacement {
public:
    // The rectangle is in the parent's client coordinates, as MoveWindow takes it.
    void place(const CWnd& window, const RECT& rect);
    void place(const CWnd& window, const RECT& rect, bool visible);

    bool empty() const { return changes.empty(); }

    // Makes every change. A window that is hidden while it has the keyboard focus hands the focus to its
    // parent, as hiding it with ShowWindow does.
    void apply();

private:
    struct Change {
        HWND window;
        RECT rect;
        UINT flags;
    };

    void add(const CWnd& window, const RECT& rect, UINT visibility);

    std::vector<Change> changes;
};

// Keeps a shown window from drawing while a handler changes several of its controls, and then has the whole
// window repainted once, when the message loop paints next. Nested uses and windows not shown yet (a dialog
// during OnInitDialog, which paints when it first shows) are left alone.
class RedrawSuspension {
public:
    explicit RedrawSuspension(CWnd& window);
    RedrawSuspension(const RedrawSuspension&) = delete;
    RedrawSuspension& operator=(const RedrawSuspension&) = delete;
    ~RedrawSuspension();

private:
    CWnd& window;
    bool suspended;
};
