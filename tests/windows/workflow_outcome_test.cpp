// Outcomes of the device actions: the self-test, a stalled device, the hold after a Tencent Cloud write,
// and the device link, which no outcome may leave open.

#include "tests/portable/expected_bytes.h"
#include "tests/windows/main_dialog_fixture.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace OperatorControls;

// The same ID serves to kill the timer and to forge its WM_TIMER message. It has to equal the ID
// the dialog sets its timer with: on a mismatch KillTimer finds nothing, and every check that no
// hold is running would pass without proving it.
constexpr UINT_PTR holdTimer = 1;

class OutcomeTest : public MainDialogTest {
protected:
    // Types just the three values a write is refused without; the URL, port and topics stay as the
    // dialog has them. The page comes in as a parameter because the printer and the box page share
    // this layout.
    void fillAlibabaCloud(const AlibabaCloudPage& ids) const {
        showPage(ids.index);
        type(ids.productKey, L"pk");
        type(ids.deviceName, L"dn");
        type(ids.deviceSecret, L"ds");
    }

    void fillTencentCloud() const {
        showPage(printerTencentCloud.index);
        type(printerTencentCloud.productKey, L"pk");
        type(printerTencentCloud.deviceName, L"dn");
        type(printerTencentCloud.deviceSecret, L"ds");
    }

    // The time a click takes until the dialog has handled it.
    std::chrono::milliseconds timedClick(int id) const {
        // A steady clock, so that an adjustment of the system time during the click cannot bend
        // the measured duration.
        const auto begin = std::chrono::steady_clock::now();
        click(id);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     begin);
    }

    // Whether the hold timer is running; a running one is stopped by the question.
    bool stopHoldTimer() const { return ::KillTimer(window(), holdTimer) != FALSE; }
};

const ByteBuffer& selfTestCommand() {
    // Command 01 00 without data, between the opening bytes 1B 1C 1D and the closing bytes 1D 1E
    // 1F. It is built on the first call and lives until the process ends, so the returned
    // reference stays valid.
    static const ByteBuffer command = bytes({hex("1B 1C 1D 01 00 1D 1E 1F")});
    return command;
}

struct SelfTestButton {
    int page;
    int id;
};
// Four of the five pages: the self-hosted box page shows no self-test button, which
// BoxSelfHostedOffersOnlyItsWriteButton checks.
constexpr SelfTestButton selfTestButtons[] = {
    {printerAlibabaCloud.index, printerAlibabaCloud.selfTest},
    {printerSelfHosted.index, printerSelfHosted.selfTest},
    {printerTencentCloud.index, printerTencentCloud.selfTest},
    {boxAlibabaCloud.index, boxAlibabaCloud.selfTest},
};

TEST_F(OutcomeTest, EverySelfTestButtonSendsThePrinterSelfTestCommand) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    for (const SelfTestButton& button : selfTestButtons) {
        SCOPED_TRACE(button.page);
        showPage(button.page);
        // A capture per button, begun before the click, so that the comparison sees one command
        // and not those of the earlier buttons as well.
        const DeviceCapture capture(capturedPrinterA);
        click(button.id);
        expectReceived(capture, selfTestCommand());
        expectStatus(OperatorTexts::selfTestSent.english, OperatorTexts::success);
        EXPECT_TRUE(enabled(button.id));
    }
}

// No virtual printer is created here, so the action already fails at opening the device. The
// status must then be openFailed and not selfTestFailed, which is kept for a device that was
// opened but did not take the command.
TEST_F(OutcomeTest, ASelfTestWithoutADeviceReportsTheDeviceNotTheCommand) {
    chooseLanguage(1);
    for (const SelfTestButton& button : selfTestButtons) {
        SCOPED_TRACE(button.page);
        showPage(button.page);
        click(button.id);
        expectStatus(OperatorTexts::openFailed.chinese, OperatorTexts::error);
        EXPECT_TRUE(enabled(button.id));
    }
}

