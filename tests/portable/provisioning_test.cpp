/*
 * Tests a write from the entered values to the status line. PageValues holds the texts and choices
 * of one page, prepareWrite turns them into a payload and a framing, writePage delivers that over
 * a link, and outcomeText and outcomeColor present the resulting ActionResult. ScriptedLink takes
 * the device's place and records calls and frames, so the delivery tests can check the order of
 * open, write and close as well as the result. The self-test command goes through the same link
 * and the same kinds of outcome.
 */
#include "workflow/provisioning.h"

#include "device/frames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Walks through every page and field by index, so a new page or field is covered without a change
// here. Port is the one text expected to start filled in; a new field with its own starting text
// needs an exception like it.
TEST(PageValues, StartAtWhatTheDialogShowsAfterStartUp) {
    for (int index = 0; index < pageCount; ++index) {
        const auto page = static_cast<PageKind>(index);
        SCOPED_TRACE(index);
        const PageValues values(page);
        EXPECT_EQ(values.page(), page);
        for (const FieldSpec& field : pageSpec(page).fields) {
            if (field.isChoice()) {
                EXPECT_EQ(values.choice(field.key), 0);
                // Asking a drop-down for its text gives an empty string and not the label of the
                // chosen item.
                EXPECT_EQ(values.text(field.key), u"");
            } else {
                EXPECT_EQ(values.text(field.key), field.key == u"port" ? u"1883" : u"");
            }
        }
    }
}

TEST(PageValues, AFieldIsReachedOnlyByItsOwnKeyAndKind) {
    PageValues values(PageKind::PrinterSelfHosted);
    EXPECT_TRUE(values.setText(u"clientId", u"c1"));
    EXPECT_TRUE(values.setChoice(u"tls", 1));
    EXPECT_EQ(values.text(u"clientId"), u"c1");
    EXPECT_EQ(values.choice(u"tls"), 1);

    // Keys are case-sensitive, a text is not a choice and the other way round, and other pages' keys
    // are unknown here.
    EXPECT_FALSE(values.setText(u"clientID", u"x"));
    EXPECT_FALSE(values.setText(u"tls", u"1"));
    EXPECT_FALSE(values.setChoice(u"port", 1));
    EXPECT_FALSE(values.setText(u"productKey", u"pk"));
    // The refused calls must leave no trace: reading an unknown key, or a known one as the wrong
    // kind, gives an empty text or 0, and the value set earlier under the right key is still
    // there. As 0 is also a valid choice, the result of setChoice is what tells the two apart.
    EXPECT_EQ(values.text(u"clientID"), u"");
    EXPECT_EQ(values.text(u"tls"), u"");
    EXPECT_EQ(values.choice(u"port"), 0);
    EXPECT_EQ(values.text(u"clientId"), u"c1");
}

