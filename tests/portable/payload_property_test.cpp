// Random operator input against the payload builders: every accepted payload must be exactly the JSON
// text its members describe, parse as such, and fit the device; every refusal must name the first
// check that fails. Seeded, so a failure names the seed that reproduces it.

#include "config/payload.h"
#include "config/payload_messages.h"
#include "config/text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The three tests draw from separate ranges of 3000 seeds each, at offsets 0, 3000 and 6000 from
// here, so none repeats another's input.
constexpr std::uint32_t baseSeed = 0x50E1100Du;
constexpr std::uint32_t iterations = 3000;
// Counted in UTF-16 units after trimming: 30 are accepted, 31 are refused.
constexpr std::size_t longestClientId = 30;

// Built on std::mt19937, whose output for a given seed is fixed by the standard. Since input is
// drawn call by call, adding, removing or reordering draws changes what a seed stands for.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine(seed) {}

    // Plain modulo keeps the sequence the same with every standard library.
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(engine() % bound); }
    // below(100) gives 0 to 99, so a chance of 80 is met by 0 to 79, and a chance of 0 never.
    bool percent(std::uint32_t chance) { return below(100) < chance; }
    // Uses all 32 bits, so about half the values are negative; 0xFFFFFFFF becomes -1.
    std::int32_t anyInt32() { return static_cast<std::int32_t>(engine()); }

private:
    std::mt19937 engine;
};

// Appends one character, or two units for a surrogate pair. The thresholds are running totals in
// percent: below 34 is printable ASCII, 34 to 40 a control, and so on. Quotes, backslashes and
// controls are drawn far more often than in real input because they are what escaping must get
// right.
void appendRandomUnit(Random& random, std::u16string& text) {
    constexpr std::array<char16_t, 4> spaces{u' ', u'\u3000', u'\u00A0', u'\t'};
    const std::uint32_t kind = random.below(100);
    if (kind < 34) {
        // Gives 0x21 to 0x7E. The space is left to its own branch, and so is 0x7F.
        text += static_cast<char16_t>(0x21 + random.below(0x7F - 0x21)); // printable ASCII
    } else if (kind < 41) {
        // Gives 0x01 to 0x1F; zero is left out because it has its own branch below.
        text += static_cast<char16_t>(0x01 + random.below(0x1F)); // controls
    } else if (kind < 46) {
        text += u'"';
    } else if (kind < 51) {
        text += u'\\';
    } else if (kind < 61) {
        text += spaces[random.below(spaces.size())];
    } else if (kind < 73) {
        text += static_cast<char16_t>(0x4E00 + random.below(0x5200)); // CJK
    } else if (kind < 80) {
        text += static_cast<char16_t>(0x0080 + random.below(0x0780)); // two-byte UTF-8
    } else if (kind < 88) {
        // The offset is the code point less 0x10000. For U+1F600 it is 0xF600, whose upper ten
        // bits give 0xD83D and lower ten bits 0xDE00.
        const std::uint32_t offset = random.below(0x100000); // astral, as a pair
        text += static_cast<char16_t>(0xD800 + (offset >> 10));
        text += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    } else if (kind < 93) {
        // Alone only as drawn: if the next draw is a low surrogate, the two form a valid pair.
        text += static_cast<char16_t>(0xD800 + random.below(0x400)); // high surrogate alone
    } else if (kind < 98) {
        text += static_cast<char16_t>(0xDC00 + random.below(0x400)); // low surrogate alone
    } else if (kind < 99) {
        text += u'\0'; // conversion stops here
    } else {
        text += u'\u007F';
    }
}

// About 4 in 100 texts are empty and another 4 consist of spaces alone, which exercises the checks
// for missing input; the rest have a random length that can also be zero.
std::u16string randomText(Random& random, std::uint32_t longest) {
    std::u16string text;
    const std::uint32_t kind = random.below(100);
    if (kind < 4) {
        return text;
    }
    if (kind < 8) {
        const std::uint32_t length = 1 + random.below(4);
        for (std::uint32_t i = 0; i < length; ++i) {
            text += random.percent(50) ? u' ' : u'\u3000';
        }
        return text;
    }
    const std::uint32_t length = random.below(longest + 1);
    // Tests the length before appending, so a surrogate pair can overshoot by one: with a length
    // of 6 and five units present, a pair makes seven.
    while (text.size() < length) {
        appendRandomUnit(random, text);
    }
    return text;
}

// Favours the edges, including 0 and negative ports, which the self-hosted check refuses, and
// 70000, which it lets through.
std::int32_t randomPort(Random& random) {
    constexpr std::array<std::int32_t, 8> ports{0,
                                                -1,
                                                1,
                                                1883,
                                                65535,
                                                70000,
                                                std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max()};
    return random.percent(80) ? ports[random.below(ports.size())] : random.anyInt32();
}

