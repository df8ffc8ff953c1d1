// The framework's message routing: message tables and their chaining, the OnCommand hook, reflection of
// WM_DRAWITEM to owner-drawn buttons, the map from window handles to objects, who destroys a window, and the
// window procedure as the boundary no exception crosses.

#include "framework/controls.h"
#include "framework/dialog.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The rows of ProbeDialog are bound to these numbers at compile time. The tests send messages
// carrying them directly, so no control with such an identifier has to exist.
constexpr UINT applyId = 300;
constexpr UINT otherId = 301;
constexpr UINT probeTabsId = 400;
// The one timer identifier at which the handlers below throw; any other is merely recorded.
constexpr UINT_PTR throwingTimer = 13;

struct SizeCall {
    UINT type;
    int cx;
    int cy;
};

struct ColorCall {
    // The bare handle, not the CDC the handler was given, so the record can be compared with the
    // canvas after the handler has returned.
    HDC dc;
    // Null when the control is a window no framework object stands for.
    CWnd* control;
    UINT kind;
};

// A dialog with one row of each kind the program uses.
class ProbeDialog : public CDialogEx {
public:
    ProbeDialog() : CDialogEx(IDD_MAIN) {}

    // The virtual function gives the table of the object's real class, while the static one can be
    // named by a derived class that chains its own table to this one.
    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap() {
        static constexpr MessageEntry entries[] = {
            onSize<&ProbeDialog::OnSize>(),
            onTimer<&ProbeDialog::OnTimer>(),
            onCommand<BN_CLICKED, applyId, &ProbeDialog::onApply>(),
            onNotify<TCN_SELCHANGE, probeTabsId, &ProbeDialog::onTabChanged>(),
            onCtlColor<&ProbeDialog::OnCtlColor>(),
        };
        static const MessageMap map{&CDialogEx::classMessageMap(), entries};
        return map;
    }

    void OnSize(UINT type, int cx, int cy) { sizes.push_back({type, cx, cy}); }
    void OnTimer(UINT_PTR timerId) {
        // Recorded before the throw, so a test can tell a handler that ran and failed from one
        // that was never reached.
        timers.push_back(timerId);
        if (timerId == throwingTimer) {
            throw std::runtime_error("handler failed");
        }
    }
    void onApply() { ++applyClicks; }
    void onTabChanged(NMHDR* header, LRESULT* result) {
        // The sender is taken from the header, which is valid only during the notification; its
        // window handle is copied out.
        notifiedFrom.push_back(header->hwndFrom);
        *result = 42;
    }
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
        colors.push_back({dc->GetSafeHdc(), control, kind});
        // The caller gets whatever brush the record holds, so a test can check that this very
        // handle travels back as the result of the message.
        return answerBrush;
    }

    std::vector<SizeCall> sizes;
    std::vector<UINT_PTR> timers;
    int applyClicks = 0;
    std::vector<HWND> notifiedFrom;
    std::vector<ColorCall> colors;
    // A stock brush belongs to the system and needs no deletion, so the dialog can give it away
    // without owning it.
    HBRUSH answerBrush = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
};

// Overrides one row of its base and looks at every command before the tables do.
class DerivedProbeDialog : public ProbeDialog {
public:
    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap() {
        static constexpr MessageEntry entries[] = {
            onSize<&DerivedProbeDialog::onDerivedSize>(),
        };
        // Chained to ProbeDialog's table, which leads on to that of CDialogEx: a message is looked
        // up here first, then there.
        static const MessageMap map{&ProbeDialog::classMessageMap(), entries};
        return map;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commandsSeen.push_back(LOWORD(wParam));
        // The click count at this moment shows the order: it is still the old one if the row's
        // handler has not run yet.
        appliesWhenSeen.push_back(applyClicks);
        if (LOWORD(wParam) == IDOK) {
            return TRUE; // taken here; the tables never see it
        }
        // The tables are reached through the base's OnCommand. Without this call no command row
        // would run, neither the apply row nor CDialogEx's row for IDCANCEL.
        return ProbeDialog::OnCommand(wParam, lParam);
    }

