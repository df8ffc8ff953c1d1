// The dialog's own painting and the colours it hands its controls, through the real WM_ERASEBKGND and
// WM_CTLCOLOR* messages with a memory device context.

#include "app/main_dlg.h"
#include "framework/dpi.h"
#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, the reverse of the web notation beside it: #F5F7FA
// becomes 0x00FAF7F5.
constexpr COLORREF background = 0x00FAF7F5; // #F5F7FA
constexpr COLORREF heading = 0x0060340F;    // #0F3460
constexpr COLORREF card = 0x00FFFFFF;
constexpr COLORREF statusBand = 0x00FBF9F8; // #F8F9FB
constexpr COLORREF divider = 0x00DBD5D1;    // #D1D5DB
constexpr COLORREF inputText = 0x00271811;  // #111827
constexpr COLORREF labelText = 0x00514137;  // #374151
constexpr COLORREF errorText = 0x001C1CB9;  // #B91C1C
// Differs from every colour above, so a pixel the dialog never painted cannot pass for a painted
// one.
constexpr COLORREF untouched = RGB(255, 0, 255);

// Comparing handles shows only that the same brush came back; this gives the colour inside it. If
// GetObjectW fails, the zeroed structure yields 0, which is none of the expected colours.
COLORREF brushColor(HBRUSH brush) {
    LOGBRUSH description{};
    GetObjectW(brush, sizeof(description), &description);
    return description.lbColor;
}

// Creates a real dialog for each test and fixes its size, so that the positions worked out from
// the client area have room.
class MainDialogPainting : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(MoveWindow(dialog.GetSafeHwnd(), 0, 0, 1000, 700, TRUE));
        dpi = static_cast<int>(dpiForWindow(dialog.GetSafeHwnd()));
        // When the run prescribes no DPI, the window's own value is compared with itself and the
        // check passes.
        ASSERT_EQ(dpi, dpiOfThisRun().value_or(dpi)) << "the window is not at the DPI this program runs at";
    }

    int scaled(int length) const { return scaleForDpi(length, dpi); }

    CMainDlg dialog;
    int dpi = 96;
};