std::int32_t randomSelection(Random& random) {
    // Nine times in ten gives -1, 0 or 1, otherwise any 32-bit number.
    return random.percent(90) ? static_cast<std::int32_t>(random.below(3)) - 1 : random.anyInt32();
}

// One member of the expected JSON object: a string (as written, and as a parser reads it back) or a number.
struct Member {
    std::string name;
    bool isNumber = false;
    std::int64_t number = 0;
    // Already escaped and without its quotes, as it must stand in the payload.
    std::string written;
    // The same value after parsing, in UTF-8 and with no escapes.
    std::string decoded;
};

// The prefix goes in unescaped, so it must hold nothing that JSON escapes. The text is trimmed
// explicitly only for the decoded form; since an accepted payload must match both forms,
// jsonEscape has to leave out the same outer characters itself.
Member textMember(std::string name, std::u16string_view text, const std::string& prefix = "") {
    return {std::move(name), false, 0, prefix + jsonEscape(text), prefix + toUtf8(trimText(text))};
}

Member numberMember(std::string name, std::int32_t value) {
    return {std::move(name), true, value, {}, {}};
}

// The object the members describe, compact, in member order.
std::string expectedJson(const std::vector<Member>& members) {
    std::string json = "{";
    for (const Member& member : members) {
        // Longer than the opening brace means a member is already written, so a comma is due.
        if (json.size() > 1) {
            json += ',';
        }
        json += '"' + member.name + "\":";
        json += member.isNumber ? std::to_string(member.number) : '"' + member.written + '"';
    }
    return json + "}";
}

// What a builder should do with one set of settings. The three failures are kept apart because
// verify decides between them in a fixed order, and the later ones depend on the converted or
// trimmed identity.
struct Expectation {
    std::vector<Member> members;
    // Bytes counted on top of the JSON when it is held against storageLimit.
    std::size_t reserve = 0;
    std::u16string identity;               // DeviceName or ClientID, the source of sn
    std::u16string_view validationFailure; // the first failing input check; empty when all pass
    std::u16string_view encodingFailure;
    std::u16string_view controlFailure; // a control character in the identity
};

// Tallies the outcomes over a whole run, so that a test can tell whether its random input reached
// each of them at all.
struct Outcomes {
    int accepted = 0;
    int refusedByCheck = 0;
    int refusedByEncoding = 0;
    int refusedByCapacity = 0;
};

bool blank(std::u16string_view text) {
    return trimText(text).empty();
}

