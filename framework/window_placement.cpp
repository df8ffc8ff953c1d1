/*
 * Queues position and visibility changes for windows and applies them in one deferred batch,
 * falling back to separate calls if the batch fails. Each place call compares its request with the
 * window's state at that moment and queues only what differs; nothing moves until apply, which
 * then empties the queue. A separate scope guard turns a window's drawing off and on again around
 * such changes.
 */
#include "framework/window_placement.h"

namespace {

constexpr UINT placementFlags = SWP_NOZORDER | SWP_NOACTIVATE;

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Reads the window's own style bit; IsWindowVisible would also report false when a parent is
// hidden.
bool isShownBit(HWND window) {
    return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

} // namespace

void WindowPlacement::place(const CWnd& window, const RECT& rect) {
    add(window, rect, 0);
}

void WindowPlacement::place(const CWnd& window, const RECT& rect, bool visible) {
    const bool shown = isShownBit(window.GetSafeHwnd());
    add(window, rect, visible == shown ? 0 : (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void WindowPlacement::add(const CWnd& window, const RECT& rect, UINT visibility) {
    UINT flags = placementFlags | visibility;
    // A window already in place that must only be hidden is queued with SWP_HIDEWINDOW, SWP_NOMOVE
    // and SWP_NOSIZE; with visibility 0 nothing is queued.
    if (sameRect(window.placedRect(), rect)) {
        flags |= SWP_NOMOVE | SWP_NOSIZE;
        if (visibility == 0) {
            return;
        }
    }
    changes.push_back({window.GetSafeHwnd(), rect, flags});
}

void WindowPlacement::apply() {
    if (changes.empty()) {
        return;
    }
    // Taken before any window is hidden, so the loop at the end compares against the focus as it
    // stood beforehand.
    const HWND focus = ::GetFocus();

    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(changes.size()));
    for (const Change& change : changes) {
        if (batch == nullptr) {
            break;
        }
        // The returned handle can differ from the one passed in, and null means the batch is lost,
        // so it replaces the old one each time.
        batch = ::DeferWindowPos(batch, change.window, nullptr, change.rect.left, change.rect.top,
                                 change.rect.right - change.rect.left, change.rect.bottom - change.rect.top,
                                 change.flags);
    }
    // Without the resources for a batch, each change on its own: applying one twice does no harm.
    if (batch == nullptr || ::EndDeferWindowPos(batch) == FALSE) {
        for (const Change& change : changes) {
            ::SetWindowPos(change.window, nullptr, change.rect.left, change.rect.top,
                           change.rect.right - change.rect.left, change.rect.bottom - change.rect.top,
                           change.flags);
        }
    }

    for (const Change& change : changes) {
        if ((change.flags & SWP_HIDEWINDOW) != 0 && change.window == focus) {
            ::SetFocus(::GetParent(change.window));
        }
    }
    changes.clear();
}

RedrawSuspension::RedrawSuspension(CWnd& target)
    : window(target), suspended(target.hasWindow() && isShownBit(target.GetSafeHwnd())) {
    // WM_SETREDRAW takes away the window's visible bit; a nested suspension finds it gone and does nothing.
    if (suspended) {
        window.SetRedraw(false);
    }
}

RedrawSuspension::~RedrawSuspension() {
    // The window may have been destroyed during the suspension, so its handle is checked again.
    if (suspended && window.hasWindow()) {
        window.SetRedraw(true);
        window.RedrawWindow(RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}
