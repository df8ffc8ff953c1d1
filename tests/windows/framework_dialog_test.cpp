// Where the framework puts a dialog when it first shows: centred on the work area of its monitor when the
// template leaves the place open (position 0, 0) and the dialog's own initialisation did not place it.

#include "framework/dialog.h"
#include "res/resource.h"
#include "tests/windows/test_dialogs.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

RECT workAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

RECT placeOf(HWND window) {
    RECT place{};
    ::GetWindowRect(window, &place);
    return place;
}

// Centred on one axis: as much room before as after (one pixel more after for an odd difference); a window
// longer than the room starts where the room starts.
LONG centredStart(LONG from, LONG to, LONG length) {
    return length >= to - from ? from : from + (to - from - length) / 2;
}

class MovingDialog : public CDialogEx {
public:
    explicit MovingDialog(UINT dialogTemplate) : CDialogEx(dialogTemplate) {}
    BOOL OnInitDialog() override {
        ::SetWindowPos(GetSafeHwnd(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
};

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
    EXPECT_EQ(place.left, 40);
    EXPECT_EQ(place.top, 50);
}

INT_PTR CALLBACK plainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(DialogPlacement, ATemplateWithAPlaceOfItsOwnStaysWhereTheDialogManagerPutsIt) {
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
    EXPECT_NE(place.left, centredStart(work.left, work.right, place.right - place.left));
}

} // namespace