// Works out the one refusal that should come first, or none, and holds the builder's result to it.
// The order is the input checks, an identity that converts to nothing, a control character in the
// identity, then the size. A failed ASSERT leaves only this function, so the caller's loop goes on
// with the next input.
void verify(const PayloadResult& result, const Expectation& expected, Outcomes& outcomes) {
    const std::string json = expectedJson(expected.members);
    const std::string sn = toUtf8(trimText(expected.identity));

    std::u16string_view refusal = expected.validationFailure;
    // An identity can pass the check for blank input and still convert to empty UTF-8, which would
    // leave the payload without a usable sn.
    if (refusal.empty() && sn.empty()) {
        refusal = expected.encodingFailure;
    }
    const std::u16string identity = trimText(expected.identity);
    // Looks at the trimmed identity, so a control character that trimming removes from its ends
    // does not count. Other members may contain controls, which are escaped instead.
    if (refusal.empty() && std::any_of(identity.begin(), identity.end(),
                                       [](char16_t unit) { return unit < 0x20 || unit == 0x7F; })) {
        refusal = expected.controlFailure;
    }
    // The sum must stay strictly below the limit: with a reserve of 17, the longest accepted JSON
    // is storageLimit - 18 bytes. The size is that of the escaped UTF-8 text, not of the input.
    if (refusal.empty() && json.size() + expected.reserve >= storageLimit) {
        refusal = PayloadMessage::capacityExceeded;
    }

    if (!refusal.empty()) {
        ASSERT_FALSE(result.ok) << result.json;
        EXPECT_EQ(result.message, refusal);
        EXPECT_TRUE(result.json.empty());
        EXPECT_TRUE(result.sn.empty());
        // Control characters in the identity have no tally of their own and fall into
        // refusedByCheck.
        if (refusal == PayloadMessage::capacityExceeded) {
            ++outcomes.refusedByCapacity;
        } else if (refusal == expected.encodingFailure) {
            ++outcomes.refusedByEncoding;
        } else {
            ++outcomes.refusedByCheck;
        }
        return;
    }

    ASSERT_TRUE(result.ok) << std::string(result.message.begin(), result.message.end());
    ++outcomes.accepted;
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(result.sn, sn);
    EXPECT_FALSE(result.sn.empty());
    EXPECT_LT(result.json.size() + expected.reserve, storageLimit);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the Key member.
    EXPECT_EQ(result.json.rfind(R"({"Key":")", 0), 0U) << result.json;
    ASSERT_EQ(result.json, json);

    // The ordered variant keeps members as written, which the pairing by index below relies on.
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
    const auto parsed = nlohmann::ordered_json::parse(result.json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << result.json;
    ASSERT_TRUE(parsed.is_object());
    // Guards the index into expected.members, and would also notice a repeated name, which the
    // parser folds into one member.
    ASSERT_EQ(parsed.size(), expected.members.size());
    std::size_t index = 0;
    for (const auto& [name, value] : parsed.items()) {
        const Member& member = expected.members[index++];
        SCOPED_TRACE(member.name);
        EXPECT_EQ(name, member.name);
        if (member.isNumber) {
            ASSERT_TRUE(value.is_number_integer());
            EXPECT_EQ(value.get<std::int64_t>(), member.number);
        } else {
            ASSERT_TRUE(value.is_string());
            EXPECT_EQ(value.get<std::string>(), member.decoded);
        }
    }
    // An independent serializer writes the same bytes: same escapes, raw UTF-8, plain numbers.
    EXPECT_EQ(parsed.dump(), result.json);
}

// Returns the message of the first check that fails, or an empty view when all pass. The order of
// the tests matters: with both the product key and the device name blank, the product key is
// named. The url, the port and the topics are not checked for this kind of payload.
std::u16string_view firstFailingCheck(const AlibabaCloudSettings& s) {
    if (blank(s.productKey)) {
        return PayloadMessage::productKeyMissing;
    }
    if (blank(s.deviceName)) {
        return PayloadMessage::deviceNameMissing;
    }
    if (blank(s.deviceSecret)) {
        return PayloadMessage::deviceSecretMissing;
    }
    return {};
}

std::u16string_view firstFailingCheck(const SelfHostedSettings& s) {
    if (blank(s.clientId)) {
        return PayloadMessage::clientIdMissing;
    }
    // Measured after trimming, so 30 units with spaces around them still pass.
    if (trimText(s.clientId).size() > longestClientId) {
        return PayloadMessage::clientIdTooLong;
    }
    if (blank(s.domain)) {
        return PayloadMessage::domainMissing;
    }
    // Only zero and negative ports count as missing; there is no upper bound.
    if (s.port <= 0) {
        return PayloadMessage::portMissing;
    }
    if (blank(s.username)) {
        return PayloadMessage::usernameMissing;
    }
    if (blank(s.password)) {
        return PayloadMessage::passwordMissing;
    }
    // The last check: pubTopic may be blank and is still written to the payload.
    if (blank(s.subTopic)) {
        return PayloadMessage::subTopicMissing;
    }
    return {};
}

// Borrows the Alibaba Cloud checks, since the same three members are required in the same order.
// The settings are filled by position, with an empty url in fourth place that those checks do not
// read.
std::u16string_view firstFailingCheck(const TencentCloudSettings& s) {
    return firstFailingCheck(
        AlibabaCloudSettings{s.productKey, s.deviceName, s.deviceSecret, {}, s.port, s.subTopic, s.pubTopic});
}

// Longest text of a member; drawn per iteration so that payloads land on both sides of the limit.
std::uint32_t randomScale(Random& random) {
    // Short texts mostly stay within the limit, while long ones, with escapes and multi-byte
    // characters, can go over it.
    constexpr std::array<std::uint32_t, 4> scales{6, 16, 32, 56};
    return scales[random.below(scales.size())];
}

TEST(PayloadProperty, AlibabaCloudOnPrinterAndCloudBox) {
    Outcomes outcomes;
    for (std::uint32_t i = 0; i < iterations; ++i) {
        const std::uint32_t seed = baseSeed + i;
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Random random(seed);
        const std::uint32_t scale = randomScale(random);
        AlibabaCloudSettings s;
        s.productKey = randomText(random, scale);
        s.deviceName = randomText(random, scale);
        s.deviceSecret = randomText(random, scale);
        s.url = randomText(random, scale);
        s.port = randomPort(random);
        s.subTopic = randomText(random, scale);
        s.pubTopic = randomText(random, scale);

        // The same settings go to both targets, which differ only in the reserve: 10 bytes for the
        // box and 17 for the printer. A payload close to the limit can thus be accepted for one
        // and refused for the other.
        for (const bool isCloudBox : {false, true}) {
            SCOPED_TRACE(isCloudBox ? "cloud box" : "printer");
            // The members stand in the order the payload must have. Both topics get the prefix
            // even when the operator's text is blank, which leaves just "user/".
            const Expectation expected{{textMember("Key", s.productKey), textMember("SN", s.deviceName),
                                        textMember("Pass", s.deviceSecret), textMember("Url", s.url),
                                        numberMember("Port", s.port), textMember("SUB", s.subTopic, "user/"),
                                        textMember("PUB", s.pubTopic, "user/"), numberMember("Type", 1)},
                                       isCloudBox ? 10U : 17U,
                                       s.deviceName,
                                       firstFailingCheck(s),
                                       PayloadMessage::deviceNameEncodingFailed,
                                       PayloadMessage::deviceNameHasControl};
            verify(buildAlibabaCloudPayload(s, isCloudBox), expected, outcomes);
        }
    }
    // Guards the test itself: if a change to the generator or the scales stopped producing one
    // kind of outcome, the loop above would still pass without having tested it.
    EXPECT_GT(outcomes.accepted, 0);
    EXPECT_GT(outcomes.refusedByCheck, 0);
    EXPECT_GT(outcomes.refusedByEncoding, 0);
    EXPECT_GT(outcomes.refusedByCapacity, 0);
}

TEST(PayloadProperty, SelfHosted) {
    Outcomes outcomes;
    for (std::uint32_t i = 0; i < iterations; ++i) {
        const std::uint32_t seed = baseSeed + iterations + i;
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Random random(seed);
        const std::uint32_t scale = randomScale(random);
        SelfHostedSettings s;
        // Draws up to six units more than allowed, so that both sides of the length check are
        // reached whatever the scale.
        s.clientId = randomText(random, longestClientId + 6);
        s.domain = randomText(random, scale);
        s.port = randomPort(random);
        s.username = randomText(random, scale);
        s.password = randomText(random, scale);
        s.subTopic = randomText(random, scale);
        s.pubTopic = randomText(random, scale);
        s.tls = randomSelection(random);
        s.cleanSession = randomSelection(random);

        // The names are shared with the other payloads but filled differently: Key takes the
        // username and SN the client ID. The topics have no prefix, and tls and sen carry the
        // selection numbers as they are, including -1.
        const Expectation expected{{textMember("Key", s.username), textMember("SN", s.clientId),
                                    textMember("Pass", s.password), textMember("Url", s.domain),
                                    numberMember("Port", s.port), textMember("SUB", s.subTopic),
                                    textMember("PUB", s.pubTopic), numberMember("Type", 2),
                                    numberMember("tls", s.tls), numberMember("sen", s.cleanSession)},
                                   10U,
                                   s.clientId,
                                   firstFailingCheck(s),
                                   PayloadMessage::clientIdEncodingFailed,
                                   PayloadMessage::clientIdHasControl};
        verify(buildSelfHostedPayload(s), expected, outcomes);
    }
    EXPECT_GT(outcomes.accepted, 0);
    EXPECT_GT(outcomes.refusedByCheck, 0);
    EXPECT_GT(outcomes.refusedByEncoding, 0);
    EXPECT_GT(outcomes.refusedByCapacity, 0);
}

TEST(PayloadProperty, TencentCloud) {
    Outcomes outcomes;
    for (std::uint32_t i = 0; i < iterations; ++i) {
        const std::uint32_t seed = baseSeed + 2 * iterations + i;
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Random random(seed);
        const std::uint32_t scale = randomScale(random);
        TencentCloudSettings s;
        s.productKey = randomText(random, scale);
        s.deviceName = randomText(random, scale);
        s.deviceSecret = randomText(random, scale);
        s.port = randomPort(random);
        s.subTopic = randomText(random, scale);
        s.pubTopic = randomText(random, scale);

        // Built by hand because the value is a single space, which textMember would trim in its
        // decoded form.
        Member url{"Url", false, 0, " ", " "};
        // Here the topics go in without the "user/" prefix, and the reserve is the 17 bytes that
        // the Alibaba Cloud printer payload has too.
        const Expectation expected{{textMember("Key", s.productKey), textMember("SN", s.deviceName),
                                    textMember("Pass", s.deviceSecret), url, numberMember("Port", s.port),
                                    textMember("SUB", s.subTopic), textMember("PUB", s.pubTopic),
                                    numberMember("Type", 3)},
                                   17U,
                                   s.deviceName,
                                   firstFailingCheck(s),
                                   PayloadMessage::deviceNameEncodingFailed,
                                   PayloadMessage::deviceNameHasControl};
        verify(buildTencentCloudPayload(s), expected, outcomes);
    }
    EXPECT_GT(outcomes.accepted, 0);
    EXPECT_GT(outcomes.refusedByCheck, 0);
    EXPECT_GT(outcomes.refusedByEncoding, 0);
    EXPECT_GT(outcomes.refusedByCapacity, 0);
}

} // namespace
