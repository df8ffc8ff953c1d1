// How the framework runs a dialog: where it puts it when it first shows (centred on the work area of its
// monitor when the template leaves the place open, position 0, 0, and the dialog's own initialisation did not
// place it), and its modal loop, in which every message passes the dialog's PreTranslateMessage before the
// dialog manager.

#include "framework/dialog.h"
#include "res/resource.h"
#include "tests/windows/test_dialogs.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// MONITOR_DEFAULTTONEAREST yields a monitor even for a window that lies off every screen. The area
// is in screen coordinates and leaves out the taskbar, so its left and top need not be 0.
RECT workAreaOf(HWND window) {
    MONITORINFO monitor{};
    // The size has to be filled in before the call: GetMonitorInfoW uses it to tell which
    // structure it was given and fails without it.
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

// Screen coordinates, like those of workAreaOf, so the two can be compared directly. Right and
// bottom lie just outside the window, which makes right - left its width.
RECT placeOf(HWND window) {
    RECT place{};
    ::GetWindowRect(window, &place);
    return place;
}

// Centred on one axis: as much room before as after (one pixel more after for an odd difference); a window
// longer than the room starts where the room starts.
LONG centredStart(LONG from, LONG to, LONG length) {
    // In a room from 0 to 1920 a length of 401 starts at 1519 / 2 = 759 and leaves 760 after it.
    // Without the first case a length of 1200 in a room of 1000 would start at -100, off the
    // screen.
    return length >= to - from ? from : from + (to - from - length) / 2;
}

// Stands for a dialog that chooses its own place while it initialises; the template it is given
// may be one the framework would otherwise centre.
class MovingDialog : public CDialogEx {
public:
    explicit MovingDialog(UINT dialogTemplate) : CDialogEx(dialogTemplate) {}
    // SWP_NOSIZE makes the call ignore the two zeros after the position, so the dialog keeps the
    // size its template gave it.
    BOOL OnInitDialog() override {
        ::SetWindowPos(GetSafeHwnd(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
};

// The size is read from the window itself, so the check holds whatever pixels the template's
// dialog units come to at the current DPI and font.
void expectCentredOnWorkArea(HWND window) {
    const RECT work = workAreaOf(window);
    const RECT place = placeOf(window);
    EXPECT_EQ(place.left, centredStart(work.left, work.right, place.right - place.left));
    EXPECT_EQ(place.top, centredStart(work.top, work.bottom, place.bottom - place.top));
}

TEST(DialogPlacement, ASmallDialogWithoutAPlaceOfItsOwnIsCentredOnItsMonitor) {
    CDialogEx dialog(IDD_TEST_SMALL);
    ASSERT_TRUE(dialog.Create());
    const RECT work = workAreaOf(dialog.GetSafeHwnd());
    const RECT place = placeOf(dialog.GetSafeHwnd());
    // For a dialog as large as the work area centredStart answers the corner itself, and the test
    // could no longer tell a centred dialog from one that was never moved.
    ASSERT_LT(place.right - place.left, work.right - work.left) << "the test dialog must fit the screen";
    ASSERT_LT(place.bottom - place.top, work.bottom - work.top);
    // Truly in the middle: not left at the corner the template names.
    EXPECT_GT(place.left, work.left);
    EXPECT_GT(place.top, work.top);
    expectCentredOnWorkArea(dialog.GetSafeHwnd());
}

TEST(DialogPlacement, TheProgramsDialogIsCentredOrKeepsItsCornerOnTheScreen) {
    CDialogEx dialog(IDD_MAIN);
    ASSERT_TRUE(dialog.Create());
    // No size is asserted first, unlike in the test above: on a small screen this dialog may be
    // larger than the work area, and centredStart then expects the corner of that area.
    expectCentredOnWorkArea(dialog.GetSafeHwnd());
    const RECT work = workAreaOf(dialog.GetSafeHwnd());
    const RECT place = placeOf(dialog.GetSafeHwnd());
    EXPECT_GE(place.left, work.left);
    EXPECT_GE(place.top, work.top);
}

TEST(DialogPlacement, ADialogPlacedByItsInitialisationStaysThere) {
    MovingDialog dialog(IDD_TEST_SMALL);
    ASSERT_TRUE(dialog.Create());
    const RECT place = placeOf(dialog.GetSafeHwnd());
    // The place OnInitDialog set must survive the rest of Create, so centring has to notice that
    // the dialog moved although its template is one that gets centred.
    EXPECT_EQ(place.left, 40);
    EXPECT_EQ(place.top, 50);
}

// TRUE for WM_INITDIALOG lets the dialog manager set the focus; FALSE leaves every other message
// to its default processing. Nothing here moves the window, so its place is the dialog manager's
// own choice.
INT_PTR CALLBACK plainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(DialogPlacement, ATemplateWithAPlaceOfItsOwnStaysWhereTheDialogManagerPutsIt) {
    // The same template is run without the framework to measure the expected corner, which spares
    // the test from converting dialog units to pixels itself.
    const HWND plain = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TEST_PLACED),
                                            nullptr, &plainDialogProc, 0);
    ASSERT_NE(plain, nullptr);
    const RECT expected = placeOf(plain);
    ::DestroyWindow(plain);

    CDialogEx placed(IDD_TEST_PLACED);
    ASSERT_TRUE(placed.Create());
    const RECT place = placeOf(placed.GetSafeHwnd());
    EXPECT_EQ(place.left, expected.left);
    EXPECT_EQ(place.top, expected.top);
    const RECT work = workAreaOf(placed.GetSafeHwnd());
    // The template's place must differ from the centred one, or the two equalities above would
    // hold for a dialog that was centred by mistake.
    EXPECT_NE(place.left, centredStart(work.left, work.right, place.right - place.left));
}

// A key the dialog manager gives no meaning of its own, unlike Tab, Enter, Escape or the arrows,
// so it is dispatched to the window as an ordinary WM_KEYDOWN.
constexpr UINT probeKey = VK_F7;

// Runs modally, posts itself a key and then the command that ends it, and records what its
// PreTranslateMessage saw of them and what it let through to the dialog manager.
class ModalProbe : public CDialogEx {
public:
    ModalProbe(CWnd* owner, UINT endCommand, bool consumeKeys)
        : CDialogEx(IDD_TEST_SMALL, owner), command(endCommand), consume(consumeKeys) {}

    // Both messages are posted, not sent, so they wait in the queue until the modal loop fetches
    // them. The key goes first because the command ends the loop.
    BOOL OnInitDialog() override {
        ::PostMessageW(GetSafeHwnd(), WM_KEYDOWN, probeKey, 0);
        ::PostMessageW(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        return TRUE;
    }

    bool PreTranslateMessage(MSG& message) override {
        seen.push_back(message.message);
        // The key is known to arrive while the loop runs, which makes it the moment to sample
        // whether the owner is enabled. A probe without an owner skips this.
        if (message.message == WM_KEYDOWN && ownerWindow() != nullptr) {
            ownerEnabledWhileRunning = ::IsWindowEnabled(ownerWindow()) != FALSE;
        }
        // Only the key is ever held back. If the command were consumed as well, nothing would end
        // the loop and DoModal would not return.
        return consume && message.message == WM_KEYDOWN;
    }

    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    // Chained to CDialogEx's table, whose rows for IDOK and IDCANCEL end the dialog; this class
    // adds only the counter for keys that were let through.
    static const MessageMap& classMessageMap() {
        static constexpr MessageEntry entries[] = {
            {WM_KEYDOWN, WM_KEYDOWN, 0, 0, [](CWnd& target, UINT, WPARAM, LPARAM, LRESULT& result) {
                 ++static_cast<ModalProbe&>(target).keysReachingTheDialog;
                 result = 0;
                 return true;
             }}};
        static const MessageMap map{&CDialogEx::classMessageMap(), entries};
        return map;
    }

    HWND ownerWindow() const { return ::GetWindow(GetSafeHwnd(), GW_OWNER); }

    UINT command;
    bool consume;
    // Starts as true so that the owner test can pass only if PreTranslateMessage really ran and
    // found the owner disabled.
    bool ownerEnabledWhileRunning = true;
    int keysReachingTheDialog = 0;
    std::vector<UINT> seen;
};

TEST(ModalDialog, EndsWithWhatOkOrCancelGaveAndLeavesNoWindow) {
    for (const UINT command : {IDOK, IDCANCEL}) {
        ModalProbe dialog(nullptr, command, false);
        EXPECT_EQ(dialog.DoModal(), static_cast<INT_PTR>(command));
        EXPECT_FALSE(dialog.hasWindow());
    }
}

TEST(ModalDialog, EveryMessagePassesPreTranslateMessageFirst) {
    ModalProbe passing(nullptr, IDOK, false);
    passing.DoModal();
    // The two posted messages are the least that must show up; the loop may fetch others of the
    // system's in between, so the test searches instead of comparing the whole list.
    ASSERT_GE(passing.seen.size(), 2U);
    EXPECT_NE(std::find(passing.seen.begin(), passing.seen.end(), WM_KEYDOWN), passing.seen.end());
    EXPECT_NE(std::find(passing.seen.begin(), passing.seen.end(), WM_COMMAND), passing.seen.end());
    EXPECT_EQ(passing.keysReachingTheDialog, 1);

    ModalProbe consuming(nullptr, IDOK, true);
    consuming.DoModal();
    // DoModal returned, so the command still got through; only the key was stopped before the
    // dialog manager.
    EXPECT_EQ(consuming.keysReachingTheDialog, 0) << "a message PreTranslateMessage took went on";
}

TEST(ModalDialog, TheOwnerTakesNoInputWhileTheDialogRuns) {
    CDialogEx owner(IDD_TEST_PLACED);
    ASSERT_TRUE(owner.Create());
    ModalProbe dialog(&owner, IDCANCEL, false);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.ownerEnabledWhileRunning);
    // The owner must be usable again once DoModal is back, or its window would stay dead to the
    // user.
    EXPECT_TRUE(::IsWindowEnabled(owner.GetSafeHwnd()));
}

TEST(ModalDialog, QuitEndsTheDialogAndReachesTheLoopOutsideIt) {
    class Quitting : public CDialogEx {
    public:
        Quitting() : CDialogEx(IDD_TEST_SMALL) {}
        // The quit is posted before the modal loop fetches its first message, so the loop meets it
        // with no command having ended the dialog.
        BOOL OnInitDialog() override {
            ::PostQuitMessage(7);
            return TRUE;
        }
    } dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(dialog.hasWindow());
    MSG message{};
    // The loop inside DoModal took the WM_QUIT off the queue, so it must post it again with its
    // exit code for an outer loop to find. PM_REMOVE also keeps it from ending the loop of a later
    // test.
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7U);
}

} // namespace
