// The configuration writes of the five pages, from what the operator types to the bytes the device gets.

#include "tests/portable/expected_bytes.h"
#include "tests/windows/main_dialog_fixture.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace OperatorControls;
using OperatorTexts::Outcome;

// A text for one control, exactly as the operator types it, spaces and all; trimming is left to
// the dialog.
struct Entry {
    int id;
    std::wstring text;
};

// The index counts from 0, so for the TLS and clean session choices 1 picks the entry that is sent
// as 1.
struct Choice {
    int id;
    int index;
};

// A printer takes the JSON in command 08 04 ended by CR LF, then the identity in command 01 01 with its
// length byte, followed by the data-less command FE ED in the same write.
ByteBuffer printerFrames(const ByteBuffer& json, std::string_view snLength, const ByteBuffer& sn) {
    // The JSON has no length byte here; CR LF marks its end. The length of the identity is passed
    // as hex text instead of being computed from sn, so each test states the byte it expects: "0A"
    // for the ten bytes of printer-01.
    return bytes({hex("1B 1C 1D 08 04"), BytePiece(json), hex("0D 0A 1D 1E 1F"), hex("1B 1C 1D 01 01"),
                  hex(snLength), BytePiece(sn), hex("1D 1E 1F 1B 1C 1D FE ED 1D 1E 1F")});
}

// A cloud box takes "SW" F1 with the JSON's length byte, then "SW" F0 with the identity's.
ByteBuffer boxFrames(const ByteBuffer& json, std::string_view jsonLength, const ByteBuffer& sn,
                     std::string_view snLength) {
    // Unlike the printer's frames these have no closing bytes, no CR LF and no trailing FE ED
    // command, so the two length bytes alone tell where the JSON and the identity end. Both are
    // passed by hand as hex text and have to be recounted when a test changes its texts.
    return bytes({hex("53 57 F1"), hex(jsonLength), hex("00 00 00"), BytePiece(json), hex("53 57 F0"),
                  hex(snLength), hex("00 00 00"), BytePiece(sn)});
}

class WriteTest : public MainDialogTest {
protected:
    // Types just what it is given. Controls that are not listed keep their content, so a test that
    // uses a page several times must overwrite what an earlier step left there. Order matters as
    // well: when a control is listed twice, the later text stands.
    void enter(int page, const std::vector<Entry>& entries, const std::vector<Choice>& choices = {}) const {
        showPage(page);
        for (const Entry& entry : entries) {
            type(entry.id, entry.text);
        }
        for (const Choice& choice : choices) {
            pick(choice.id, choice.index);
        }
    }
};

// One write from the input to the outcome: what is entered on which page, the complete bytes
// expected at the device, and the English status text.
struct PageWrite {
    const char* name;
    int page;
    int write;
    std::vector<Entry> entries;
    std::vector<Choice> choices;
    ByteBuffer expected;
    std::wstring_view status;
};