    // The type is not recorded; the 0 in its place only fills the structure.
    void onDerivedSize(UINT, int cx, int cy) { derivedSizes.push_back({0, cx, cy}); }

    std::vector<SizeCall> derivedSizes;
    std::vector<UINT> commandsSeen;
    std::vector<int> appliesWhenSeen;
};

// A plain framework window (a subclassed static control) whose handlers throw, and one that handles a message
// by sending itself a message whose handler throws before it asks for its own default processing.
class ThrowingStatic : public CStatic {
public:
    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap() {
        static constexpr MessageEntry entries[] = {
            onTimer<&ThrowingStatic::OnTimer>(),
            {WM_SETTEXT, WM_SETTEXT, 0, 0,
             [](CWnd& target, UINT, WPARAM, LPARAM, LRESULT& result) {
                 // The handler's result becomes that of the message, so whatever Default gives
                 // travels back to the sender of WM_SETTEXT.
                 result = static_cast<ThrowingStatic&>(target).onSetText();
                 return true;
             }},
        };
        static const MessageMap map{&CStatic::classMessageMap(), entries};
        return map;
    }

    void OnTimer(UINT_PTR timerId) {
        // The entry is made first, so the list shows the failed call too.
        timers.push_back(timerId);
        if (timerId == throwingTimer) {
            throw std::runtime_error("handler failed");
        }
    }

    LRESULT onSetText() {
        // Sent within the same thread, so the timer handler throws while WM_SETTEXT is still being
        // handled. The exception has to stop at the window procedure of the inner message for
        // control to come back here.
        SendMessage(WM_TIMER, throwingTimer);
        // Must process WM_SETTEXT with its own arguments. If the framework still held the inner
        // message as the current one, the default would be given WM_TIMER and the text would stay
        // as it was.
        return Default();
    }

    std::vector<UINT_PTR> timers;
};

class RecordingButton : public CButton {
public:
    // Paints nothing and only copies what it was given, since the structure belongs to the sender
    // and may be gone after the call.
    void DrawItem(DRAWITEMSTRUCT& item) override {
        ++draws;
        lastState = item.itemState;
        lastDc = item.hDC;
        lastRect = item.rcItem;
    }

    int draws = 0;
    UINT lastState = 0;
    HDC lastDc = nullptr;
    RECT lastRect{};
};

class FrameworkMessages : public testing::Test {
protected:
    // Creating the window may already send WM_SIZE, so the list is emptied to let the tests count
    // their own messages from zero. If Create fails, the assertion keeps the test's body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        dialog.sizes.clear();
    }

    // Goes through Windows, not straight to a method, so the message takes the whole way from the
    // window procedure to the tables. The handler has finished when this returns, as both are on
    // one thread.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(dialog.GetSafeHwnd(), message, wParam, lParam);
    }

    ProbeDialog dialog;
};