TEST_F(OutcomeTest, BoxSelfHostedOffersOnlyItsWriteButton) {
    showPage(boxSelfHosted.index);
    std::set<int> visibleButtons;
    for (HWND child = ::GetWindow(window(), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        ::GetClassNameW(child, className, 32);
        // The window class Button also covers check boxes, radio buttons and group boxes, so a
        // visible one of those would add its ID to the set and fail the comparison too. A class
        // name cut off at 31 characters cannot be mistaken for this short one.
        if (std::wstring(className) == L"Button" && ::IsWindowVisible(child)) {
            visibleButtons.insert(::GetDlgCtrlID(child));
        }
    }
    EXPECT_EQ(visibleButtons, std::set<int>{boxSelfHosted.write});
    EXPECT_EQ(text(boxSelfHosted.write), L"Write to cloud box");
}

TEST_F(OutcomeTest, AStalledDeviceFailsAfterTheWriteTimeAndTheButtonsComeBackAtOnce) {
    ScopedVirtualPrinter printer(stalledPrinter);
    ASSERT_TRUE(printer.added());

    struct Stalled {
        const char* name;
        int page;
        int button;
        std::wstring_view status;
    };
    const Stalled actions[] = {
        {"page 0 write", printerAlibabaCloud.index, printerAlibabaCloud.write,
         OperatorTexts::writeFailed.english},
        {"page 2 write", printerTencentCloud.index, printerTencentCloud.write,
         OperatorTexts::writeFailed.english},
        {"page 4 self-test", boxAlibabaCloud.index, boxAlibabaCloud.selfTest,
         OperatorTexts::selfTestFailed.english},
    };
    // Both forms are filled before the loop, which afterwards just switches pages. With empty
    // fields the two writes would be refused before they reached the device, and nothing would
    // stall. The self-test on page 4 needs no fields.
    fillAlibabaCloud(printerAlibabaCloud);
    fillTencentCloud();
    for (const Stalled& action : actions) {
        SCOPED_TRACE(action.name);
        showPage(action.page);
        const std::chrono::milliseconds elapsed = timedClick(action.button);
        // The lower bound proves that the click waited for the device instead of failing at once;
        // the upper bound catches a wait that hangs or is repeated several times over.
        EXPECT_GE(elapsed, 750ms);
        EXPECT_LT(elapsed, 3000ms);
        expectStatus(action.status, OperatorTexts::error);
        EXPECT_TRUE(enabled(action.button));
        EXPECT_FALSE(dialog->usbLink.opened());
    }
    // A failed Tencent Cloud write holds nothing.
    EXPECT_FALSE(stopHoldTimer());
    showPage(printerTencentCloud.index);
    EXPECT_TRUE(enabled(printerTencentCloud.selfTest));
}

// Here the write fails because no device can be opened, whereas the stalled device above fails
// during the write itself. Neither may start the hold.
TEST_F(OutcomeTest, AFailedTencentCloudWriteHoldsNothing) {
    fillTencentCloud();
    click(printerTencentCloud.write);
    expectStatus(OperatorTexts::openFailed.english, OperatorTexts::error);
    EXPECT_TRUE(enabled(printerTencentCloud.write));
    EXPECT_TRUE(enabled(printerTencentCloud.selfTest));
    EXPECT_FALSE(stopHoldTimer());
}

TEST_F(OutcomeTest, ATencentCloudWriteHoldsItsButtonsForFiveSeconds) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    fillTencentCloud();
    const DeviceCapture capture(capturedPrinterA);
    click(printerTencentCloud.write);
    // Taken after the click has returned, so slightly later than the moment the dialog set its
    // timer. The measured hold can therefore come out a little under five seconds, which is why
    // the lower bound below is 4900 ms.
    const auto written = std::chrono::steady_clock::now();
    expectReceived(
        capture,
        bytes({hex("1B 1C 1D 08 04"),
               R"({"Key":"pk","SN":"dn","Pass":"ds","Url":" ","Port":1883,"SUB":"","PUB":"","Type":3})",
               hex("0D 0A 1D 1E 1F 1B 1C 1D 01 01 02"), "dn", hex("1D 1E 1F 1B 1C 1D FE ED 1D 1E 1F")}));
    expectStatus(OperatorTexts::tencentCloudApplying.english, OperatorTexts::success);
    EXPECT_FALSE(enabled(printerTencentCloud.write));
    EXPECT_FALSE(enabled(printerTencentCloud.selfTest));

    // The window goes on working meanwhile; the buttons come back when the timer fires.
    pumpMessages(4000ms);
    EXPECT_FALSE(enabled(printerTencentCloud.write));
    // WM_TIMER arrives through the message queue, so the test has to pump messages while it waits;
    // merely sleeping would keep the buttons locked. The 8 s limit ends the loop if the timer does
    // not fire, and the checks below then fail.
    while (!enabled(printerTencentCloud.write) && std::chrono::steady_clock::now() - written < 8s) {
        pumpMessages(20ms);
    }
    const auto held = std::chrono::steady_clock::now() - written;
    EXPECT_GE(held, 4900ms);
    EXPECT_LT(held, 6500ms);
    EXPECT_TRUE(enabled(printerTencentCloud.write));
    EXPECT_TRUE(enabled(printerTencentCloud.selfTest));
    // The timer leaves the status line alone, and it fires only once.
    expectStatus(OperatorTexts::tencentCloudApplying.english, OperatorTexts::success);
    // A Windows timer repeats until it is killed. That KillTimer finds nothing here shows that the
    // dialog ended its own timer when it fired.
    EXPECT_FALSE(stopHoldTimer());
}

