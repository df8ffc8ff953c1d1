#pragma once

// Helpers of the in-process window tests: a drawing surface whose pixels can be read back, the place of a
// child window in its parent, logs of the windows a piece of code creates and of the messages it sends, and
// a message pump.

#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// A memory device context with a 32-bit top-down DIB section selected into it.
class MemoryCanvas {
public:
    MemoryCanvas(int width, int height);
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    ~MemoryCanvas();

    HDC dc() const { return memoryDc; }
    int width() const { return canvasWidth; }
    int height() const { return canvasHeight; }

    void fill(COLORREF color);
    COLORREF pixel(int x, int y) const;
    // Whether any pixel inside the rectangle has the colour.
    bool contains(const RECT& area, COLORREF color) const;
    // The smallest rectangle around the pixels of the colour; empty when there is none.
    RECT boundsOf(COLORREF color) const;

private:
    int canvasWidth;
    int canvasHeight;
    HDC memoryDc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    const DWORD* bits = nullptr;
};

// A child window's rectangle in its parent's client coordinates.
RECT rectInParent(HWND child);

std::wstring classNameOf(HWND window);
// The texts of a drop-down's items, in order.
std::vector<std::wstring> comboItems(HWND combo);
std::wstring windowTextOf(HWND window);
DWORD styleOf(HWND window);

// The screen DPI this run of the program is for: PELIMOR_TEST_DPI from its environment (the same tests run
// at 96 and at 144 DPI); nothing when it is not set, and the tests take the screen's own.
std::optional<int> dpiOfThisRun();

// Handles every message waiting for this thread.
void pumpMessages();
// Handles this thread's messages for the given time, as they come: the window system may answer a change
// a little later on a busy machine.
void pumpMessagesFor(DWORD milliseconds);

// Everything a dialog shows, one line each: its caption, and for each child window in order its class,
// identifier, text and whether it is shown; a drop-down's items and selection; a tab control's titles and
// selection.
std::vector<std::wstring> shownState(HWND dialog);
// The lines of one child window.
std::vector<std::wstring> controlState(HWND child);

// Records the windows created on this thread while it lives, with the styles they were asked for (a
// control may change its own style bits once it exists).
class CreationLog {
public:
    struct Entry {
        HWND window;
        HWND parent;
        std::wstring className;
        DWORD style;
        DWORD exStyle;
        UINT_PTR id;
    };

    CreationLog();
    CreationLog(const CreationLog&) = delete;
    CreationLog& operator=(const CreationLog&) = delete;
    ~CreationLog();

    const std::vector<Entry>& entries() const { return log; }
    // The entry of a window, or null when it was not created while the log was recording.
    const Entry* find(HWND window) const;

private:
    static LRESULT CALLBACK hookProc(int code, WPARAM wParam, LPARAM lParam);

    HHOOK hook = nullptr;
    std::vector<Entry> log;
};

// Records the messages of the given kinds sent to windows of this thread while it lives, as the window
// procedures receive them.
class SentMessageLog {
public:
    struct Entry {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        WINDOWPOS position; // WM_WINDOWPOSCHANGING only: the position asked for, before anyone adjusts it
    };

    explicit SentMessageLog(std::initializer_list<UINT> kinds);
    SentMessageLog(const SentMessageLog&) = delete;
    SentMessageLog& operator=(const SentMessageLog&) = delete;
    ~SentMessageLog();

    const std::vector<Entry>& entries() const { return log; }
    void clear() { log.clear(); }

    // The last rectangle a window was asked to take with both position and size, as MoveWindow asks. A
    // drop-down then fits its height to its closed field, but keeps its place (SWP_NOMOVE) while doing so.
    // Needs WM_WINDOWPOSCHANGING among the kinds.
    std::optional<RECT> lastPlacement(HWND window) const;

private:
    static LRESULT CALLBACK hookProc(int code, WPARAM wParam, LPARAM lParam);

    std::vector<UINT> messages;
    HHOOK hook = nullptr;
    std::vector<Entry> log;
};

// Records every drawing of a dialog and its child windows while it lives: each WM_PAINT a window handles,
// each drawing a control does outside a WM_PAINT of its own (a control asks its parent for its colours, or an
// owner-drawn button for its drawing, whenever it draws), and each erasing of the dialog's background. With
// each it keeps what the dialog showed at that moment (shownState), so that a test can tell a repaint of the
// final state from a glimpse of a state on the way.
class PaintLog {
public:
    struct Drawing {
        HWND window;
        UINT message; // WM_PAINT, WM_ERASEBKGND (the dialog), or the control's WM_CTLCOLOR* or WM_DRAWITEM
        std::vector<std::wstring> shown;
    };

    explicit PaintLog(HWND dialog);
    PaintLog(const PaintLog&) = delete;
    PaintLog& operator=(const PaintLog&) = delete;
    ~PaintLog();

    const std::vector<Drawing>& drawings() const { return log; }
    // Paints of one window: the WM_PAINTs it handled and its drawings outside them; for the dialog, the
    // erasings of its background.
    int paintsOf(HWND window) const;

    // Handles every message waiting for this thread, the WM_PAINTs Windows generates included, for at least
    // the given time.
    void pumpMessages(DWORD milliseconds);

private:
    static LRESULT CALLBACK beforeProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK afterProc(int code, WPARAM wParam, LPARAM lParam);
    void sent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void drawnOutsidePaint(HWND control, UINT message);
    void paintBegins(HWND window);
    void paintEnds(HWND window);
    void record(HWND window, UINT message);
    bool belongs(HWND window) const;

    HWND dialog;
    HHOOK before = nullptr;
    HHOOK after = nullptr;
    std::vector<HWND> painting; // windows inside WM_PAINT now, innermost last
    std::vector<Drawing> log;
    bool looking = false; // reading the dialog's state sends messages of its own
};
