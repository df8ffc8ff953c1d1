/*
 * Connects the command line to Windows: the station, the environment, the user's language, output
 * and hidden input. Much turns on whether a standard handle is a console: output is then UTF-16
 * instead of UTF-8, and hidden input works from a console alone. Standard handles are fetched at
 * each call, and the object itself keeps just the station, made along with it.
 */
#include "cli/system.h"

#include "config/text.h"
#include "framework/wide_text.h"
#include "line/windows/windows_station.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    // GetConsoleMode fails for files, pipes and NUL, so its success marks a console.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

// A console shows UTF-16 text as it is; a pipe or a file gets UTF-8.
void writeText(DWORD which, std::u16string_view text) {
    const HANDLE handle = GetStdHandle(which);
    // A process may have no standard handle, as when it starts without a console; the text is then
    // dropped.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (isConsole(handle)) {
        const std::wstring wide = toWide(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string bytes = toUtf8(text);
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

class WindowsSystem final : public CliSystem {
public:
    Station& station() override { return *computer; }

    std::optional<std::string> environmentVariable(std::u16string_view name) const override {
        const std::wstring wideName = toWide(name);
        // Cleared first, so that an error left by an earlier call is not taken for this one's
        // below.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
        if (length == 0) {
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
        }
        // The first length counts the closing null and the second does not: "abc" gives 4, then 3,
        // which trims the null. If the value grew between the calls, copied is not below length
        // and the result is empty.
        std::wstring value(length, L'\0');
        const DWORD copied = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
        value.resize(copied < length ? copied : 0);
        return toUtf8(toU16(value));
    }

    UiLanguage userLanguage() const override {
        // The primary language leaves out the region, so simplified and traditional Chinese both
        // count.
        return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? UiLanguage::Chinese
                                                                         : UiLanguage::English;
    }

    void writeOut(std::u16string_view text) override { writeText(STD_OUTPUT_HANDLE, text); }
    void writeErr(std::u16string_view text) override { writeText(STD_ERROR_HANDLE, text); }

    // The console's own calls: a console need not understand terminal sequences.
    void clearTerminal() override {
        const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO screen{};
        if (!GetConsoleScreenBufferInfo(console, &screen)) {
            return;
        }
        // The whole buffer, with what has scrolled out of view: 120 columns by 9001 rows make
        // 1080120 cells.
        const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
        DWORD done = 0;
        FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, 0}, &done);
        // Blanks alone would keep the old cells' colours.
        FillConsoleOutputAttribute(console, screen.wAttributes, cells, COORD{0, 0}, &done);
        SetConsoleCursorPosition(console, COORD{0, 0});
    }

    bool inputIsTerminal() const override { return isConsole(GetStdHandle(STD_INPUT_HANDLE)); }
    // Excel opens a CSV without a byte order mark in the ANSI code page (GBK on a Chinese Windows,
    // Windows-1252 on a European one), which garbles every character beyond ASCII; a console shows the text
    // itself and needs none.
    bool csvByteOrderMarkByDefault() const override { return !isConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }
    // A console that takes control sequences once asked to (Windows 10 and later).
    bool outputIsTerminal() const override {
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        // Asking has an effect: where control sequences are off, this turns them on and leaves
        // them on.
        return GetConsoleMode(output, &mode) != FALSE &&
               ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE);
    }

    std::optional<std::u16string> readHidden(std::u16string_view prompt) override {
        writeErr(prompt);
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        // Input from a pipe or a file gives no answer, though the prompt has been written by then.
        if (!GetConsoleMode(input, &mode)) {
            return std::nullopt;
        }
        // Just the echo bit is cleared, so line editing such as Backspace stays with the console.
        SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
        std::wstring line;
        bool ended = false;
        while (true) {
            wchar_t unit = 0;
            DWORD read = 0;
            if (!ReadConsoleW(input, &unit, 1, &read, nullptr) || read == 0) {
                ended = line.empty();
                break;
            }
            if (unit == L'\n') {
                break;
            }
            // Enter arrives as a carriage return and a line feed; the first is dropped and the
            // second ends the line.
            if (unit != L'\r') {
                line += unit;
            }
        }
        SetConsoleMode(input, mode);
        // Enter was not echoed, so the line break is written here.
        writeErr(u"\n");
        if (ended) {
            return std::nullopt;
        }
        return toU16(line);
    }

private:
    std::unique_ptr<Station> computer = makeWindowsStation();
};

} // namespace

std::unique_ptr<CliSystem> makeSystem() {
    return std::make_unique<WindowsSystem>();
}
