// Drives a dialog window of another program from the same Wine prefix, as an operator would, and says
// when each step happened, for scripts that test and time the tool:
//   window_driver.exe [--window CAPTION] [--start PROGRAM] STEP...
// Steps, run in order:
//   ready          print "ready" (the driver itself is up)
//   wait MS        wait up to MS milliseconds until the window is shown and answers messages;
//                  print "window UNIXTIME" (seconds since 1970, microseconds)
//   set ID TEXT    put TEXT into the control ID (an edit sends its change notification itself)
//   click ID       click the button ID; print "click UNIXTIME" before and "clicked UNIXTIME" after (a click
//                  returns once the program has handled it, a device write included)
//   text ID        print "text ID: TEXT" with the control's text in UTF-8
//   count          print "children N": how many windows the window holds
//   tabs N         switch pages N times through the tab control (1000), each time to the next page, as a
//                  click on its tab does; print "tab MILLISECONDS" for each, from the switch to the window
//                  repainted
//   languages N    switch the language N times through the language drop-down (1002) with the arrow keys,
//                  down and up in turn; print "language MILLISECONDS" for each, the same way
//   sleep MS       do nothing for MS milliseconds
//   close          ask the window to close
// CAPTION defaults to the tool's own. With --start, the driver starts PROGRAM itself, works only the window
// of that process (other windows of the same caption in the prefix are left alone), and after the last step
// waits for the program to end. Exit status 1, with a message, when a step fails or the program fails.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::wstring_view toolCaption = L"Pelimor  V16";
constexpr UINT answerTimeoutMs = 5000;

double unixTime() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime; // 100 ns since 1601
    constexpr unsigned long long epochTicks = 116444736000000000ULL;
    return static_cast<double>(ticks - epochTicks) / 1e7;
}

std::string toUtf8(std::wstring_view text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
    }
    return out;
}

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string stamp(std::string_view what) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", unixTime());
    return std::string(what) + " " + text;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "window_driver: %s\n", message.c_str());
    return 1;
}