TEST_F(FrameworkMessages, SizeAndTimerRowsReachTheirHandlersWithTheirArguments) {
    // MAKELPARAM puts the width 640 into the low word and the height 480 into the high word; the
    // row has to take them apart again.
    send(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
    ASSERT_EQ(dialog.sizes.size(), 1u);
    EXPECT_EQ(dialog.sizes[0].type, static_cast<UINT>(SIZE_MAXIMIZED));
    EXPECT_EQ(dialog.sizes[0].cx, 640);
    EXPECT_EQ(dialog.sizes[0].cy, 480);

    // No timer is set: the message is sent by hand, and its wParam is the identifier the handler
    // must get.
    send(WM_TIMER, 7);
    EXPECT_EQ(dialog.timers, std::vector<UINT_PTR>{7});
}

TEST_F(FrameworkMessages, CommandRowMatchesBothNotificationCodeAndIdentifier) {
    send(WM_COMMAND, MAKEWPARAM(applyId, BN_CLICKED));
    EXPECT_EQ(dialog.applyClicks, 1);

    // Three near misses: the right control with another code, another control with the right code,
    // and the right control with a code that belongs to edit controls. None may raise the count.
    send(WM_COMMAND, MAKEWPARAM(applyId, BN_DOUBLECLICKED));
    send(WM_COMMAND, MAKEWPARAM(otherId, BN_CLICKED));
    send(WM_COMMAND, MAKEWPARAM(applyId, EN_CHANGE));
    EXPECT_EQ(dialog.applyClicks, 1);
}

TEST_F(FrameworkMessages, NotifyRowAnswersThroughTheDialogResult) {
    NMHDR header{dialog.GetSafeHwnd(), probeTabsId, static_cast<UINT>(TCN_SELCHANGE)};
    // A dialog procedure's return value says only whether it handled the message. The 42 the
    // handler wrote must be stored as the dialog's message result to reach the sender.
    EXPECT_EQ(send(WM_NOTIFY, probeTabsId, reinterpret_cast<LPARAM>(&header)), 42);
    EXPECT_EQ(dialog.notifiedFrom, std::vector<HWND>{dialog.GetSafeHwnd()});

    // Differs from the row in the code alone, and the next header in the identifier alone. Both
    // must go unanswered, so the result is 0 and the list of senders keeps its one entry.
    NMHDR otherCode{dialog.GetSafeHwnd(), probeTabsId, static_cast<UINT>(TCN_SELCHANGING)};
    EXPECT_EQ(send(WM_NOTIFY, probeTabsId, reinterpret_cast<LPARAM>(&otherCode)), 0);
    NMHDR otherControl{dialog.GetSafeHwnd(), probeTabsId + 1, static_cast<UINT>(TCN_SELCHANGE)};
    EXPECT_EQ(send(WM_NOTIFY, probeTabsId + 1, reinterpret_cast<LPARAM>(&otherControl)), 0);
    EXPECT_EQ(dialog.notifiedFrom.size(), 1u);
}

TEST_F(FrameworkMessages, EveryControlColourMessageReachesOneHandlerWithItsKind) {
    CStatic label;
    ASSERT_TRUE(label.Create(L"label", WS_CHILD, {0, 0, 50, 20}, &dialog));
    // Made directly through Windows, so no framework object is attached to it; it serves for the
    // null control at the end.
    HWND foreign = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 10, 10, dialog.GetSafeHwnd(), nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(foreign, nullptr);
    MemoryCanvas canvas(4, 4);

    // The seven control-colour messages have consecutive numbers, so one loop covers them, and the
    // distance from the first is the kind: 0 for a message box up to 6 for a static control.
    for (UINT message = WM_CTLCOLORMSGBOX; message <= WM_CTLCOLORSTATIC; ++message) {
        SCOPED_TRACE(message);
        // Emptied in each round, so the count of 1 below proves that this one message called the
        // handler exactly once.
        dialog.colors.clear();
        // Control-colour brushes come back as the message's own result, not through the dialog result.
        const LRESULT brush = send(message, reinterpret_cast<WPARAM>(canvas.dc()),
                                   reinterpret_cast<LPARAM>(label.GetSafeHwnd()));
        EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), dialog.answerBrush);
        ASSERT_EQ(dialog.colors.size(), 1u);
        EXPECT_EQ(dialog.colors[0].kind, message - WM_CTLCOLORMSGBOX);
        EXPECT_EQ(dialog.colors[0].dc, canvas.dc());
        EXPECT_EQ(dialog.colors[0].control, &label);
    }

    dialog.colors.clear();
    send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc()), reinterpret_cast<LPARAM>(foreign));
    ASSERT_EQ(dialog.colors.size(), 1u);
    // The handler is still called for a control the framework does not know; it just gets no
    // object, so handlers must be ready for a null control.
    EXPECT_EQ(dialog.colors[0].control, nullptr);
    DestroyWindow(foreign);
}