TEST_F(OutcomeTest, TheHoldOutlastsAPageChangeWhileOtherPagesWork) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    fillTencentCloud();
    click(printerTencentCloud.write);
    ASSERT_EQ(status(), OperatorTexts::tencentCloudApplying.english);

    showPage(printerAlibabaCloud.index);
    // The page change replaces the status of the write with the description of the new page, while
    // the hold itself goes on.
    EXPECT_EQ(status(), OperatorTexts::pageDescriptions[0].english);
    const DeviceCapture capture(capturedPrinterA);
    click(printerAlibabaCloud.selfTest);
    expectReceived(capture, selfTestCommand());
    EXPECT_TRUE(enabled(printerAlibabaCloud.selfTest));
    EXPECT_TRUE(enabled(printerAlibabaCloud.write));

    showPage(printerTencentCloud.index);
    EXPECT_FALSE(enabled(printerTencentCloud.write));
    EXPECT_FALSE(enabled(printerTencentCloud.selfTest));

    // The running timer, fired early: it unlocks the page wherever the operator is.
    showPage(boxSelfHosted.index);
    // The real timer is removed first, so it cannot fire a second time later in the test. The
    // assertion also proves that the hold was still running. SendMessageW returns after the dialog
    // has handled the message, so the five seconds need not be waited out.
    ASSERT_TRUE(stopHoldTimer());
    ::SendMessageW(window(), WM_TIMER, holdTimer, 0);
    showPage(printerTencentCloud.index);
    EXPECT_TRUE(enabled(printerTencentCloud.write));
    EXPECT_TRUE(enabled(printerTencentCloud.selfTest));
    // Coming back shows the description of page 2, not the old text about the write.
    EXPECT_EQ(status(), OperatorTexts::pageDescriptions[2].english);
}

TEST_F(OutcomeTest, NoOutcomeLeavesTheDeviceOpenForTheNextAction) {
    struct Outcome {
        const char* name;
        std::wstring_view device; // empty: none present
        int button;
        std::wstring_view status;
    };
    // The refused row leaves the self-hosted page empty, so its first check, the client ID, stops
    // it before the device matters. The other rows use the Alibaba Cloud page filled below.
    const Outcome outcomes[] = {
        {"written", capturedPrinterB, printerAlibabaCloud.write, OperatorTexts::writeCompleted.english},
        {"refused", capturedPrinterB, printerSelfHosted.write, OperatorTexts::clientIdMissing.english},
        {"no device", L"", printerAlibabaCloud.write, OperatorTexts::openFailed.english},
        {"stalled", stalledPrinter, printerAlibabaCloud.write, OperatorTexts::writeFailed.english},
        {"self-test written", capturedPrinterB, printerAlibabaCloud.selfTest,
         OperatorTexts::selfTestSent.english},
        {"self-test stalled", stalledPrinter, printerAlibabaCloud.selfTest,
         OperatorTexts::selfTestFailed.english},
    };
    fillAlibabaCloud(printerAlibabaCloud);
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        {
            // Holds one printer or none, as the row demands. It is destroyed at the end of this
            // block, so the device of the outcome is gone before the next one is added.
            std::vector<std::unique_ptr<ScopedVirtualPrinter>> present;
            if (!outcome.device.empty()) {
                present.push_back(std::make_unique<ScopedVirtualPrinter>(outcome.device));
                ASSERT_TRUE(present.back()->added());
            }
            showPage(outcome.button == printerSelfHosted.write ? printerSelfHosted.index
                                                               : printerAlibabaCloud.index);
            click(outcome.button);
            EXPECT_EQ(status(), outcome.status);
            EXPECT_FALSE(dialog->usbLink.opened());
        }

        // Right afterwards another device is found and written.
        ScopedVirtualPrinter next(capturedPrinterA);
        // The rows use printer B, the stalled device or none, and this is printer A. A link still
        // bound to the earlier device would not deliver the command here.
        ASSERT_TRUE(next.added());
        showPage(printerAlibabaCloud.index);
        const DeviceCapture capture(capturedPrinterA);
        click(printerAlibabaCloud.selfTest);
        expectReceived(capture, selfTestCommand());
        EXPECT_EQ(status(), OperatorTexts::selfTestSent.english);
    }
}

} // namespace
