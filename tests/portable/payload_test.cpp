#include "config/payload.h"
#include "config/payload_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

AlibabaCloudSettings validAlibabaCloud() {
    AlibabaCloudSettings settings;
    settings.productKey = u"a1B2c3";
    settings.deviceName = u"dev01";
    settings.deviceSecret = u"s3cr3t";
    settings.url = u"iot.example.com";
    settings.port = 1883;
    settings.subTopic = u"get";
    settings.pubTopic = u"update";
    return settings;
}

SelfHostedSettings validSelfHosted() {
    SelfHostedSettings settings;
    settings.clientId = u"client-7";
    settings.domain = u"mqtt.example.com";
    settings.port = 8883;
    settings.username = u"user";
    settings.password = u"pw";
    settings.subTopic = u"in";
    settings.pubTopic = u"out";
    settings.tls = 1;
    settings.cleanSession = 0;
    return settings;
}

TencentCloudSettings validTencentCloud() {
    TencentCloudSettings settings;
    settings.productKey = u"PK";
    settings.deviceName = u"dev";
    settings.deviceSecret = u"sec";
    settings.port = 1883;
    settings.subTopic = u"PK/dev/control";
    settings.pubTopic = u"PK/dev/data";
    return settings;
}

void expectRefused(const PayloadResult& result, std::u16string_view message) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, message);
    EXPECT_TRUE(result.json.empty());
    EXPECT_TRUE(result.sn.empty());
}

void expectAccepted(const PayloadResult& result, const std::string& json, const std::string& sn) {
    EXPECT_TRUE(result.ok) << std::string(result.message.begin(), result.message.end());
    EXPECT_EQ(result.json, json);
    EXPECT_EQ(result.sn, sn);
    EXPECT_TRUE(result.message.empty());
}

// A ClientID of this many letters.
std::u16string letters(std::size_t count, char16_t letter = u'c') {
    return std::u16string(count, letter);
}

// A name that starts with a zero unit is not blank, yet converts to no bytes at all.
const std::u16string unconvertible = u"\0name"s;

// The identity reaches the device unescaped inside a command frame; a pasted name must not carry a command.
TEST(IdentityPayload, ControlCharactersInsideTheTrimmedIdentityAreRefusedOnEveryPage) {
    struct Case {
        std::u16string identity;
        bool refused;
    };
    const std::vector<Case> cases{
        {u"dev\x1B\x1C\x1D\x08\x04{\"Type\":2}", true}, // a second configuration command
        {u"dev\x01", true},
        {u"a\x1F-b", true},
        {u"a\nb", true},
        {u"a\x7F-b", true},
        {u"a\0b"s, true},
        {u"\tdev-07\r\n", false},    // white space around the name is trimmed away
        {u"dev\u0085\u009F", false}, // C1 characters are not refused
        {u"\u6253\u5370\u673A-7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity.begin(), c.identity.end()));
        AlibabaCloudSettings alibaba = validAlibabaCloud();
        alibaba.deviceName = c.identity;
        TencentCloudSettings tencent = validTencentCloud();
        tencent.deviceName = c.identity;
        SelfHostedSettings selfHosted = validSelfHosted();
        selfHosted.clientId = c.identity;
        const std::vector<std::pair<PayloadResult, std::u16string_view>> results{
            {buildAlibabaCloudPayload(alibaba, false), PayloadMessage::deviceNameHasControl},
            {buildAlibabaCloudPayload(alibaba, true), PayloadMessage::deviceNameHasControl},
            {buildTencentCloudPayload(tencent), PayloadMessage::deviceNameHasControl},
            {buildSelfHostedPayload(selfHosted), PayloadMessage::clientIdHasControl},
        };
        for (const auto& [result, message] : results) {
            if (c.refused) {
                expectRefused(result, message);
            } else {
                EXPECT_TRUE(result.ok) << std::string(result.message.begin(), result.message.end());
            }
        }
    }
}

TEST(AlibabaCloudPayload, WritesEveryMemberInOrder) {
    expectAccepted(buildAlibabaCloudPayload(validAlibabaCloud(), false),
                   R"({"Key":"a1B2c3","SN":"dev01","Pass":"s3cr3t","Url":"iot.example.com","Port":1883,)"
                   R"("SUB":"user/get","PUB":"user/update","Type":1})",
                   "dev01");
}

TEST(AlibabaCloudPayload, UnvalidatedMembersMayBeEmpty) {
    AlibabaCloudSettings settings = validAlibabaCloud();
    settings.url = u"";
    settings.subTopic = u" ";
    settings.pubTopic = u"";
    expectAccepted(buildAlibabaCloudPayload(settings, true),
                   R"({"Key":"a1B2c3","SN":"dev01","Pass":"s3cr3t","Url":"","Port":1883,)"
                   R"("SUB":"user/","PUB":"user/","Type":1})",
                   "dev01");
}

TEST(AlibabaCloudPayload, TrimsEveryTextAndEscapesTheJsonOnly) {
    AlibabaCloudSettings settings;
    settings.productKey = u"PK ";
    settings.deviceName = u"\u3000dev\"1\t";
    settings.deviceSecret = u" s\\x ";
    settings.url = u"\u00A0host/path ";
    settings.port = 1883;
    settings.subTopic = u" a b ";
    settings.pubTopic = u"\n\u4E2D\n";
    expectAccepted(buildAlibabaCloudPayload(settings, false),
                   R"({"Key":"PK","SN":"dev\"1","Pass":"s\\x","Url":"host/path","Port":1883,)"
                   "\"SUB\":\"user/a b\",\"PUB\":\"user/\xE4\xB8\xAD\",\"Type\":1}",
                   "dev\"1");
}

