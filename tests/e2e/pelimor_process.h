#pragma once

#include <windows.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

// The real pelimor.exe, started for one test and driven from this process the way an operator drives it:
// controls found by their identifiers, texts typed and read with window messages, buttons clicked (a click
// returns once the program has handled it, device writes included), and real keyboard and mouse input
// where the program's own dialog loop must see it. The program is ended when the object goes.
class PelimorProcess {
public:
    static constexpr std::wstring_view caption = L"Pelimor  V16";

    PelimorProcess();
    ~PelimorProcess();
    PelimorProcess(const PelimorProcess&) = delete;
    PelimorProcess& operator=(const PelimorProcess&) = delete;

    // Whether the program started and showed its window; why not otherwise.
    bool running() const { return window != nullptr; }
    const std::string& failure() const { return whyNotRunning; }

    HWND mainWindow() const { return window; }
    HANDLE process() const { return processInfo.hProcess; }

    HWND control(int id) const;
    void type(int id, std::wstring_view text) const;
    std::wstring text(int id) const;
    static std::wstring textOf(HWND window);
    void click(int id) const;
    bool enabled(int id) const;
    // Like a click on the tab: the tab control tells the program of the new selection.
    bool showPage(int index) const;
    // Picks the item in the language drop-down and sends the notification the drop-down sends its dialog.
    void chooseLanguage(int index) const;
    // A control's rectangle in the main window's client coordinates.
    RECT placeOf(int id) const;
    // The rectangle of a tab of the tab control, in the same coordinates.
    RECT tabPlaceOf(int index) const;

    // Real input through the system's input queue, to the program's window brought to the front.
    void bringToFront() const;
    // Moves the pointer to the point (client coordinates) and clicks there.
    void clickAt(POINT point) const;
    // The same without first bringing the window to the front, which waits for a program that is busy.
    void clickAtOnceAt(POINT point) const;
    // Clicks the middle of the control; true when the control then has the focus.
    bool clickWithMouse(int id) const;
    // Clicks the middle of a tab, as an operator picks a page; false when the tab's place could not be read.
    bool clickTab(int index) const;
    void pressKey(WORD virtualKey) const;
    // Presses the keys in order and releases them in reverse, as for Shift+Tab.
    void pressChord(std::initializer_list<WORD> virtualKeys) const;
    // Waits until the control has the focus.
    bool waitForFocus(HWND control) const;
    // The window that has the keyboard focus in the program's thread.
    HWND focus() const;

    // True when the program ended within `limit`; its exit code goes to `exitCode`.
    bool waitForExit(std::chrono::milliseconds limit, DWORD& exitCode) const;
    // True when the window answers a message within `limit`.
    bool answers(std::chrono::milliseconds limit) const;

private:
    HWND findWindow(std::chrono::milliseconds limit) const;
    // Waits until the program has read the keymap of the last pointer move, then lets go of the marker.
    void letGoOfKeymapMarker() const;
    void releaseKeymapMarker() const;

    PROCESS_INFORMATION processInfo{};
    HWND window = nullptr;
    std::string whyNotRunning;
    // Under Wine the pointer moved by a click is warped in the X server inside a short pointer grab of this
    // process. When the grab ends, the program's window under the pointer receives a crossing event and then
    // the X server's keymap, and Wine's X11 driver answers the keymap by letting go every key that the X
    // server does not hold: every key injected here. Read while the keys of a chord go in, the keymap lets
    // Ctrl go between Ctrl and Tab. So a key that no control acts on (the marker) is held from before the
    // move until the keymap lets go of it, and keys wait for that.
    mutable bool keymapMarkerHeld = false;
};

// Real input reaches the program through its input queue, after any message sent to it: whether the
// program has handled it shows only in its effect. True when the condition holds within `limit`.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::Sleep(20);
    }
    return true;
}

// pelimor.exe as this build made it.
std::wstring pelimorExecutable();
// The directory the end-to-end tests leave their files in (screenshots), in the build tree.
std::wstring e2eOutputDirectory();