TEST_F(WriteTest, EachPageSendsItsPayloadInItsFrames) {
    // Lengths count UTF-8 bytes, not characters: the three Chinese characters of the last
    // DeviceName take nine bytes, hence "09", and two Chinese characters followed by 01 make "08".
    // The box JSON lengths are "75" for 117 bytes and "62" for 98. On the Alibaba Cloud pages the
    // topic typed as get goes out as user/get, and an empty one as user/. Quotes and backslashes
    // in a secret or password reach the device with a backslash before them.
    const PageWrite writes[] = {
        {"printer Alibaba Cloud: trimmed key, escaped secret, port with spaces",
         printerAlibabaCloud.index,
         printerAlibabaCloud.write,
         {{printerAlibabaCloud.productKey, L"  a1B2c3d4 "},
          {printerAlibabaCloud.deviceName, L"printer-01"},
          {printerAlibabaCloud.deviceSecret, L"se\"cr\\et"},
          {printerAlibabaCloud.url, L"a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com"},
          {printerAlibabaCloud.port, L" 8883 "},
          {printerAlibabaCloud.subTopic, L"get"},
          {printerAlibabaCloud.pubTopic, L"update"}},
         {},
         printerFrames(bytes({R"({"Key":"a1B2c3d4","SN":"printer-01","Pass":"se\"cr\\et",)"
                              R"("Url":"a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com","Port":8883,)"
                              R"("SUB":"user/get","PUB":"user/update","Type":1})"}),
                       "0A", bytes({"printer-01"})),
         OperatorTexts::writeCompleted.english},
        {"printer self-hosted: Chinese client ID, port 12ab, TLS on, keep offline messages",
         printerSelfHosted.index,
         printerSelfHosted.write,
         {{printerSelfHosted.clientId, L"  \u8BBE\u590701  "},
          {printerSelfHosted.domain, L"mqtt.example.com"},
          {printerSelfHosted.port, L"12ab"},
          {printerSelfHosted.username, L"operator"},
          {printerSelfHosted.password, L"pa\"ss\\1"},
          {printerSelfHosted.subTopic, L"factory/in"},
          {printerSelfHosted.pubTopic, L""}},
         {{printerSelfHosted.tls, 1}, {printerSelfHosted.cleanSession, 1}},
         printerFrames(bytes({R"({"Key":"operator","SN":")", hex("E8 AE BE E5 A4 87"),
                              R"(01","Pass":"pa\"ss\\1","Url":"mqtt.example.com","Port":12,)"
                              R"("SUB":"factory/in","PUB":"","Type":2,"tls":1,"sen":1})"}),
                       "08", bytes({hex("E8 AE BE E5 A4 87"), "01"})),
         OperatorTexts::writeCompleted.english},
        {"printer Tencent Cloud: URL of one space, default port",
         printerTencentCloud.index,
         printerTencentCloud.write,
         {{printerTencentCloud.productKey, L"ABCDEF1234"},
          {printerTencentCloud.deviceName, L"dev_2"},
          {printerTencentCloud.deviceSecret, L"c2VjcmV0"},
          {printerTencentCloud.subTopic, L"ABCDEF1234/dev_2/control"},
          {printerTencentCloud.pubTopic, L"ABCDEF1234/dev_2/event"}},
         {},
         printerFrames(
             bytes({R"({"Key":"ABCDEF1234","SN":"dev_2","Pass":"c2VjcmV0","Url":" ","Port":1883,)"
                    R"("SUB":"ABCDEF1234/dev_2/control","PUB":"ABCDEF1234/dev_2/event","Type":3})"}),
             "05", bytes({"dev_2"})),
         OperatorTexts::tencentCloudApplying.english},
        {"box self-hosted: defaults of port, TLS and clean session",
         boxSelfHosted.index,
         boxSelfHosted.write,
         {{boxSelfHosted.clientId, L"box-01"},
          {boxSelfHosted.domain, L"10.0.0.5"},
          {boxSelfHosted.username, L"u"},
          {boxSelfHosted.password, L"p"},
          {boxSelfHosted.subTopic, L"s/in"},
          {boxSelfHosted.pubTopic, L"s/out"}},
         {},
         boxFrames(bytes({R"({"Key":"u","SN":"box-01","Pass":"p","Url":"10.0.0.5","Port":1883,)"
                          R"("SUB":"s/in","PUB":"s/out","Type":2,"tls":0,"sen":0})"}),
                   "75", bytes({"box-01"}), "06"),
         OperatorTexts::writeCompleted.english},
        {"box Alibaba Cloud: Chinese DeviceName, empty URL and topics",
         boxAlibabaCloud.index,
         boxAlibabaCloud.write,
         {{boxAlibabaCloud.productKey, L"pk"},
          {boxAlibabaCloud.deviceName, L"\u6253\u5370\u673A"},
          {boxAlibabaCloud.deviceSecret, L"x"}},
         {},
         boxFrames(bytes({R"({"Key":"pk","SN":")", hex("E6 89 93 E5 8D B0 E6 9C BA"),
                          R"(","Pass":"x","Url":"","Port":1883,"SUB":"user/","PUB":"user/","Type":1})"}),
                   "62", bytes({hex("E6 89 93 E5 8D B0 E6 9C BA")}), "09"),
         OperatorTexts::writeCompleted.english},
    };

    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    // The Tencent Cloud page occurs once in the list. Its write leaves the buttons of that page
    // locked for a while, so a second row for it would have to end the hold before clicking.
    for (const PageWrite& write : writes) {
        SCOPED_TRACE(write.name);
        enter(write.page, write.entries, write.choices);
        // Begun after the entries and before the click, so it belongs to this write alone.
        const DeviceCapture capture(capturedPrinterA);
        click(write.write);
        expectReceived(capture, write.expected);
        expectStatus(write.status, OperatorTexts::success);
        EXPECT_FALSE(dialog->usbLink.opened());
    }
}