// An item is matched by its whole text, ignoring case and surrounding spaces. "Keep" is only the
// start of a label, "Enable TLS" belongs to another field and "1.0" is not a plain index, so each
// gives nullopt, as do the numbers outside 0 and 1.
TEST(OptionIndex, TakesTheNumberOrEitherTextOfAnItem) {
    const FieldSpec* cleanSession = findField(PageKind::BoxSelfHosted, u"cleanSession");
    // Has to be an ASSERT, since the loop below dereferences the pointer.
    ASSERT_NE(cleanSession, nullptr);
    struct Case {
        std::u16string text;
        std::optional<std::int32_t> index;
    };
    const std::vector<Case> cases{
        {u"0", 0},
        {u"1", 1},
        {u" 1 ", 1},
        {u"Keep offline messages", 0},
        {u"clear OFFLINE messages", 1},
        {u"\u4FDD\u7559\u79BB\u7EBF\u6D88\u606F", 0},
        {u"\u6E05\u9664\u79BB\u7EBF\u6D88\u606F", 1},
        {u"2", std::nullopt},
        {u"-1", std::nullopt},
        {u"1.0", std::nullopt},
        {u"", std::nullopt},
        {u"Keep", std::nullopt},
        {u"Enable TLS", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(optionIndex(*cleanSession, c.text), c.index);
    }
    // The Tencent Cloud page has no URL field to find, which is why its JSON further down carries
    // a fixed "Url":" ".
    EXPECT_EQ(findField(PageKind::PrinterTencentCloud, u"url"), nullptr);
}

TEST(PrepareWrite, FillsThePageKindsSettingsAndFraming) {
    PageValues alibaba(PageKind::BoxAlibabaCloud);
    alibaba.setText(u"productKey", u" pk ");
    alibaba.setText(u"deviceName", u"dn");
    alibaba.setText(u"deviceSecret", u"ds");
    alibaba.setText(u"port", u" 8883x");
    const AlibabaCloudSettings settings = alibabaCloudSettings(alibaba);
    EXPECT_EQ(settings.productKey, u" pk "); // untrimmed: trimming is the builder's
    EXPECT_EQ(settings.port, 8883);
    const PreparedWrite box = prepareWrite(alibaba);
    EXPECT_TRUE(box.cloudBoxFraming);
    // Comparing with the builder called directly, with true for the box, shows that prepareWrite
    // passes on the same settings and picks the box variant.
    EXPECT_EQ(box.payload.json, buildAlibabaCloudPayload(settings, true).json);

    PageValues selfHosted(PageKind::PrinterSelfHosted);
    selfHosted.setChoice(u"tls", 1);
    // An index of -1 is stored and handed on unchanged; nothing on this path clamps it to a valid
    // item.
    selfHosted.setChoice(u"cleanSession", -1);
    const SelfHostedSettings hosted = selfHostedSettings(selfHosted);
    EXPECT_EQ(hosted.tls, 1);
    EXPECT_EQ(hosted.cleanSession, -1);
    EXPECT_EQ(hosted.port, 1883);
    EXPECT_FALSE(prepareWrite(selfHosted).cloudBoxFraming);
    // Only the drop-downs were set, so several texts are missing; the client ID's message is the
    // one reported.
    EXPECT_EQ(prepareWrite(selfHosted).payload.message, u"Please enter ClientID / SN.");

    PageValues tencent(PageKind::PrinterTencentCloud);
    tencent.setText(u"productKey", u"pk");
    tencent.setText(u"deviceName", u"dn");
    tencent.setText(u"deviceSecret", u"ds");
    // A cleared port is not replaced by the initial 1883: it is read as 0, and this page still
    // builds its payload, with "Port":0.
    tencent.setText(u"port", u"");
    const PreparedWrite printer = prepareWrite(tencent);
    EXPECT_FALSE(printer.cloudBoxFraming);
    EXPECT_EQ(printer.page, PageKind::PrinterTencentCloud);
    EXPECT_EQ(printer.payload.json,
              R"({"Key":"pk","SN":"dn","Pass":"ds","Url":" ","Port":0,"SUB":"","PUB":"","Type":3})");
}

// Stands in for a device link: records what it is asked to do, opens when told to and fails the write
// with the given number (counted from 1; 0 never).
class ScriptedLink {
public:
    bool open() {
        calls.push_back("open");
        return opens;
    }
    bool write(const ByteBuffer& frame) {
        calls.push_back("write");
        // The frame is recorded before the result is decided, so a failing write also appears in
        // frames, and the size already counts it. With failingWrite = 1 the first call compares 1
        // with 1 and returns false; 0 never matches, as the size is at least 1 here.
        frames.push_back(frame);
        return static_cast<int>(frames.size()) != failingWrite;
    }
    void close() { calls.push_back("close"); }

    bool opens = true;
    int failingWrite = 0;
    std::vector<std::string> calls;
    std::vector<ByteBuffer> frames;
};

// Checked while compiling, so a change to the concept that this class no longer meets is reported
// here and not inside the calls that use it.
static_assert(DeviceLink<ScriptedLink>);

// Fills just the three required credentials; port and the other fields keep their starting values,
// which is enough for a payload that is not refused.
PageValues validAlibabaCloud(PageKind page) {
    PageValues values(page);
    values.setText(u"productKey", u"pk");
    values.setText(u"deviceName", u"dn");
    values.setText(u"deviceSecret", u"ds");
    return values;
}

TEST(DeliverWrite, ARefusedPayloadNeverTouchesTheDevice) {
    ScriptedLink link;
    // A page as it starts has no ProductKey, so the payload is refused before the link is opened.
    // The refusal is the bare English message, without the warning sign that outcomeText adds.
    const ActionResult result = writePage(link, PageValues(PageKind::PrinterAlibabaCloud));
    EXPECT_EQ(result.outcome, ActionOutcome::Refused);
    EXPECT_EQ(result.refusal, u"Please enter ProductKey.");
    EXPECT_EQ(result.action, ActionKind::Write);
    EXPECT_TRUE(result.identity.empty());
    EXPECT_TRUE(link.calls.empty());
}

TEST(DeliverWrite, OpensSendsBothFramesAndCloses) {
    ScriptedLink link;
    const ActionResult result = writePage(link, validAlibabaCloud(PageKind::BoxAlibabaCloud));
    EXPECT_EQ(result.outcome, ActionOutcome::Done);
    EXPECT_EQ(result.page, PageKind::BoxAlibabaCloud);
    EXPECT_EQ(result.identity, "dn");
    // Both frames go out within a single opening of the device. The identity's frame is the
    // second, as the comparison with makeBoxSnFrame shows.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open", "write", "write", "close"}));
    ASSERT_EQ(link.frames.size(), 2U);
    EXPECT_EQ(link.frames[1], makeBoxSnFrame("dn"));
}

TEST(DeliverWrite, WithoutADeviceNothingIsSentOrClosed) {
    ScriptedLink link;
    link.opens = false;
    const ActionResult result = writePage(link, validAlibabaCloud(PageKind::PrinterAlibabaCloud));
    EXPECT_EQ(result.outcome, ActionOutcome::NoDevice);
    // A failed open must not be followed by close, because there is nothing to release.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open"}));
}

TEST(DeliverWrite, AFailedFirstFrameEndsTheWriteAndClosesTheDevice) {
    ScriptedLink link;
    link.failingWrite = 1;
    const ActionResult result = writePage(link, validAlibabaCloud(PageKind::PrinterAlibabaCloud));
    EXPECT_EQ(result.outcome, ActionOutcome::SendFailed);
    // The single "write" shows that the second frame is not tried after the first fails, while
    // close still follows because the device had been opened.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open", "write", "close"}));
}

TEST(SendSelfTestCommand, SendsTheEightBytesAndClosesOnEveryPathThatOpened) {
    ScriptedLink sent;
    EXPECT_EQ(sendSelfTestCommand(sent).outcome, ActionOutcome::Done);
    EXPECT_EQ(sent.frames, std::vector<ByteBuffer>{selfTestFrame()});
    // The success path has to close as well; the failing link below checks the same after a failed
    // write, and the absent one that close is left out when open fails.
    EXPECT_EQ(sent.calls.back(), "close");

    ScriptedLink failing;
    failing.failingWrite = 1;
    EXPECT_EQ(sendSelfTestCommand(failing).outcome, ActionOutcome::SendFailed);
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"open", "write", "close"}));

    ScriptedLink absent;
    absent.opens = false;
    const ActionResult result = sendSelfTestCommand(absent);
    EXPECT_EQ(result.outcome, ActionOutcome::NoDevice);
    EXPECT_EQ(result.action, ActionKind::SelfTest);
    EXPECT_EQ(absent.calls, (std::vector<std::string>{"open"}));
}