double milliseconds() {
    static const double frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return static_cast<double>(value.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

constexpr int tabControlId = 1000;
constexpr int languageComboId = 1002;
constexpr DWORD pauseBetweenSwitchesMs = 30;

// Times one switch: `act` changes what the window shows, then every paint it has pending is waited for.
template <typename Act>
void timeSwitch(const char* what, HWND window, Act&& act) {
    const double start = milliseconds();
    act();
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double end = milliseconds();
    char line[64];
    std::snprintf(line, sizeof(line), "%s %.3f", what, end - start);
    say(line);
    Sleep(pauseBetweenSwitchesMs);
}

bool answers(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, answerTimeoutMs,
                               &result) != 0;
}

// The shown top-level window with this caption, of the given process when one is given.
HWND findWindow(const std::wstring& caption, DWORD processId) {
    struct Search {
        const std::wstring* caption;
        DWORD processId;
        HWND found;
    } search{&caption, processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) {
            auto& wanted = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            std::wstring text(wanted.caption->size() + 2, L'\0');
            text.resize(
                static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
            if (text == *wanted.caption && (wanted.processId == 0 || owner == wanted.processId)) {
                wanted.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForWindow(const std::wstring& caption, DWORD processId, DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (true) {
        const HWND window = findWindow(caption, processId);
        if (window != nullptr && IsWindowVisible(window) && answers(window)) {
            return window;
        }
        if (GetTickCount64() >= end) {
            return nullptr;
        }
        Sleep(2);
    }
}

bool parseId(const wchar_t* text, int& id) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || value <= 0 || value > 0xFFFF) {
        return false;
    }
    id = static_cast<int>(value);
    return true;
}

// Starts the program; its process, or nothing.
std::optional<PROCESS_INFORMATION> start(const std::wstring& program) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    return process;
}

constexpr DWORD programEndLimitMs = 20000;

// Ends a started program that the steps did not get to close.
class StartedProgram {
public:
    explicit StartedProgram(std::optional<PROCESS_INFORMATION>& started) : process(started) {}
    ~StartedProgram() {
        if (process) {
            TerminateProcess(process->hProcess, 1);
            CloseHandle(process->hProcess);
        }
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Waits for the program to end by itself; true when it did, with status 0.
    bool ended(std::string& problem) {
        if (!process) {
            return true;
        }
        DWORD exitCode = 1;
        const bool stopped = WaitForSingleObject(process->hProcess, programEndLimitMs) == WAIT_OBJECT_0 &&
                             GetExitCodeProcess(process->hProcess, &exitCode);
        if (!stopped) {
            problem = "the program did not end";
            return false;
        }
        CloseHandle(process->hProcess);
        process.reset();
        problem = "the program ended with status " + std::to_string(exitCode);
        return exitCode == 0;
    }

private:
    std::optional<PROCESS_INFORMATION>& process;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring caption(toolCaption);
    std::optional<PROCESS_INFORMATION> program;
    HWND window = nullptr;
    const auto control = [&](int id) { return window != nullptr ? GetDlgItem(window, id) : nullptr; };
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        const std::wstring_view option = argv[i];
        if (option == L"--window") {
            caption = argv[i + 1];
        } else if (option == L"--start" && !program) {
            program = start(argv[i + 1]);
            if (!program) {
                return failure("cannot start " + toUtf8(argv[i + 1]));
            }
        } else {
            break;
        }
    }
    const DWORD processId = program ? program->dwProcessId : 0;
    StartedProgram started(program);
    for (; i < argc; ++i) {
        const std::wstring_view step = argv[i];
        const bool hasArgument = i + 1 < argc;
        int id = 0;
        if (step == L"ready") {
            say("ready");
        } else if (step == L"wait" && hasArgument) {
            const long limit = std::wcstol(argv[++i], nullptr, 10);
            window = waitForWindow(caption, processId, static_cast<DWORD>(limit > 0 ? limit : 0));
            if (window == nullptr) {
                return failure("no window \"" + toUtf8(caption) + "\" answered in time");
            }
            say(stamp("window"));
        } else if (step == L"set" && i + 2 < argc && parseId(argv[i + 1], id)) {
            const HWND target = control(id);
            if (target == nullptr ||
                !SendMessageW(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[i + 2]))) {
                return failure("cannot set the text of control " + std::to_string(id));
            }
            i += 2;
        } else if (step == L"click" && hasArgument && parseId(argv[i + 1], id)) {
            const HWND target = control(id);
            if (target == nullptr) {
                return failure("no control " + std::to_string(id));
            }
            say(stamp("click"));
            SendMessageW(target, BM_CLICK, 0, 0);
            say(stamp("clicked"));
            ++i;
        } else if (step == L"text" && hasArgument && parseId(argv[i + 1], id)) {
            const HWND target = control(id);
            if (target == nullptr) {
                return failure("no control " + std::to_string(id));
            }
            std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(target)) + 1, L'\0');
            text.resize(
                static_cast<std::size_t>(GetWindowTextW(target, text.data(), static_cast<int>(text.size()))));
            say("text " + std::to_string(id) + ": " + toUtf8(text));
            ++i;
        } else if (step == L"count") {
            if (window == nullptr) {
                return failure("count before wait");
            }
            int children = 0;
            EnumChildWindows(
                window,
                [](HWND, LPARAM counter) {
                    ++*reinterpret_cast<int*>(counter);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&children));
            say("children " + std::to_string(children));
        } else if ((step == L"tabs" || step == L"languages") && hasArgument) {
            const long switches = std::wcstol(argv[++i], nullptr, 10);
            const bool tabs = step == L"tabs";
            const HWND target = control(tabs ? tabControlId : languageComboId);
            if (target == nullptr) {
                return failure("no control to switch with");
            }
            for (long round = 0; round < switches; ++round) {
                if (tabs) {
                    const auto pages = static_cast<int>(SendMessageW(target, TCM_GETITEMCOUNT, 0, 0));
                    const auto shown = static_cast<int>(SendMessageW(target, TCM_GETCURSEL, 0, 0));
                    timeSwitch("tab", window, [&] {
                        SendMessageW(target, TCM_SETCURFOCUS, static_cast<WPARAM>((shown + 1) % pages), 0);
                    });
                } else {
                    const WPARAM key = round % 2 == 0 ? VK_DOWN : VK_UP;
                    timeSwitch("language", window, [&] {
                        SendMessageW(target, WM_KEYDOWN, key, 0);
                        SendMessageW(target, WM_KEYUP, key, 0xC0000000);
                    });
                }
            }
        } else if (step == L"sleep" && hasArgument) {
            const long pause = std::wcstol(argv[++i], nullptr, 10);
            Sleep(static_cast<DWORD>(pause > 0 ? pause : 0));
        } else if (step == L"close") {
            if (window == nullptr) {
                return failure("close before wait");
            }
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else {
            return failure("cannot understand the step \"" + toUtf8(step) + "\"");
        }
    }
    if (std::string problem; !started.ended(problem)) {
        return failure(problem);
    }
    return 0;
}