TEST_F(WriteTest, TheSameFieldsGoOutInPrinterFramingOnPrinterPagesAndBoxFramingOnBoxPages) {
    const std::vector<Entry> alibabaOnPrinter = {{printerAlibabaCloud.productKey, L"pk"},
                                                 {printerAlibabaCloud.deviceName, L"dn"},
                                                 {printerAlibabaCloud.deviceSecret, L"ds"}};
    const std::vector<Entry> alibabaOnBox = {{boxAlibabaCloud.productKey, L"pk"},
                                             {boxAlibabaCloud.deviceName, L"dn"},
                                             {boxAlibabaCloud.deviceSecret, L"ds"}};
    // Both Alibaba Cloud rows below use this one JSON, and both self-hosted rows share the other.
    // The payload is therefore the same on printer and box, and the frames are all that may
    // differ. It is 92 bytes long, the "5C" in the box frame of page 4.
    const ByteBuffer alibabaJson = bytes(
        {R"({"Key":"pk","SN":"dn","Pass":"ds","Url":"","Port":1883,"SUB":"user/","PUB":"user/","Type":1})"});

    // Leaves out the port, the publish topic and both choices, so the JSON below shows their
    // start-up values: port 1883, an empty PUB, and 0 for tls and sen.
    const auto selfHosted = [](const SelfHostedPage& ids) {
        return std::vector<Entry>{{ids.clientId, L"c1"},
                                  {ids.domain, L"d"},
                                  {ids.username, L"u"},
                                  {ids.password, L"p"},
                                  {ids.subTopic, L"s"}};
    };
    // These are 98 bytes, the "62" in the box frame of page 3.
    const ByteBuffer selfHostedJson = bytes({R"({"Key":"u","SN":"c1","Pass":"p","Url":"d","Port":1883,)"
                                             R"("SUB":"s","PUB":"","Type":2,"tls":0,"sen":0})"});

    const PageWrite writes[] = {
        {"page 0",
         printerAlibabaCloud.index,
         printerAlibabaCloud.write,
         alibabaOnPrinter,
         {},
         printerFrames(alibabaJson, "02", bytes({"dn"})),
         OperatorTexts::writeCompleted.english},
        {"page 4",
         boxAlibabaCloud.index,
         boxAlibabaCloud.write,
         alibabaOnBox,
         {},
         boxFrames(alibabaJson, "5C", bytes({"dn"}), "02"),
         OperatorTexts::writeCompleted.english},
        {"page 1",
         printerSelfHosted.index,
         printerSelfHosted.write,
         selfHosted(printerSelfHosted),
         {},
         printerFrames(selfHostedJson, "02", bytes({"c1"})),
         OperatorTexts::writeCompleted.english},
        {"page 3",
         boxSelfHosted.index,
         boxSelfHosted.write,
         selfHosted(boxSelfHosted),
         {},
         boxFrames(selfHostedJson, "62", bytes({"c1"}), "02"),
         OperatorTexts::writeCompleted.english},
    };

    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    for (const PageWrite& write : writes) {
        SCOPED_TRACE(write.name);
        enter(write.page, write.entries);
        const DeviceCapture capture(capturedPrinterA);
        click(write.write);
        expectReceived(capture, write.expected);
        expectStatus(write.status, OperatorTexts::success);
    }
}