TEST_F(MainDialogPainting, EraseBackgroundPaintsBackgroundDividerCardAndStatusBand) {
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    const RECT client = dialog.GetClientRect();
    const int w = client.right;
    const int h = client.bottom;
    MemoryCanvas canvas(w, h);
    canvas.fill(untouched);
    // Remembered to show that the handler selects the old objects back. GDI does not delete a pen
    // or brush that is still selected into a device context.
    const HGDIOBJ pen = GetCurrentObject(canvas.dc(), OBJ_PEN);
    const HGDIOBJ brush = GetCurrentObject(canvas.dc(), OBJ_BRUSH);

    // A nonzero answer tells Windows that the background has been erased and needs no further
    // erasing.
    EXPECT_NE(SendMessageW(dialog.GetSafeHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), 0);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), brush);

    const int m = scaled(14);
    // At 96 DPI this is 6 + 40 + 14 = 60 rows above the bottom, and the band starts 40 + 14 + 4 =
    // 58 above it, which leaves one background row, h - 59, between the two.
    const int dividerRow = h - scaled(6) - scaled(40) - m;
    const int bandTop = h - scaled(40) - m - scaled(4);
    // Plain numbers at the DPI where lengths are not scaled, as a check on the scaled sums
    // themselves.
    if (dpi == 96) {
        EXPECT_EQ(dividerRow, h - 60);
        EXPECT_EQ(bandTop, h - 58);
    }

    // Background everywhere the decoration leaves free, the heading band included (its label paints it).
    EXPECT_EQ(canvas.pixel(3, 3), background);
    EXPECT_EQ(canvas.pixel(w / 2, 20), background);
    EXPECT_EQ(canvas.pixel(5, h / 2), background);
    EXPECT_EQ(canvas.pixel(w - 5, h / 2), background);

    // The divider: one row, inside the margins.
    EXPECT_EQ(canvas.pixel(m, dividerRow), divider);
    EXPECT_EQ(canvas.pixel(w / 2, dividerRow), divider);
    EXPECT_EQ(canvas.pixel(w - m - 1, dividerRow), divider);
    // The columns just outside the margins: the line covers m up to and including w - m - 1.
    EXPECT_EQ(canvas.pixel(m - 1, dividerRow), background);
    EXPECT_EQ(canvas.pixel(w - m, dividerRow), background);
    EXPECT_EQ(canvas.pixel(w / 2, dividerRow - 1), background);
    EXPECT_EQ(canvas.pixel(w / 2, dividerRow + 1), background);

    // The status band, from its top row to the bottom, edge to edge.
    EXPECT_EQ(canvas.pixel(w / 2, bandTop - 1), background);
    EXPECT_EQ(canvas.pixel(0, bandTop), statusBand);
    EXPECT_EQ(canvas.pixel(w / 2, bandTop), statusBand);
    EXPECT_EQ(canvas.pixel(w - 1, h - 1), statusBand);

    // The card: the tab control's display rectangle, white inside a 1-pixel frame.
    RECT display = rectInParent(dialog.pageTabs.GetSafeHwnd());
    // With FALSE the message turns the tab control's window rectangle into its display area, in
    // place. The rectangle is already in the dialog's coordinates, so the result can be used on
    // the canvas directly.
    SendMessageW(dialog.pageTabs.GetSafeHwnd(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    const int middle = (display.top + display.bottom) / 2;
    // Right and bottom are exclusive in a RECT: the frame's last column is right - 1, and the
    // pixel at right is background again.
    EXPECT_EQ(canvas.pixel(display.left, middle), divider);
    EXPECT_EQ(canvas.pixel(display.right - 1, middle), divider);
    EXPECT_EQ(canvas.pixel((display.left + display.right) / 2, display.top), divider);
    EXPECT_EQ(canvas.pixel((display.left + display.right) / 2, display.bottom - 1), divider);
    EXPECT_EQ(canvas.pixel(display.left + 1, display.top + 1), card);
    EXPECT_EQ(canvas.pixel((display.left + display.right) / 2, middle), card);
    EXPECT_EQ(canvas.pixel(display.right - 2, display.bottom - 2), card);
    EXPECT_EQ(canvas.pixel(display.left - 1, middle), background);
    EXPECT_EQ(canvas.pixel(display.right, middle), background);
}

TEST_F(MainDialogPainting, NoCardBeforeTheControlsAreReady) {
    const RECT client = dialog.GetClientRect();
    MemoryCanvas canvas(client.right, client.bottom);
    // Taken from the tab control itself, so the test looks exactly where the card would be.
    RECT display = rectInParent(dialog.pageTabs.GetSafeHwnd());
    SendMessageW(dialog.pageTabs.GetSafeHwnd(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));

    // Cleared only around the one message, then set again so that later messages find the dialog
    // in its normal state.
    dialog.controlsReady = false;
    SendMessageW(dialog.GetSafeHwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    dialog.controlsReady = true;

    // The centre would be white and the left edge frame-coloured if the card had been drawn; both
    // must be plain background.
    EXPECT_EQ(canvas.pixel((display.left + display.right) / 2, (display.top + display.bottom) / 2),
              background);
    EXPECT_EQ(canvas.pixel(display.left, (display.top + display.bottom) / 2), background);
    // The band and the divider do not depend on the flag, so they show that the handler ran and
    // left out only the card.
    EXPECT_EQ(canvas.pixel(client.right / 2, client.bottom - 1), statusBand);
    EXPECT_EQ(canvas.pixel(client.right / 2, client.bottom - scaled(6) - scaled(40) - scaled(14)), divider);
}

// What one WM_CTLCOLOR* message did to a device context that starts from known values.
struct ColourAnswer {
    HBRUSH brush;
    COLORREF text;
    COLORREF back;
    int mode;
};

// Neither start colour is one the tests expect, so a handler that sets nothing cannot pass by
// luck.
constexpr COLORREF startText = RGB(1, 2, 3);
constexpr COLORREF startBack = RGB(4, 5, 6);

// Sends one colour message with a fresh context and reports what came back. With throughDefault
// the message goes straight to DefWindowProcW, past the dialog's own handling, which gives a
// baseline from the same starting values.
ColourAnswer askColours(HWND dialog, UINT message, HWND control, bool throughDefault = false) {
    MemoryCanvas canvas(2, 2);
    SetTextColor(canvas.dc(), startText);
    SetBkColor(canvas.dc(), startBack);
    // Starts opaque, so an answer of TRANSPARENT can only come from the handling of the message.
    SetBkMode(canvas.dc(), OPAQUE);
    const WPARAM dc = reinterpret_cast<WPARAM>(canvas.dc());
    const LRESULT brush = throughDefault
                              ? DefWindowProcW(dialog, message, dc, reinterpret_cast<LPARAM>(control))
                              : SendMessageW(dialog, message, dc, reinterpret_cast<LPARAM>(control));
    // The context's values are copied out while the canvas still exists.
    return {reinterpret_cast<HBRUSH>(brush), GetTextColor(canvas.dc()), GetBkColor(canvas.dc()),
            GetBkMode(canvas.dc())};
}

class MainDialogColours : public MainDialogPainting {
protected:
    ColourAnswer ask(UINT message, const CWnd& control) {
        return askColours(dialog.GetSafeHwnd(), message, control.GetSafeHwnd());
    }

    // The page and the index must name an existing field; they are positions in the dialog's own
    // lists.
    const ConfigField& field(int page, size_t index) const {
        return *dialog.pages[static_cast<size_t>(page)].fields[index];
    }
};

TEST_F(MainDialogColours, HeadingAndLanguageLabelsAreWhiteOnTheHeadingBrushWhateverTheKind) {
    for (const CWnd* label :
         {static_cast<const CWnd*>(&dialog.headerLabel), static_cast<const CWnd*>(&dialog.languageLabel)}) {
        // Edit and button messages are sent for labels on purpose: the control has to decide the
        // answer here, ahead of the kind of message.
        for (const UINT message : {UINT{WM_CTLCOLORSTATIC}, UINT{WM_CTLCOLOREDIT}, UINT{WM_CTLCOLORBTN}}) {
            const ColourAnswer answer = ask(message, *label);
            EXPECT_EQ(answer.brush, dialog.headerBrush.handle());
            EXPECT_EQ(answer.text, 0x00FFFFFFu);
            EXPECT_EQ(answer.mode, TRANSPARENT);
        }
    }
    // Ties the brush to the heading colour, which the handle comparisons above do not show.
    EXPECT_EQ(brushColor(dialog.headerBrush.handle()), heading);
}

TEST_F(MainDialogColours, EditsAndListsAreDarkOnTheCardBrush) {
    const struct {
        UINT message;
        const CWnd& control;
    } inputs[] = {{WM_CTLCOLOREDIT, *field(0, 0).editControl},
                  {WM_CTLCOLOREDIT, *field(1, 4).editControl},
                  {WM_CTLCOLORLISTBOX, *field(1, 7).choiceControl},
                  {WM_CTLCOLORLISTBOX, dialog.languageCombo}};
    for (const auto& input : inputs) {
        const ColourAnswer answer = ask(input.message, input.control);
        EXPECT_EQ(answer.brush, dialog.cardBrush.handle());
        EXPECT_EQ(answer.text, inputText);
        // Opaque text fills the area behind its characters with this colour, so it has to match
        // the card brush or the text would stand in boxes.
        EXPECT_EQ(answer.back, card);
    }
    EXPECT_EQ(brushColor(dialog.cardBrush.handle()), card);
}

TEST_F(MainDialogColours, TheDialogGetsTheBackgroundBrush) {
    const ColourAnswer answer = ask(WM_CTLCOLORDLG, dialog);
    // The same question put to the default processing, for comparison with what the dialog
    // answers.
    const ColourAnswer base = askColours(dialog.GetSafeHwnd(), WM_CTLCOLORDLG, dialog.GetSafeHwnd(), true);
    EXPECT_EQ(answer.brush, dialog.backgroundBrush.handle());
    EXPECT_EQ(brushColor(answer.brush), background);
    // The context is as the default processing left it.
    EXPECT_EQ(answer.text, base.text);
    EXPECT_EQ(answer.back, base.back);
    EXPECT_EQ(answer.mode, base.mode);
}

TEST_F(MainDialogColours, StatusLineTakesTheStatusColourOnTheStatusBrush) {
    // Set directly, so the test needs no failing operation to turn the line red.
    dialog.statusColor = StatusError;
    const ColourAnswer answer = ask(WM_CTLCOLORSTATIC, dialog.statusLabel);
    EXPECT_EQ(answer.brush, dialog.statusBrush.handle());
    EXPECT_EQ(brushColor(answer.brush), statusBand);
    EXPECT_EQ(answer.text, errorText);
    EXPECT_EQ(answer.mode, TRANSPARENT);

    // Field labels keep their own colour meanwhile.
    EXPECT_EQ(ask(WM_CTLCOLORSTATIC, *field(0, 0).labelControl).text, labelText);
}

TEST_F(MainDialogColours, OtherStaticsAndInactiveEditsAreGreyOnTheBackground) {
    CEdit& edit = *field(2, 0).editControl;
    // Windows asks for the colours of a disabled or read-only edit with WM_CTLCOLORSTATIC, not
    // WM_CTLCOLOREDIT. One field is disabled and another made read-only to cover both.
    edit.EnableWindow(false);
    SendMessageW(field(2, 1).editControl->GetSafeHwnd(), EM_SETREADONLY, TRUE, 0);

    // Mixes labels, a prefix and the two inactive edits, since all of them must get the same
    // answer.
    const CWnd* statics[] = {field(0, 0).labelControl.get(), field(0, 6).prefixControl.get(),
                             field(3, 8).labelControl.get(), &edit, field(2, 1).editControl.get()};
    for (const CWnd* control : statics) {
        const ColourAnswer answer = ask(WM_CTLCOLORSTATIC, *control);
        EXPECT_EQ(answer.brush, dialog.backgroundBrush.handle());
        EXPECT_EQ(answer.text, labelText);
        EXPECT_EQ(answer.mode, TRANSPARENT);
    }
}

TEST_F(MainDialogColours, OtherKindsGetWhatTheDefaultProcessingGives) {
    const struct {
        UINT message;
        HWND control;
    } others[] = {{WM_CTLCOLORBTN, dialog.pages[0].writeButton.GetSafeHwnd()},
                  {WM_CTLCOLORSCROLLBAR, dialog.languageCombo.GetSafeHwnd()},
                  {WM_CTLCOLORMSGBOX, dialog.GetSafeHwnd()}};
    for (const auto& other : others) {
        SCOPED_TRACE(other.message);
        const ColourAnswer answer = askColours(dialog.GetSafeHwnd(), other.message, other.control);
        // The expected values are asked for at run time and not written down, because they come
        // from the system and not from the dialog.
        const ColourAnswer base = askColours(dialog.GetSafeHwnd(), other.message, other.control, true);
        EXPECT_EQ(answer.brush, base.brush);
        EXPECT_EQ(answer.text, base.text);
        EXPECT_EQ(answer.back, base.back);
        EXPECT_EQ(answer.mode, base.mode);
        // Rules out that these kinds fall into the branch for statics, which answers with the
        // background brush.
        EXPECT_NE(answer.brush, dialog.backgroundBrush.handle());
    }
}

} // namespace