TEST_F(FrameworkMessages, UnhandledMessagesGetDefaultProcessing) {
    // No row for WM_SETTEXT: the dialog manager's default sets the caption.
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Probe caption"));
    EXPECT_EQ(windowTextOf(dialog.GetSafeHwnd()), L"Probe caption");

    // The same for a subclassed control without rows of its own.
    CStatic label;
    ASSERT_TRUE(label.Create(L"before", WS_CHILD, {0, 0, 50, 20}, &dialog));
    SendMessageW(label.GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"after"));
    EXPECT_EQ(label.GetWindowText(), L"after");

    // A command no row takes leaves the dialog as it was.
    send(WM_COMMAND, MAKEWPARAM(999, BN_CLICKED));
    EXPECT_TRUE(dialog.hasWindow());
}

TEST(FrameworkMessageChaining, DerivedRowWinsAndTheBaseTableStillAnswersTheRest) {
    DerivedProbeDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // Sizes reported while the window was being created are dropped from both lists, so what
    // follows comes from the one WM_SIZE sent here.
    dialog.sizes.clear();
    dialog.derivedSizes.clear();

    SendMessageW(dialog.GetSafeHwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    ASSERT_EQ(dialog.derivedSizes.size(), 1u);
    EXPECT_EQ(dialog.derivedSizes[0].cx, 300);
    EXPECT_EQ(dialog.derivedSizes[0].cy, 200);
    // The derived row replaces the base's row and does not run ahead of it: one message, one
    // handler.
    EXPECT_TRUE(dialog.sizes.empty());

    // The derived table has no timer row, so the search must go on to ProbeDialog's table.
    SendMessageW(dialog.GetSafeHwnd(), WM_TIMER, 5, 0);
    EXPECT_EQ(dialog.timers, std::vector<UINT_PTR>{5});
}

TEST(FrameworkMessageChaining, OnCommandOverrideSeesCommandsBeforeTheTables) {
    DerivedProbeDialog dialog;
    ASSERT_TRUE(dialog.Create());

    SendMessageW(dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(applyId, BN_CLICKED), 0);
    EXPECT_EQ(dialog.commandsSeen, std::vector<UINT>{applyId});
    EXPECT_EQ(dialog.appliesWhenSeen, std::vector<int>{0}); // seen before the row's handler ran
    EXPECT_EQ(dialog.applyClicks, 1);

    // A command the override takes never reaches the tables: CDialogEx's IDOK row would end the dialog.
    SendMessageW(dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dialog.commandsSeen, (std::vector<UINT>{applyId, IDOK}));
    EXPECT_TRUE(dialog.hasWindow());

    // Through the base: CDialogEx's own row ends a modeless dialog on IDCANCEL.
    HWND window = dialog.GetSafeHwnd();
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(dialog.commandsSeen.back(), static_cast<UINT>(IDCANCEL));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST_F(FrameworkMessages, DrawItemIsReflectedToTheOwnerDrawnButton) {
    RecordingButton button;
    ASSERT_TRUE(button.Create(L"Draw me", WS_CHILD | BS_OWNERDRAW, {10, 10, 110, 40}, &dialog, 77));
    MemoryCanvas canvas(100, 30);

    // Filled in by hand as Windows would do it, with the canvas as target, so state and context
    // can be compared with known values.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 77;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_FOCUS | ODS_SELECTED;
    item.hwndItem = button.GetSafeHwnd();
    item.hDC = canvas.dc();
    item.rcItem = {0, 0, 100, 30};
    // TRUE tells the sender that the item was drawn. The dialog has no row for WM_DRAWITEM in its
    // own table; the framework finds the button through hwndItem.
    EXPECT_EQ(send(WM_DRAWITEM, 77, reinterpret_cast<LPARAM>(&item)), TRUE);
    EXPECT_EQ(button.draws, 1);
    EXPECT_EQ(button.lastState, static_cast<UINT>(ODS_FOCUS | ODS_SELECTED));
    EXPECT_EQ(button.lastDc, canvas.dc());

    // Windows' own request when the button paints takes the same road.
    ShowWindow(button.GetSafeHwnd(), SW_SHOW);
    InvalidateRect(button.GetSafeHwnd(), nullptr, FALSE);
    // Paints at once and does not wait for a message loop, so the second draw has been counted
    // when the call returns.
    UpdateWindow(button.GetSafeHwnd());
    EXPECT_EQ(button.draws, 2);
    // Windows gives the button's client area: 110 - 10 = 100 wide and 40 - 10 = 30 high, from the
    // rectangle passed to Create.
    EXPECT_EQ(button.lastRect.right - button.lastRect.left, 100);
    EXPECT_EQ(button.lastRect.bottom - button.lastRect.top, 30);

    // A button the framework does not manage is left to the default processing.
    HWND foreign =
        CreateWindowExW(0, L"Button", L"", WS_CHILD | BS_OWNERDRAW, 0, 0, 10, 10, dialog.GetSafeHwnd(),
                        reinterpret_cast<HMENU>(UINT_PTR{78}), GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(foreign, nullptr);
    // The same structure again with only the control exchanged, so the different answer can come
    // from nothing but the missing framework object.
    item.CtlID = 78;
    item.hwndItem = foreign;
    EXPECT_EQ(send(WM_DRAWITEM, 78, reinterpret_cast<LPARAM>(&item)), FALSE);
    EXPECT_EQ(button.draws, 2);
    DestroyWindow(foreign);
}

TEST_F(FrameworkMessages, FromHandleFindsFrameworkWindowsOnly) {
    CStatic label;
    ASSERT_TRUE(label.Create(L"", WS_CHILD, {0, 0, 10, 10}, &dialog));
    HWND foreign = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 10, 10, dialog.GetSafeHwnd(), nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(foreign, nullptr);

    EXPECT_EQ(CWnd::FromHandle(dialog.GetSafeHwnd()), &dialog);
    EXPECT_EQ(CWnd::FromHandle(label.GetSafeHwnd()), &label);
    EXPECT_EQ(CWnd::FromHandle(foreign), nullptr);
    // A window of another process, and the null handle below, must be answered with null as well,
    // not with an object made up for the occasion.
    EXPECT_EQ(CWnd::FromHandle(GetDesktopWindow()), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    DestroyWindow(foreign);

    // Once its window is gone the object is free again, and the old handle names nothing.
    HWND old = label.GetSafeHwnd();
    EXPECT_TRUE(label.DestroyWindow());
    EXPECT_EQ(label.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(label.hasWindow());
    EXPECT_EQ(CWnd::FromHandle(old), nullptr);
}

TEST_F(FrameworkMessages, AnObjectDestroyedBeforeItsWindowDestroysTheWindow) {
    auto label = std::make_unique<CStatic>();
    ASSERT_TRUE(label->Create(L"", WS_CHILD, {0, 0, 10, 10}, &dialog));
    HWND labelWindow = label->GetSafeHwnd();
    // Here the object goes first while the window still exists. A window left behind would send
    // its next message to an object that has been deleted.
    label.reset();
    EXPECT_FALSE(IsWindow(labelWindow));

    auto other = std::make_unique<ProbeDialog>();
    ASSERT_TRUE(other->Create());
    HWND dialogWindow = other->GetSafeHwnd();
    // The same for a dialog, whose messages come in through a dialog procedure and not through a
    // subclassed control.
    other.reset();
    EXPECT_FALSE(IsWindow(dialogWindow));
}

// Messages of a control the framework subclassed that someone subclasses once more still reach the control,
// also after its object has let it go.
WNDPROC frameworkProcedure = nullptr;
// Global because a window procedure is given no object to record into; the test empties it before
// it puts the procedure in place.
std::vector<UINT> seenInFront;

// The procedure it replaced has to be called through CallWindowProcW, as it may be a handle that
// only this function understands and not a plain address.
LRESULT CALLBACK procedureInFront(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seenInFront.push_back(message);
    return CallWindowProcW(frameworkProcedure, window, message, wParam, lParam);
}

TEST_F(FrameworkMessages, AControlSubclassedOnceMoreKeepsWorkingWhenItsObjectGoes) {
    auto label = std::make_unique<CStatic>();
    ASSERT_TRUE(label->Create(L"before", WS_CHILD, {0, 0, 50, 20}, &dialog));
    HWND window = label->GetSafeHwnd();
    // Emptied before the procedure is installed, so the list starts with the first message that
    // passes it.
    seenInFront.clear();
    frameworkProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedureInFront)));

    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"after"));
    // The new text shows that the message went the whole way: the procedure in front, the
    // framework's, and then the control's own.
    EXPECT_EQ(label->GetWindowText(), L"after");

    // The object goes while the window's procedure is the one in front, not the framework's.
    // frameworkProcedure is still called for the messages of the destruction, so it must go on
    // working for them.
    label.reset();
    EXPECT_FALSE(IsWindow(window));
    // WM_NCDESTROY is the last message a window gets. Finding it here shows that the procedure in
    // front stayed in place to the end and was not cut out when the object let the control go.
    EXPECT_NE(std::find(seenInFront.begin(), seenInFront.end(), UINT{WM_NCDESTROY}), seenInFront.end());
}