TEST(OutcomeText, IsTheStatusLineTheDialogLeavesForTheResult) {
    struct Case {
        ActionResult result;
        std::u16string english;
        std::u16string chinese;
        ColorRef color;
    };
    // The two helpers fill ActionResult in the order of its members. The page makes a difference
    // for a finished write, where Tencent Cloud has its own text; the self-test results name an
    // arbitrary page.
    const auto write = [](PageKind page, ActionOutcome outcome, std::u16string refusal = {}) {
        return ActionResult{ActionKind::Write, page, outcome, std::move(refusal), {}};
    };
    const auto selfTest = [](ActionOutcome outcome) {
        return ActionResult{ActionKind::SelfTest, PageKind::PrinterAlibabaCloud, outcome, {}, {}};
    };
    // A refusal is stored in English only, and its Chinese text is found from it: "Please enter
    // port." has to come back as 请输入端口号！. The signs follow the outcome: a check mark for success,
    // a warning sign for a refusal or a missing device, a cross for a failed transfer.
    const std::vector<Case> cases{
        {write(PageKind::PrinterSelfHosted, ActionOutcome::Refused, u"Please enter port."),
         u"⚠  Please enter port.", u"⚠  请输入端口号！", StatusError},
        {write(PageKind::BoxAlibabaCloud, ActionOutcome::NoDevice),
         u"⚠  USB open failed. Check the device is on and USB cable is connected.",
         u"⚠  USB打开失败，请确认设备已开机并连接USB数据线！", StatusError},
        {write(PageKind::BoxAlibabaCloud, ActionOutcome::Done), u"✔  Write completed successfully.",
         u"✔  写入成功！", StatusSuccess},
        {write(PageKind::PrinterTencentCloud, ActionOutcome::Done),
         u"✔  Write completed. Waiting for printer to apply Tencent Cloud settings...",
         u"✔  写入完成，等待打印机应用腾讯云配置...", StatusSuccess},
        {write(PageKind::PrinterTencentCloud, ActionOutcome::SendFailed),
         u"✖  Write failed while sending data to the device.", u"✖  写入失败，发送数据时出错。", StatusError},
        {selfTest(ActionOutcome::Done), u"✔  Self-test command sent.", u"✔  自检指令已发送。", StatusSuccess},
        {selfTest(ActionOutcome::SendFailed), u"✖  Self-test command failed.", u"✖  自检指令发送失败。",
         StatusError},
        {selfTest(ActionOutcome::NoDevice),
         u"⚠  USB open failed. Check the device is on and USB cable is connected.",
         u"⚠  USB打开失败，请确认设备已开机并连接USB数据线！", StatusError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "outcome " << static_cast<int>(c.result.outcome));
        EXPECT_EQ(outcomeText(c.result, UiLanguage::English), c.english);
        EXPECT_EQ(outcomeText(c.result, UiLanguage::Chinese), c.chinese);
        EXPECT_EQ(outcomeColor(c.result), c.color);
    }
}

} // namespace