TEST_F(WriteTest, ThePayloadMayFillTheDeviceStorageButNotOverflowIt) {
    // 92 bytes of JSON around the subscribe topic; a printer keeps 17 bytes of its 250 in reserve, a cloud
    // box 10, so the longest JSON is 232 bytes on page 0 and 239 bytes on page 4.
    const auto alibabaJson = [](const BytePiece& topic) {
        // The topic is inserted as it stands, without escaping, so callers must pass text that
        // JSON leaves unchanged, as the x's and the Chinese character here are.
        return bytes({R"({"Key":"pk","SN":"dn","Pass":"ds","Url":"","Port":1883,"SUB":"user/)", topic,
                      R"(","PUB":"user/","Type":1})"});
    };
    // 92 bytes around the topic plus 140 make 232, one below 250 - 17 = 233, the first size that
    // is refused.
    const std::string printerTopic(140, 'x');
    const ByteBuffer printerJson = alibabaJson(printerTopic);
    // The Chinese character counts three bytes.
    const ByteBuffer boxJson = alibabaJson(bytes({std::string(144, 'x'), hex("E4 B8 AD")}));
    // Guards the arithmetic of this test: if the text around the topic changed length, the cases
    // would no longer sit on the limit, and the test stops here instead of passing beside it.
    ASSERT_EQ(printerJson.size(), 232U);
    ASSERT_EQ(boxJson.size(), 239U);

    struct Boundary {
        const char* name;
        AlibabaCloudPage page;
        std::wstring topic;
        ByteBuffer expected; // empty: refused
    };
    // Each page gets its longest accepted payload and one a single byte longer. On page 4 the
    // accepted topic has 144 + 3 bytes, giving 239, sent as "EF"; with 145 + 3 it comes to 240 and
    // is refused. Counted in characters that last payload would be just 238 long and would slip
    // through, so the Chinese character shows that bytes are counted.
    const Boundary boundaries[] = {
        {"page 0, 232 bytes", printerAlibabaCloud, std::wstring(140, L'x'),
         printerFrames(printerJson, "02", bytes({"dn"}))},
        {"page 0, 233 bytes", printerAlibabaCloud, std::wstring(141, L'x'), {}},
        {"page 4, 239 bytes", boxAlibabaCloud, std::wstring(144, L'x') + L"\u4E2D",
         boxFrames(boxJson, "EF", bytes({"dn"}), "02")},
        {"page 4, 240 bytes", boxAlibabaCloud, std::wstring(145, L'x') + L"\u4E2D", {}},
    };

    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    for (const Boundary& boundary : boundaries) {
        SCOPED_TRACE(boundary.name);
        const AlibabaCloudPage& ids = boundary.page;
        // Enters the same four fields for every case, so the topic of the case before is replaced
        // and the JSON length depends on this topic alone.
        enter(ids.index, {{ids.productKey, L"pk"},
                          {ids.deviceName, L"dn"},
                          {ids.deviceSecret, L"ds"},
                          {ids.subTopic, boundary.topic}});
        const DeviceCapture capture(capturedPrinterA);
        click(ids.write);
        // After a refusal the device must have received nothing at all, not even a first frame.
        if (boundary.expected.empty()) {
            expectNothingReceived(capture);
            expectStatus(OperatorTexts::capacityExceeded.english, OperatorTexts::error);
        } else {
            expectReceived(capture, boundary.expected);
            expectStatus(OperatorTexts::writeCompleted.english, OperatorTexts::success);
        }
        EXPECT_TRUE(enabled(ids.write));
        EXPECT_TRUE(enabled(ids.selfTest));
    }
}

TEST_F(WriteTest, ThePortTextBecomesTheNumberItBeginsWith) {
    struct Port {
        std::wstring text;
        const char* sent;
    };
    // Leading spaces are skipped, a sign is accepted, and reading stops at the first character
    // that is no digit, so 12ab gives 12. Without any digit the result is 0. A number too large
    // for a 32-bit int is held at its maximum, 2147483647, instead of wrapping around.
    const Port ports[] = {
        {L" 8883 ", "8883"}, {L"12ab", "12"}, {L"abc", "0"},
        {L"", "0"},          {L"-5", "-5"},   {L"99999999999", "2147483647"},
        {L"+443", "443"},
    };

    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    for (const Port& port : ports) {
        SCOPED_TRACE(port.sent);
        // The Alibaba Cloud payload takes any port, so every parsed number reaches the device.
        enter(printerAlibabaCloud.index, {{printerAlibabaCloud.productKey, L"pk"},
                                          {printerAlibabaCloud.deviceName, L"dn"},
                                          {printerAlibabaCloud.deviceSecret, L"ds"},
                                          {printerAlibabaCloud.port, port.text}});
        // The port stands in the JSON as a bare number, without quotes, and a negative one keeps
        // its sign.
        const ByteBuffer json = bytes({R"({"Key":"pk","SN":"dn","Pass":"ds","Url":"","Port":)", port.sent,
                                       R"(,"SUB":"user/","PUB":"user/","Type":1})"});
        const DeviceCapture capture(capturedPrinterA);
        click(printerAlibabaCloud.write);
        expectReceived(capture, printerFrames(json, "02", bytes({"dn"})));
    }
}