TEST_F(FrameworkMessages, AThrowingHandlerLeavesTheDialogRunning) {
    // An exception may not pass through Windows' own code, so it has to be caught before
    // SendMessageW returns; otherwise the test would not come to the next line.
    send(WM_TIMER, throwingTimer);
    send(WM_TIMER, 7);
    EXPECT_EQ(dialog.timers, (std::vector<UINT_PTR>{throwingTimer, 7}));
    EXPECT_TRUE(dialog.hasWindow());

    // A message of another kind still finds its row, so the failure has not upset the routing as a
    // whole.
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 20));
    EXPECT_EQ(dialog.sizes.size(), 1u);
}

TEST_F(FrameworkMessages, AThrowingHandlerOfAControlLeavesItRunning) {
    ThrowingStatic label;
    ASSERT_TRUE(label.Create(L"start", WS_CHILD, {0, 0, 50, 20}, &dialog));

    // A control has a window procedure of its own, so the catching has to work here too, apart
    // from that of the dialog. The second timer shows that the control still gets its messages.
    SendMessageW(label.GetSafeHwnd(), WM_TIMER, throwingTimer, 0);
    SendMessageW(label.GetSafeHwnd(), WM_TIMER, 3, 0);
    EXPECT_EQ(label.timers, (std::vector<UINT_PTR>{throwingTimer, 3}));
    EXPECT_TRUE(label.hasWindow());
}

TEST_F(FrameworkMessages, DefaultAfterANestedHandlerThrewStillProcessesTheOuterMessage) {
    ThrowingStatic label;
    ASSERT_TRUE(label.Create(L"start", WS_CHILD, {0, 0, 50, 20}, &dialog));

    // WM_SETTEXT's handler sends WM_TIMER, whose handler throws, and then asks for WM_SETTEXT's default.
    SendMessageW(label.GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"changed"));
    // The inner handler ran and threw, so the changed text below cannot come from the nested
    // message having been skipped.
    EXPECT_EQ(label.timers, std::vector<UINT_PTR>{throwingTimer});
    EXPECT_EQ(label.GetWindowText(), L"changed");
}

} // namespace
