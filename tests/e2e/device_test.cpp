// What the running program sends to a virtual printer, and what it tells the operator when it cannot.

#include "tests/e2e/pelimor_test.h"
#include "tests/windows/capture_expectations.h"
#include "tests/portable/expected_bytes.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

using namespace OperatorControls;

using DeviceTest = PelimorTest;

// One program instance writes from two pages to the same virtual printer, so this also covers a
// page switch between two writes. The texts are picked to change on the way: outer spaces,
// non-ASCII characters, quotes and a backslash.
TEST_F(DeviceTest, WritesFromAPrinterPageAndACloudBoxPageReachThePrinterByteForByte) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());

    ASSERT_TRUE(app->showPage(printerAlibabaCloud.index));
    // The spaces around the key must not arrive: the expected text holds "Key":"a1B2c3d4".
    app->type(printerAlibabaCloud.productKey, L" a1B2c3d4 ");
    // Three Chinese characters and "-7". In UTF-8 each of the three takes three bytes, the nine
    // from E6 to BA in the expected data.
    app->type(printerAlibabaCloud.deviceName, L"\u6253\u5370\u673A-7");
    // The secret is s"e\c. Inside the JSON the quote and the backslash each need a backslash
    // before them, so it arrives as s\"e\\c.
    app->type(printerAlibabaCloud.deviceSecret, L"s\"e\\c");
    app->type(printerAlibabaCloud.url, L"iot-as-mqtt.cn-shanghai.aliyuncs.com");
    // Typed as text, but expected in the JSON as a number without quotes.
    app->type(printerAlibabaCloud.port, L"8883");
    // The short topic names gain a prefix on this page: get arrives as user/get and update as
    // user/update.
    app->type(printerAlibabaCloud.subTopic, L"get");
    app->type(printerAlibabaCloud.pubTopic, L"update");
    const DeviceCapture printerCapture(capturedPrinterA);
    app->click(printerAlibabaCloud.write);
    // The name is spelled as hex bytes, which splits the raw strings around it and keeps the
    // comparison independent of the encoding of this source.
    expectReceived(
        printerCapture,
        bytes({hex("1B 1C 1D 08 04"), R"({"Key":"a1B2c3d4","SN":")", hex("E6 89 93 E5 8D B0 E6 9C BA"),
               R"(-7","Pass":"s\"e\\c","Url":"iot-as-mqtt.cn-shanghai.aliyuncs.com","Port":8883,)"
               R"("SUB":"user/get","PUB":"user/update","Type":1})",
               hex("0D 0A 1D 1E 1F"), hex("1B 1C 1D 01 01 0B E6 89 93 E5 8D B0 E6 9C BA"), "-7",
               hex("1D 1E 1F 1B 1C 1D FE ED 1D 1E 1F")}));
    EXPECT_EQ(app->text(statusLine), OperatorTexts::writeCompleted.english);

    ASSERT_TRUE(app->showPage(boxSelfHosted.index));
    app->type(boxSelfHosted.clientId, L"  box-0042 ");
    app->type(boxSelfHosted.domain, L"broker.example.org");
    app->type(boxSelfHosted.port, L"8883");
    app->type(boxSelfHosted.username, L"factory");
    app->type(boxSelfHosted.password, L"p\"w");
    // Unlike the topics of the printer page above, these arrive as typed, with no prefix.
    app->type(boxSelfHosted.subTopic, L"box/0042/in");
    app->type(boxSelfHosted.pubTopic, L"box/0042/out");
    ::SendMessageW(app->control(boxSelfHosted.tls), CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends the parent no selection notification, so index 1 has to be read from the
    // drop-down itself to arrive as "tls":1. A new capture is made because the expected bytes
    // below hold the box write alone.
    const DeviceCapture boxCapture(capturedPrinterA);
    app->click(boxSelfHosted.write);
    expectReceived(
        boxCapture,
        bytes({hex("53 57 F1 98 00 00 00"),
               R"({"Key":"factory","SN":"box-0042","Pass":"p\"w","Url":"broker.example.org","Port":8883,)"
               R"("SUB":"box/0042/in","PUB":"box/0042/out","Type":2,"tls":1,"sen":0})",
               hex("53 57 F0 08 00 00 00"), "box-0042"}));
    EXPECT_EQ(app->text(statusLine), OperatorTexts::writeCompleted.english);
}