// Fills every field of a self-hosted page with a valid value except those given.
std::vector<Entry> selfHostedEntries(const SelfHostedPage& ids, std::vector<Entry> overrides) {
    std::vector<Entry> entries = {{ids.clientId, L"c1"}, {ids.domain, L"d"},   {ids.port, L"1883"},
                                  {ids.username, L"u"},  {ids.password, L"p"}, {ids.subTopic, L"s"}};
    // The overrides go to the end, so the valid value is typed first and then replaced: with a
    // domain override of one space, the control gets d and afterwards the space. The publish topic
    // is not in the list because it may be empty.
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// The message carries both languages, so one list serves the English and the Chinese run.
struct Refusal {
    const char* name;
    int page;
    int write;
    std::vector<Entry> entries;
    Outcome message;
};

std::vector<Refusal> refusals() {
    const AlibabaCloudPage& a = printerAlibabaCloud;
    const AlibabaCloudPage& b = boxAlibabaCloud;
    const TencentCloudPage& t = printerTencentCloud;
    const SelfHostedPage& p = printerSelfHosted;
    const SelfHostedPage& s = boxSelfHosted;
    // The rows also fix which problem is named first: an entirely empty page reports the
    // ProductKey or the client ID. Text of white space alone counts as empty. On the self-hosted
    // pages abc, an empty port and 0 are all refused as a missing port, though the Alibaba Cloud
    // page sends 0. The pasted command holds the bytes that open a printer frame, so it must not
    // get into a payload; 7F counts as a control character too. The 200-character secret makes 290
    // bytes of JSON, over the 232 of page 0.
    return {
        {"page 0, every field empty", a.index, a.write, {}, OperatorTexts::productKeyMissing},
        {"page 0, spaces only",
         a.index,
         a.write,
         {{a.productKey, L"   "}, {a.deviceName, L"dn"}},
         OperatorTexts::productKeyMissing},
        {"page 4, no DeviceName",
         b.index,
         b.write,
         {{b.productKey, L"pk"}},
         OperatorTexts::deviceNameMissing},
        {"page 2, no DeviceSecret",
         t.index,
         t.write,
         {{t.productKey, L"pk"}, {t.deviceName, L"dn"}},
         OperatorTexts::deviceSecretMissing},
        {"page 1, every field empty", p.index, p.write, {}, OperatorTexts::clientIdMissing},
        {"page 1, 31 characters", p.index, p.write,
         selfHostedEntries(p, {{p.clientId, std::wstring(31, L'c')}}), OperatorTexts::clientIdTooLong},
        {"page 3, no domain", s.index, s.write, selfHostedEntries(s, {{s.domain, L" "}}),
         OperatorTexts::domainMissing},
        {"page 1, port abc", p.index, p.write, selfHostedEntries(p, {{p.port, L"abc"}}),
         OperatorTexts::portMissing},
        {"page 3, port abc", s.index, s.write, selfHostedEntries(s, {{s.port, L"abc"}}),
         OperatorTexts::portMissing},
        {"page 3, port empty", s.index, s.write, selfHostedEntries(s, {{s.port, L""}}),
         OperatorTexts::portMissing},
        {"page 3, port 0", s.index, s.write, selfHostedEntries(s, {{s.port, L"0"}}),
         OperatorTexts::portMissing},
        {"page 1, no username", p.index, p.write, selfHostedEntries(p, {{p.username, L""}}),
         OperatorTexts::usernameMissing},
        {"page 3, no password", s.index, s.write, selfHostedEntries(s, {{s.password, L""}}),
         OperatorTexts::passwordMissing},
        {"page 1, no subscribe topic", p.index, p.write, selfHostedEntries(p, {{p.subTopic, L"\t"}}),
         OperatorTexts::subTopicMissing},
        {"page 0, a printer command pasted into the DeviceName",
         a.index,
         a.write,
         {{a.productKey, L"pk"}, {a.deviceName, L"dn\x1B\x1C\x1D\x08\x04{}"}, {a.deviceSecret, L"ds"}},
         OperatorTexts::deviceNameHasControl},
        {"page 3, a control character in the ClientID", s.index, s.write,
         selfHostedEntries(s, {{s.clientId, L"box\x7F"}}), OperatorTexts::clientIdHasControl},
        {"page 0, too long",
         a.index,
         a.write,
         {{a.productKey, L"pk"}, {a.deviceName, L"dn"}, {a.deviceSecret, std::wstring(200, L's')}},
         OperatorTexts::capacityExceeded},
    };
}

// Every edit of the page at its text after start-up, so that a case sees only its own entries.
std::vector<Entry> startTexts(int page) {
    // Covers the edits but not the choices, which is enough because no refusal case changes a
    // choice.
    const auto alibaba = [](const AlibabaCloudPage& ids) {
        return std::vector<Entry>{{ids.productKey, L""}, {ids.deviceName, L""}, {ids.deviceSecret, L""},
                                  {ids.url, L""},        {ids.port, L"1883"},   {ids.subTopic, L""},
                                  {ids.pubTopic, L""}};
    };
    const auto selfHosted = [](const SelfHostedPage& ids) {
        return std::vector<Entry>{{ids.clientId, L""}, {ids.domain, L""},   {ids.port, L"1883"},
                                  {ids.username, L""}, {ids.password, L""}, {ids.subTopic, L""},
                                  {ids.pubTopic, L""}};
    };
    // Pages are plain indices here; page 4 is handled by the default branch, which would also take
    // any other number.
    switch (page) {
    case 0:
        return alibaba(printerAlibabaCloud);
    case 1:
        return selfHosted(printerSelfHosted);
    case 2: {
        const TencentCloudPage& t = printerTencentCloud;
        return {{t.productKey, L""}, {t.deviceName, L""}, {t.deviceSecret, L""},
                {t.port, L"1883"},   {t.subTopic, L""},   {t.pubTopic, L""}};
    }
    case 3:
        return selfHosted(boxSelfHosted);
    default:
        return alibaba(boxAlibabaCloud);
    }
}

TEST_F(WriteTest, RefusedInputIsReportedInTheChosenLanguageAndNeverReachesTheDevice) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    // One capture spans both languages and all cases, since not a single byte may arrive in the
    // whole test. It is evaluated at the very end.
    const DeviceCapture capture(capturedPrinterA);

    for (const int language : {0, 1}) {
        // A fresh dialog for each language also starts with an empty device path, which the check
        // after each click relies on.
        reopenDialog();
        chooseLanguage(language);
        for (const Refusal& refusal : refusals()) {
            SCOPED_TRACE(std::string(refusal.name) + (language == 0 ? ", English" : ", Chinese"));
            // The first call clears what the previous case typed, the second enters this case.
            // Without the first, a row that lists just a ProductKey would still find the
            // DeviceName of an earlier row and be refused for another reason.
            enter(refusal.page, startTexts(refusal.page));
            enter(refusal.page, refusal.entries);
            click(refusal.write);
            expectStatus(language == 0 ? refusal.message.english : refusal.message.chinese,
                         OperatorTexts::error);
            // The device was not even looked for.
            EXPECT_TRUE(dialog->usbLink.path().empty());
            EXPECT_TRUE(enabled(refusal.write));
        }
    }
    expectNothingReceived(capture);
}

TEST_F(WriteTest, WithoutADeviceTheOperatorIsToldToCheckItAndMayTryAgain) {
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "English" : "Chinese");
        reopenDialog();
        chooseLanguage(language);
        // Complete, valid entries, so that no check of the fields can refuse the write before the
        // device is looked for. No virtual printer exists in this test, and opening has to fail.
        enter(boxAlibabaCloud.index, {{boxAlibabaCloud.productKey, L"pk"},
                                      {boxAlibabaCloud.deviceName, L"dn"},
                                      {boxAlibabaCloud.deviceSecret, L"ds"}});
        click(boxAlibabaCloud.write);
        expectStatus(language == 0 ? OperatorTexts::openFailed.english : OperatorTexts::openFailed.chinese,
                     OperatorTexts::error);
        // Trying again needs both the buttons enabled and the link closed after the failed
        // attempt.
        EXPECT_TRUE(enabled(boxAlibabaCloud.write));
        EXPECT_TRUE(enabled(boxAlibabaCloud.selfTest));
        EXPECT_FALSE(dialog->usbLink.opened());
    }
}

} // namespace
