#include "tests/e2e/pelimor_process.h"

#include "tests/windows/build_paths.h"

#include <commctrl.h>

#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND candidate, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(candidate, &owner);
    if (owner == search->processId && ::IsWindowVisible(candidate) &&
        PelimorProcess::textOf(candidate) == PelimorProcess::caption) {
        search->found = candidate;
        return FALSE;
    }
    return TRUE;
}

void sendInputs(INPUT* inputs, UINT count) {
    ::SendInput(count, inputs, sizeof(INPUT));
}

INPUT keyInput(WORD virtualKey, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = flags;
    return input;
}

// Held from a click to show when the program has read the X server's keymap (see keymapMarkerHeld).
constexpr WORD keymapMarker = VK_PAUSE;

} // namespace

std::wstring pelimorExecutable() {
    return windowsPath(PELIMOR_EXECUTABLE);
}

std::wstring e2eOutputDirectory() {
    return windowsPath(PELIMOR_E2E_OUTPUT_DIR);
}

PelimorProcess::PelimorProcess() {
    const std::wstring executable = pelimorExecutable();
    std::wstring commandLine = L"\"" + executable + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &processInfo)) {
        whyNotRunning = "CreateProcessW failed with error " + std::to_string(::GetLastError());
        return;
    }
    ::WaitForInputIdle(processInfo.hProcess, 15000);
    window = findWindow(20s);
    if (window == nullptr) {
        whyNotRunning = "no visible window captioned \"Pelimor  V16\" appeared";
    }
}

PelimorProcess::~PelimorProcess() {
    if (processInfo.hProcess == nullptr) {
        return;
    }
    // Whether or not the program still reads its keymap, the next test starts with no key held.
    releaseKeymapMarker();
    if (::WaitForSingleObject(processInfo.hProcess, 0) == WAIT_TIMEOUT) {
        // As the close box would: the dialog ends and the program with it; forced only if it hangs.
        if (window != nullptr) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
        if (::WaitForSingleObject(processInfo.hProcess, 10000) == WAIT_TIMEOUT) {
            ::TerminateProcess(processInfo.hProcess, 1);
            ::WaitForSingleObject(processInfo.hProcess, 5000);
        }
    }
    ::CloseHandle(processInfo.hThread);
    ::CloseHandle(processInfo.hProcess);
}

