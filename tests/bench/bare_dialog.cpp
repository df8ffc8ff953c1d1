// The smallest useful Win32 dialog: a caption, one line of text and an OK button, from a template built
// in memory. The start-up benchmark compares the tool with it under the same Wine.
//   bare_dialog.exe [CONTROLS | pages | pages-as-the-tool]
// With CONTROLS, the dialog also makes that many plain child controls (labels, edits and buttons in turn)
// at start, to tell what the number of windows costs under Wine from what the tool itself costs.
// With "pages", the dialog has the tool's size and frame and the same child windows as the tool's main
// window, one page shown (tool_shape.h); picking a tab swaps the pages the plain way. With
// "pages-as-the-tool", the same window is built the way the tool's window must be built (empty rectangles,
// then one placement).

#include "tests/bench/tool_shape.h"

#include <windows.h>

#include <commctrl.h>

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

// The initialisation parameters of the tool-shaped dialogs; others are a number of plain controls.
constexpr LPARAM toolShape = -1;
constexpr LPARAM toolShapeAsTheTool = -2;

INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        if (lParam == toolShape || lParam == toolShapeAsTheTool) {
            addToolShapedControls(window, lParam == toolShape ? ToolShapeConstruction::InPlace
                                                              : ToolShapeConstruction::AsTheTool);
        } else {
            addControls(window, static_cast<int>(lParam));
        }
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        return swapPageOnTabChange(window, *reinterpret_cast<const NMHDR*>(lParam)) ? TRUE : FALSE;
    }
    if (message == WM_DRAWITEM) {
        return drawPageButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The heading of a template: style, extended style, number of items, place and size in dialog units, the
// standard dialog class, the caption and the font.
void writeHeading(TemplateWriter& dialog, DWORD style, DWORD exStyle, std::uint16_t items,
                  std::uint16_t width, std::uint16_t height) {
    dialog.dword(style);
    dialog.dword(exStyle);
    dialog.word(items);
    for (const std::uint16_t value : {std::uint16_t{0}, std::uint16_t{0}, width, height}) {
        dialog.word(value);
    }
    dialog.word(0); // no menu
    dialog.word(0); // the standard dialog class
    dialog.text(caption);
    dialog.word(9);
    dialog.text(L"Segoe UI");
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    TemplateWriter dialog;
    const std::wstring_view mode(commandLine);
    if (mode == L"pages" || mode == L"pages-as-the-tool") {
        // As the tool does first: the common controls, the tab control among them. Loaded here rather than
        // imported, so that the other dialogs start as they always did.
        using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        if (const HMODULE library = LoadLibraryW(L"comctl32.dll")) {
            const auto init = reinterpret_cast<InitFunction>(
                reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
            const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
            if (init != nullptr) {
                init(&controls);
            }
        }
        // The tool's template: its size, frame and styles, no controls.
        writeHeading(dialog,
                     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                         WS_MAXIMIZEBOX | DS_SETFONT | DS_FIXEDSYS,
                     WS_EX_APPWINDOW, 0, 620, 420);
        return static_cast<int>(DialogBoxIndirectParamW(instance, dialog.data(), nullptr, dialogProc,
                                                        mode == L"pages" ? toolShape : toolShapeAsTheTool));
    }

    const long controls = std::wcstol(commandLine, nullptr, 10);
    const auto height = static_cast<std::uint16_t>(controls > 0 ? 60 + (controls / 6 + 1) * 22 : 60);
    writeHeading(dialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 0, 2,
                 340, height);
    dialog.item(SS_LEFT, 10, 10, 180, 12, 0xFFFF, staticAtom, L"A bare Win32 dialog.");
    dialog.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 36, 50, 14, IDOK, buttonAtom, L"OK");
    return static_cast<int>(DialogBoxIndirectParamW(instance, dialog.data(), nullptr, dialogProc,
                                                    static_cast<LPARAM>(controls > 0 ? controls : 0)));
}