TEST(TencentCloudPayload, WritesEveryMemberInOrderWithAOneSpaceUrl) {
    expectAccepted(buildTencentCloudPayload(validTencentCloud()),
                   R"({"Key":"PK","SN":"dev","Pass":"sec","Url":" ","Port":1883,)"
                   R"("SUB":"PK/dev/control","PUB":"PK/dev/data","Type":3})",
                   "dev");
}

TEST(TencentCloudPayload, QuoteInDeviceNameEscapedInJsonOnly) {
    TencentCloudSettings settings = validTencentCloud();
    settings.deviceName = u" a\"b ";
    settings.subTopic = u"";
    settings.pubTopic = u"";
    expectAccepted(
        buildTencentCloudPayload(settings),
        R"({"Key":"PK","SN":"a\"b","Pass":"sec","Url":" ","Port":1883,"SUB":"","PUB":"","Type":3})", "a\"b");
}

TEST(SelfHostedPayload, WritesTypeBeforeTlsAndCleanSession) {
    expectAccepted(buildSelfHostedPayload(validSelfHosted()),
                   R"({"Key":"user","SN":"client-7","Pass":"pw","Url":"mqtt.example.com","Port":8883,)"
                   R"("SUB":"in","PUB":"out","Type":2,"tls":1,"sen":0})",
                   "client-7");
}