HWND PelimorProcess::findWindow(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        WindowSearch search{processInfo.dwProcessId, nullptr};
        ::EnumWindows(&matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            return search.found;
        }
        if (::WaitForSingleObject(processInfo.hProcess, 50) != WAIT_TIMEOUT) {
            return nullptr;
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

HWND PelimorProcess::control(int id) const {
    return ::GetDlgItem(window, id);
}

void PelimorProcess::type(int id, std::wstring_view text) const {
    const std::wstring copy(text);
    ::SendMessageW(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

std::wstring PelimorProcess::textOf(HWND target) {
    const auto length = static_cast<size_t>(::SendMessageW(target, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    const auto copied = static_cast<size_t>(::SendMessageW(
        target, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
    text.resize(copied < length ? copied : length);
    return text;
}

std::wstring PelimorProcess::text(int id) const {
    return textOf(control(id));
}

void PelimorProcess::click(int id) const {
    ::SendMessageW(control(id), BM_CLICK, 0, 0);
}

bool PelimorProcess::enabled(int id) const {
    return ::IsWindowEnabled(control(id)) != FALSE;
}

bool PelimorProcess::showPage(int index) const {
    HWND tabs = control(1000);
    ::SendMessageW(tabs, TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
    return ::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == index;
}

void PelimorProcess::chooseLanguage(int index) const {
    HWND combo = control(1002);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(1002, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

RECT PelimorProcess::placeOf(int id) const {
    RECT place{};
    ::GetWindowRect(control(id), &place);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

RECT PelimorProcess::tabPlaceOf(int index) const {
    // The tab control writes the rectangle where the message points, in the program's own memory.
    HWND tabs = control(1000);
    RECT place{};
    void* remote = ::VirtualAllocEx(processInfo.hProcess, nullptr, sizeof(place), MEM_COMMIT | MEM_RESERVE,
                                    PAGE_READWRITE);
    if (remote == nullptr) {
        return place;
    }
    if (::SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote)) !=
        FALSE) {
        SIZE_T read = 0;
        ::ReadProcessMemory(processInfo.hProcess, remote, &place, sizeof(place), &read);
    }
    ::VirtualFreeEx(processInfo.hProcess, remote, 0, MEM_RELEASE);
    ::MapWindowPoints(tabs, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

void PelimorProcess::bringToFront() const {
    ::SetForegroundWindow(window);
    for (int attempt = 0; attempt < 50 && ::GetForegroundWindow() != window; ++attempt) {
        std::this_thread::sleep_for(20ms);
    }
}

void PelimorProcess::clickAt(POINT point) const {
    bringToFront();
    clickAtOnceAt(point);
}

void PelimorProcess::clickAtOnceAt(POINT point) const {
    ::ClientToScreen(window, &point);
    POINT before{};
    ::GetCursorPos(&before);
    // A pointer moved by this input is warped in the X server, which brings the program a keymap (see
    // keymapMarkerHeld). A move that starts before the keymap of the last one was read waits for it.
    const bool moves = std::abs(point.x - before.x) > 1 || std::abs(point.y - before.y) > 1;
    if (moves) {
        letGoOfKeymapMarker();
    }
    std::vector<INPUT> inputs;
    const bool marked = !keymapMarkerHeld;
    if (marked) {
        inputs.push_back(keyInput(keymapMarker, 0));
    }
    // Every event carries the place, in the primary screen's 0..65535 coordinates: a pointer moved on its
    // own (SetCursorPos) reaches the X server apart from the buttons, and such clicks have been lost.
    const LONG x = ::MulDiv(point.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
    const LONG y = ::MulDiv(point.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    for (const DWORD button : {DWORD{0}, DWORD{MOUSEEVENTF_LEFTDOWN}, DWORD{MOUSEEVENTF_LEFTUP}}) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = x;
        input.mi.dy = y;
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
        inputs.push_back(input);
    }
    sendInputs(inputs.data(), static_cast<UINT>(inputs.size()));
    if (marked) {
        POINT after{};
        ::GetCursorPos(&after);
        // A pointer that did not move was not warped, and no keymap comes to let go of the marker.
        keymapMarkerHeld = true;
        if (after.x == before.x && after.y == before.y) {
            letGoOfKeymapMarker();
        }
    }
}

void PelimorProcess::letGoOfKeymapMarker() const {
    if (!keymapMarkerHeld) {
        return;
    }
    // Bounded: a program that never reads its keymap (it hangs) holds up no test for long.
    eventually([] { return (::GetAsyncKeyState(keymapMarker) & 0x8000) == 0; }, 2s);
    releaseKeymapMarker();
}

void PelimorProcess::releaseKeymapMarker() const {
    if (keymapMarkerHeld) {
        INPUT release = keyInput(keymapMarker, KEYEVENTF_KEYUP);
        sendInputs(&release, 1);
        keymapMarkerHeld = false;
    }
}

bool PelimorProcess::clickWithMouse(int id) const {
    const RECT place = placeOf(id);
    const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    clickAt(middle);
    if (waitForFocus(control(id))) {
        return true;
    }
    // On a fresh Wine session the very first click on a window that has only just come to the front has
    // been seen to go nowhere; a second click is what an operator would make.
    clickAt(middle);
    return waitForFocus(control(id));
}

bool PelimorProcess::clickTab(int index) const {
    const RECT place = tabPlaceOf(index);
    if (::IsRectEmpty(&place)) {
        return false;
    }
    clickAt({(place.left + place.right) / 2, (place.top + place.bottom) / 2});
    return true;
}

bool PelimorProcess::waitForFocus(HWND target) const {
    // Generous: real input goes through the X server and the program's queue, which a busy machine delays.
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (focus() == target) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void PelimorProcess::pressKey(WORD virtualKey) const {
    pressChord({virtualKey});
}

void PelimorProcess::pressChord(std::initializer_list<WORD> virtualKeys) const {
    letGoOfKeymapMarker();
    std::vector<INPUT> inputs;
    for (const WORD key : virtualKeys) {
        inputs.push_back(keyInput(key, 0));
    }
    for (auto key = std::rbegin(virtualKeys); key != std::rend(virtualKeys); ++key) {
        inputs.push_back(keyInput(*key, KEYEVENTF_KEYUP));
    }
    sendInputs(inputs.data(), static_cast<UINT>(inputs.size()));
}

HWND PelimorProcess::focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetGUIThreadInfo(processInfo.dwThreadId, &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

bool PelimorProcess::waitForExit(std::chrono::milliseconds limit, DWORD& exitCode) const {
    if (::WaitForSingleObject(processInfo.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        return false;
    }
    return ::GetExitCodeProcess(processInfo.hProcess, &exitCode) != FALSE;
}

bool PelimorProcess::answers(std::chrono::milliseconds limit) const {
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(limit.count()),
                                 &ignored) != 0;
}