TEST_F(DeviceTest, RefusedInputAndAMissingDeviceAreReportedInEitherLanguage) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    // Made before the first refused click, so that the check for silence covers both refusals.
    const DeviceCapture capture(capturedPrinterA);

    ASSERT_TRUE(app->showPage(printerSelfHosted.index));
    app->click(printerSelfHosted.write);
    EXPECT_EQ(app->text(statusLine), OperatorTexts::clientIdMissing.english);
    // Client ID and domain are filled in so that the check gets as far as the port, where "abc" is
    // reported with the same text as a missing one.
    app->type(printerSelfHosted.clientId, L"c1");
    app->type(printerSelfHosted.domain, L"d");
    app->type(printerSelfHosted.port, L"abc");
    app->chooseLanguage(1);
    app->click(printerSelfHosted.write);
    EXPECT_EQ(app->text(statusLine), OperatorTexts::portMissing.chinese);
    EXPECT_TRUE(app->enabled(printerSelfHosted.write));
    expectNothingReceived(capture);

    // The printer disappears while the program is running, so the next attempts fail at opening
    // it.
    ASSERT_TRUE(removeVirtualPrinter(capturedPrinterA));
    ASSERT_TRUE(app->showPage(printerAlibabaCloud.index));
    // Nothing has been typed on this page yet, and the self-test still gets as far as opening the
    // device.
    app->click(printerAlibabaCloud.selfTest);
    EXPECT_EQ(app->text(statusLine), OperatorTexts::openFailed.chinese);
    app->chooseLanguage(0);
    // A write checks its fields before it opens the device. Without these three the status line
    // would name a missing field instead of the failed opening.
    app->type(printerAlibabaCloud.productKey, L"pk");
    app->type(printerAlibabaCloud.deviceName, L"dn");
    app->type(printerAlibabaCloud.deviceSecret, L"ds");
    app->click(printerAlibabaCloud.write);
    EXPECT_EQ(app->text(statusLine), OperatorTexts::openFailed.english);
    EXPECT_TRUE(app->enabled(printerAlibabaCloud.write));
    EXPECT_TRUE(app->enabled(printerAlibabaCloud.selfTest));
}

TEST_F(DeviceTest, AStalledDeviceFailsAfterTheWriteTimeAndTheWindowAnswersAtOnce) {
    ScopedVirtualPrinter printer(stalledPrinter);
    ASSERT_TRUE(printer.added());
    ASSERT_TRUE(app->showPage(boxAlibabaCloud.index));
    app->type(boxAlibabaCloud.productKey, L"pk");
    app->type(boxAlibabaCloud.deviceName, L"dn");
    app->type(boxAlibabaCloud.deviceSecret, L"ds");

    const auto begin = std::chrono::steady_clock::now();
    // The click returns after the write has been handled, so the time around it measures how long
    // the stalled write held the window.
    app->click(boxAlibabaCloud.write);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(app->answers(500ms));
    // The lower bound sits just under the 800 ms write time and fails if the write gives up early.
    // The upper one leaves room for a slow machine.
    EXPECT_GE(elapsed, 750ms);
    EXPECT_LT(elapsed, 3000ms);
    EXPECT_EQ(app->text(statusLine), OperatorTexts::writeFailed.english);
    EXPECT_TRUE(app->enabled(boxAlibabaCloud.write));
    EXPECT_TRUE(app->enabled(boxAlibabaCloud.selfTest));

    // A self-test after the failed write must reach the device again and report its own text, not
    // leave the one from the write.
    app->click(boxAlibabaCloud.selfTest);
    EXPECT_TRUE(app->answers(500ms));
    EXPECT_EQ(app->text(statusLine), OperatorTexts::selfTestFailed.english);
}

// The window does not answer while a write waits for the device; a click made meanwhile waits in the input
// queue. It must not start a second write once the buttons are enabled again: a second write on the stalled
// device would disable them again for its 800 ms.
TEST_F(DeviceTest, AClickMadeWhileAWriteBlocksTheWindowStartsNoSecondWrite) {
    ScopedVirtualPrinter printer(stalledPrinter);
    ASSERT_TRUE(printer.added());
    ASSERT_TRUE(app->showPage(printerAlibabaCloud.index));
    app->type(printerAlibabaCloud.productKey, L"pk");
    app->type(printerAlibabaCloud.deviceName, L"dn");
    app->type(printerAlibabaCloud.deviceSecret, L"ds");
    const RECT button = app->placeOf(printerAlibabaCloud.write);
    const POINT middle{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    // A write is recognised from outside by its disabled button.
    const auto writing = [this] { return !app->enabled(printerAlibabaCloud.write); };

    // On a busy machine the second click may come too late; the case is tried until it came in time.
    bool clickedDuringAWrite = false;
    for (int attempt = 0; attempt < 3 && !clickedDuringAWrite; ++attempt) {
        app->clickAt(middle);
        // Waiting for the disabled button places the second click after the start of the first
        // write.
        ASSERT_TRUE(eventually(writing, 2s)) << "the first click did not start a write";
        app->clickAtOnceAt(middle);
        clickedDuringAWrite = writing();
        ASSERT_TRUE(eventually([&] { return !writing(); }, 5s));
        EXPECT_TRUE(app->answers(2000ms));
        // The window has handled whatever was queued: no write starts any more.
        const auto quietUntil = std::chrono::steady_clock::now() + 1500ms;
        // Watching for 1500 ms in steps of 10 ms is enough to see a second write, which would keep
        // the button disabled for about 800 ms.
        while (std::chrono::steady_clock::now() < quietUntil) {
            ASSERT_FALSE(writing()) << "a second write started from a click made during the first";
            ::Sleep(10);
        }
    }
    // Without this check the test could pass although no attempt had placed a click during a
    // write.
    EXPECT_TRUE(clickedDuringAWrite) << "no click could be made while a write blocked the window";
    EXPECT_EQ(app->text(statusLine), OperatorTexts::writeFailed.english);
}

} // namespace
