// The smallest useful Win32 dialog: a caption, one line of text and an OK button, from a template built
// in memory. The start-up benchmark compares the tool with it under the same Wine.
//   bare_dialog.exe [CONTROLS]
// With CONTROLS, the dialog also makes that many plain child controls (labels, edits and buttons in turn)
// at start, to tell what the number of windows costs under Wine from what the tool itself costs.

#include <windows.h>

#include <array>
#include <cstdint>
#include <cwchar>
#include <string_view>
#include <vector>

namespace {

constexpr std::wstring_view caption = L"Bare dialog";

// A dialog template is a sequence of 16-bit words with DWORD-aligned items.
class TemplateWriter {
public:
    void word(std::uint16_t value) { words.push_back(value); }
    void dword(std::uint32_t value) {
        word(static_cast<std::uint16_t>(value & 0xFFFF));
        word(static_cast<std::uint16_t>(value >> 16));
    }
    void text(std::wstring_view value) {
        for (const wchar_t c : value) {
            word(static_cast<std::uint16_t>(c));
        }
        word(0);
    }
    void alignToDword() {
        if (words.size() % 2 != 0) {
            word(0);
        }
    }
    void item(DWORD style, short x, short y, short cx, short cy, std::uint16_t id, std::uint16_t classAtom,
              std::wstring_view title) {
        alignToDword();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (const short value : {x, y, cx, cy}) {
            word(static_cast<std::uint16_t>(value));
        }
        word(id);
        word(0xFFFF);
        word(classAtom);
        text(title);
        word(0); // no creation data
    }
    const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words.data()); }

private:
    std::vector<std::uint16_t> words;
};

constexpr std::uint16_t buttonAtom = 0x0080;
constexpr std::uint16_t staticAtom = 0x0082;

void addControls(HWND dialog, int count) {
    constexpr std::array<const wchar_t*, 3> classes{L"STATIC", L"EDIT", L"BUTTON"};
    const auto font = static_cast<WPARAM>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const int column = i % 6;
        const int row = i / 6;
        const HWND control = CreateWindowExW(0, classes[static_cast<std::size_t>(i) % classes.size()],
                                             L"Control", WS_CHILD | WS_VISIBLE, 5 + column * 55,
                                             80 + row * 22, 50, 20, dialog, nullptr, nullptr, nullptr);
        SendMessageW(control, WM_SETFONT, font, FALSE);
    }
}

INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        addControls(window, static_cast<int>(lParam));
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    const long controls = std::wcstol(commandLine, nullptr, 10);
    TemplateWriter dialog;
    dialog.dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER);
    dialog.dword(0);
    dialog.word(2); // items
    const auto height = static_cast<std::uint16_t>(controls > 0 ? 60 + (controls / 6 + 1) * 22 : 60);
    for (const std::uint16_t value : {std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{340}, height}) {
        dialog.word(value);
    }
    dialog.word(0); // no menu
    dialog.word(0); // the standard dialog class
    dialog.text(caption);
    dialog.word(9);
    dialog.text(L"Segoe UI");
    dialog.item(SS_LEFT, 10, 10, 180, 12, 0xFFFF, staticAtom, L"A bare Win32 dialog.");
    dialog.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 36, 50, 14, IDOK, buttonAtom, L"OK");
    return static_cast<int>(DialogBoxIndirectParamW(instance, dialog.data(), nullptr, dialogProc,
                                                    static_cast<LPARAM>(controls > 0 ? controls : 0)));
}