TEST(SelfHostedPayload, WritesSelectionsAsGiven) {
    struct Case {
        std::int32_t tls;
        std::int32_t cleanSession;
        std::string ending;
    };
    const std::vector<Case> cases{
        {0, 0, R"("Type":2,"tls":0,"sen":0})"},
        {1, 1, R"("Type":2,"tls":1,"sen":1})"},
        {-1, -1, R"("Type":2,"tls":-1,"sen":-1})"},
        {0, 1, R"("Type":2,"tls":0,"sen":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        SelfHostedSettings settings = validSelfHosted();
        settings.tls = c.tls;
        settings.cleanSession = c.cleanSession;
        const PayloadResult result = buildSelfHostedPayload(settings);
        ASSERT_TRUE(result.ok);
        ASSERT_GE(result.json.size(), c.ending.size());
        EXPECT_EQ(result.json.substr(result.json.size() - c.ending.size()), c.ending);
    }
}

TEST(SelfHostedPayload, EmptyPublishTopicGivesAnEmptyString) {
    SelfHostedSettings settings = validSelfHosted();
    settings.pubTopic = u"  ";
    const PayloadResult result = buildSelfHostedPayload(settings);
    ASSERT_TRUE(result.ok);
    EXPECT_NE(result.json.find(R"("SUB":"in","PUB":"","Type":2)"), std::string::npos) << result.json;
}

TEST(SelfHostedPayload, QuoteInClientIdEscapedInJsonOnly) {
    SelfHostedSettings settings = validSelfHosted();
    settings.clientId = u"c\"7";
    const PayloadResult result = buildSelfHostedPayload(settings);
    ASSERT_TRUE(result.ok);
    EXPECT_NE(result.json.find(R"("SN":"c\"7")"), std::string::npos) << result.json;
    EXPECT_EQ(result.sn, "c\"7");
}

TEST(SelfHostedPayload, ClientIdLengthCountsCodeUnitsAfterTrimming) {
    struct Case {
        const char* name;
        std::u16string clientId;
        std::string sn; // empty: refused as too long
    };
    std::u16string fifteenAstral;
    std::string fifteenAstralUtf8;
    for (int i = 0; i < 15; ++i) {
        fifteenAstral += u"\U0001F600";
        fifteenAstralUtf8 += "\xF0\x9F\x98\x80";
    }
    const std::vector<Case> cases{
        {"one letter", u"c", "c"},
        {"30 letters", letters(30), std::string(30, 'c')},
        {"31 letters", letters(31), ""},
        {"30 letters with white space around", u"  " + letters(30) + u" \u3000\t", std::string(30, 'c')},
        {"31 letters with spaces around", u" " + letters(31) + u" ", ""},
        {"15 astral characters are 30 units", fifteenAstral, fifteenAstralUtf8},
        {"15 astral characters and a letter are 31 units", fifteenAstral + u"c", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfHostedSettings settings = validSelfHosted();
        settings.clientId = c.clientId;
        const PayloadResult result = buildSelfHostedPayload(settings);
        if (c.sn.empty()) {
            expectRefused(result, PayloadMessage::clientIdTooLong);
            continue;
        }
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.sn, c.sn);
        EXPECT_NE(result.json.find(R"({"Key":"user","SN":")" + c.sn + R"(","Pass")"), std::string::npos)
            << result.json;
    }
}

TEST(Payloads, PortIsWrittenAsReceivedExceptNonPositiveForSelfHosted) {
    enum class Builder { AlibabaCloud, SelfHosted, TencentCloud };
    struct Case {
        Builder builder;
        std::int32_t port;
        const char* written; // nullptr: refused with the port message
    };
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    const std::vector<Case> cases{
        {Builder::AlibabaCloud, 0, "0"},         {Builder::AlibabaCloud, -1, "-1"},
        {Builder::AlibabaCloud, 70000, "70000"}, {Builder::AlibabaCloud, lowest, "-2147483648"},
        {Builder::SelfHosted, 0, nullptr},       {Builder::SelfHosted, -1, nullptr},
        {Builder::SelfHosted, lowest, nullptr},  {Builder::SelfHosted, 1, "1"},
        {Builder::SelfHosted, 70000, "70000"},   {Builder::SelfHosted, highest, "2147483647"},
        {Builder::TencentCloud, 0, "0"},         {Builder::TencentCloud, -1, "-1"},
        {Builder::TencentCloud, 70000, "70000"}, {Builder::TencentCloud, highest, "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "builder " << static_cast<int>(c.builder) << " port " << c.port);
        PayloadResult result;
        switch (c.builder) {
        case Builder::AlibabaCloud: {
            AlibabaCloudSettings settings = validAlibabaCloud();
            settings.port = c.port;
            result = buildAlibabaCloudPayload(settings, false);
            break;
        }
        case Builder::SelfHosted: {
            SelfHostedSettings settings = validSelfHosted();
            settings.port = c.port;
            result = buildSelfHostedPayload(settings);
            break;
        }
        case Builder::TencentCloud: {
            TencentCloudSettings settings = validTencentCloud();
            settings.port = c.port;
            result = buildTencentCloudPayload(settings);
            break;
        }
        }
        if (c.written == nullptr) {
            expectRefused(result, PayloadMessage::portMissing);
        } else {
            ASSERT_TRUE(result.ok);
            EXPECT_NE(result.json.find(R"("Port":)"s + c.written + R"(,"SUB":)"), std::string::npos)
                << result.json;
        }
    }
}

// Each step breaks one check. Breaking check k and every check after it must report check k: the
// first failing check decides and nothing after it is looked at. The steps are applied from the last
// to the first, so that an earlier check's break wins where two touch the same member.
template <typename Settings>
struct CheckStep {
    const char* name;
    std::function<void(Settings&)> breakCheck;
    std::u16string_view message;
};

template <typename Settings, typename Build>
void expectChecksInOrder(const Settings& valid, const std::vector<CheckStep<Settings>>& steps, Build build) {
    ASSERT_TRUE(build(valid).ok);
    for (std::size_t first = 0; first < steps.size(); ++first) {
        SCOPED_TRACE(steps[first].name);
        Settings settings = valid;
        for (std::size_t step = steps.size(); step-- > first;) {
            steps[step].breakCheck(settings);
        }
        expectRefused(build(settings), steps[first].message);

        // The check alone fails just the same.
        Settings alone = valid;
        steps[first].breakCheck(alone);
        expectRefused(build(alone), steps[first].message);
    }
}

const std::u16string tooLongForTheDevice(300, u'x');

TEST(AlibabaCloudPayload, ChecksRunInOrderAndTheFirstFailureWins) {
    using S = AlibabaCloudSettings;
    const std::vector<CheckStep<S>> steps{
        {"ProductKey blank", [](S& s) { s.productKey = u" \u3000\t"; }, PayloadMessage::productKeyMissing},
        {"DeviceName empty", [](S& s) { s.deviceName = u""; }, PayloadMessage::deviceNameMissing},
        {"DeviceSecret blank", [](S& s) { s.deviceSecret = u"\u00A0"; }, PayloadMessage::deviceSecretMissing},
        {"DeviceName unconvertible", [](S& s) { s.deviceName = unconvertible; },
         PayloadMessage::deviceNameEncodingFailed},
        {"DeviceName with a control character", [](S& s) { s.deviceName = u"dev\x1B-01"; },
         PayloadMessage::deviceNameHasControl},
        {"capacity", [](S& s) { s.url = tooLongForTheDevice; }, PayloadMessage::capacityExceeded},
    };
    for (const bool isCloudBox : {false, true}) {
        SCOPED_TRACE(isCloudBox ? "cloud box" : "printer");
        expectChecksInOrder(validAlibabaCloud(), steps,
                            [isCloudBox](const S& s) { return buildAlibabaCloudPayload(s, isCloudBox); });
    }
}

TEST(SelfHostedPayload, ChecksRunInOrderAndTheFirstFailureWins) {
    using S = SelfHostedSettings;
    const std::vector<CheckStep<S>> steps{
        {"ClientID blank", [](S& s) { s.clientId = u"  "; }, PayloadMessage::clientIdMissing},
        {"ClientID too long", [](S& s) { s.clientId = letters(31); }, PayloadMessage::clientIdTooLong},
        {"domain empty", [](S& s) { s.domain = u""; }, PayloadMessage::domainMissing},
        {"port zero", [](S& s) { s.port = 0; }, PayloadMessage::portMissing},
        {"username blank", [](S& s) { s.username = u"\r\n"; }, PayloadMessage::usernameMissing},
        {"password empty", [](S& s) { s.password = u""; }, PayloadMessage::passwordMissing},
        {"subscribe topic blank", [](S& s) { s.subTopic = u"\u3000"; }, PayloadMessage::subTopicMissing},
        {"ClientID unconvertible", [](S& s) { s.clientId = unconvertible; },
         PayloadMessage::clientIdEncodingFailed},
        {"ClientID with a control character", [](S& s) { s.clientId = u"box\x7F-01"; },
         PayloadMessage::clientIdHasControl},
        {"capacity", [](S& s) { s.pubTopic = tooLongForTheDevice; }, PayloadMessage::capacityExceeded},
    };
    expectChecksInOrder(validSelfHosted(), steps, [](const S& s) { return buildSelfHostedPayload(s); });
}

TEST(TencentCloudPayload, ChecksRunInOrderAndTheFirstFailureWins) {
    using S = TencentCloudSettings;
    const std::vector<CheckStep<S>> steps{
        {"ProductKey empty", [](S& s) { s.productKey = u""; }, PayloadMessage::productKeyMissing},
        {"DeviceName blank", [](S& s) { s.deviceName = u"\u2003"; }, PayloadMessage::deviceNameMissing},
        {"DeviceSecret empty", [](S& s) { s.deviceSecret = u""; }, PayloadMessage::deviceSecretMissing},
        {"DeviceName unconvertible", [](S& s) { s.deviceName = unconvertible; },
         PayloadMessage::deviceNameEncodingFailed},
        {"DeviceName with a control character", [](S& s) { s.deviceName = u"a\tb"; },
         PayloadMessage::deviceNameHasControl},
        {"capacity", [](S& s) { s.subTopic = tooLongForTheDevice; }, PayloadMessage::capacityExceeded},
    };
    expectChecksInOrder(validTencentCloud(), steps, [](const S& s) { return buildTencentCloudPayload(s); });
}

// Builds a payload whose JSON text is exactly the given length by padding one unvalidated member.
struct CapacityCase {
    const char* page;
    std::function<PayloadResult(const std::u16string& padding)> build;
    std::size_t longestAccepted;
};

std::vector<CapacityCase> capacityCases() {
    return {
        {"PrinterAlibabaCloud",
         [](const std::u16string& padding) {
             AlibabaCloudSettings settings = validAlibabaCloud();
             settings.url = padding;
             return buildAlibabaCloudPayload(settings, false);
         },
         232},
        {"BoxAlibabaCloud",
         [](const std::u16string& padding) {
             AlibabaCloudSettings settings = validAlibabaCloud();
             settings.url = padding;
             return buildAlibabaCloudPayload(settings, true);
         },
         239},
        {"PrinterSelfHosted and BoxSelfHosted",
         [](const std::u16string& padding) {
             SelfHostedSettings settings = validSelfHosted();
             settings.pubTopic = padding;
             return buildSelfHostedPayload(settings);
         },
         239},
        {"PrinterTencentCloud",
         [](const std::u16string& padding) {
             TencentCloudSettings settings = validTencentCloud();
             settings.pubTopic = padding;
             return buildTencentCloudPayload(settings);
         },
         232},
    };
}

TEST(Payloads, CapacityLimitPerPageKind) {
    for (const CapacityCase& c : capacityCases()) {
        SCOPED_TRACE(c.page);
        const PayloadResult unpadded = c.build(u"");
        ASSERT_TRUE(unpadded.ok);
        const std::size_t base = unpadded.json.size();
        ASSERT_LT(base, c.longestAccepted);

        const PayloadResult longest = c.build(std::u16string(c.longestAccepted - base, u'p'));
        ASSERT_TRUE(longest.ok);
        EXPECT_EQ(longest.json.size(), c.longestAccepted);

        expectRefused(c.build(std::u16string(c.longestAccepted - base + 1, u'p')),
                      PayloadMessage::capacityExceeded);
    }
}

TEST(Payloads, CapacityCountsEscapedUtf8Bytes) {
    for (const CapacityCase& c : capacityCases()) {
        SCOPED_TRACE(c.page);
        const std::size_t base = c.build(u"").json.size();
        const std::size_t room = c.longestAccepted - base;

        // A CJK character takes three bytes; a quotation mark two, escaped.
        const std::u16string cjk = std::u16string(room % 3, u'p') + std::u16string(room / 3, u'\u4E2D');
        const PayloadResult fits = c.build(cjk);
        ASSERT_TRUE(fits.ok);
        EXPECT_EQ(fits.json.size(), c.longestAccepted);
        expectRefused(c.build(cjk + u"\""), PayloadMessage::capacityExceeded);
        EXPECT_TRUE(c.build(std::u16string(room - 2, u'p') + u"\"").ok);
    }
}

TEST(Payloads, TenChineseCharactersAddThirtyBytes) {
    AlibabaCloudSettings settings = validAlibabaCloud();
    settings.subTopic = u"";
    const PayloadResult without = buildAlibabaCloudPayload(settings, false);
    settings.subTopic = u"\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587";
    const PayloadResult with = buildAlibabaCloudPayload(settings, false);
    ASSERT_TRUE(without.ok);
    ASSERT_TRUE(with.ok);
    EXPECT_EQ(with.json.size(), without.json.size() + 30);
}

TEST(CheckCapacity, KeepsAResultBelowTheLimitAndRefusesOneAtIt) {
    struct Case {
        std::size_t jsonLength;
        std::size_t reserve;
        bool kept;
    };
    const std::vector<Case> cases{
        {239, 10, true}, {240, 10, false}, {232, 17, true}, {233, 17, false},
        {0, 249, true},  {0, 250, false},  {1, 0, true},    {250, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.jsonLength << " + " << c.reserve);
        PayloadResult ok;
        ok.ok = true;
        ok.json = std::string(c.jsonLength, 'j');
        ok.sn = "sn";
        const PayloadResult checked = checkCapacity(ok, c.reserve);
        if (c.kept) {
            expectAccepted(checked, ok.json, "sn");
        } else {
            expectRefused(checked, PayloadMessage::capacityExceeded);
        }
    }
}

TEST(CheckCapacity, PassesARefusalOnUnchanged) {
    PayloadResult refused;
    refused.message = std::u16string(PayloadMessage::passwordMissing);
    expectRefused(checkCapacity(refused, 10), PayloadMessage::passwordMissing);
}

TEST(CheckCapacity, AHugeReserveDoesNotWrapAround) {
    PayloadResult ok;
    ok.ok = true;
    ok.json = "{}";
    ok.sn = "sn";
    expectRefused(checkCapacity(ok, std::numeric_limits<std::size_t>::max()),
                  PayloadMessage::capacityExceeded);
}

} // namespace
