#include "config/payload.h"

#include "config/payload_messages.h"
#include "config/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Room the device keeps next to the JSON text: printers keep more than cloud boxes.
constexpr std::size_t cloudBoxReserve = 10;
constexpr std::size_t printerReserve = 17;

// The longest ClientID the device accepts, in UTF-16 code units after trimming.
constexpr std::size_t clientIdMaxLength = 30;

PayloadResult refuse(std::u16string_view message) {
    PayloadResult result;
    result.message = std::u16string(message);
    return result;
}

bool isBlank(std::u16string_view text) {
    return trimText(text).empty();
}

// Plain decimal: a minus sign for negative values, nothing else around the digits.
void appendNumber(std::string& json, std::int32_t value) {
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    static_cast<void>(error); // 16 characters always hold a 32-bit number
    json.append(digits.data(), end);
}

// A JSON string member's value, written after its opening fragment.
void appendText(std::string& json, std::u16string_view text) {
    json += jsonEscape(text);
}

// What the identity checks of a payload say.
struct IdentityMessages {
    std::u16string_view encodingFailed;
    std::u16string_view hasControl;
};

constexpr IdentityMessages deviceNameMessages{PayloadMessage::deviceNameEncodingFailed,
                                              PayloadMessage::deviceNameHasControl};
constexpr IdentityMessages clientIdMessages{PayloadMessage::clientIdEncodingFailed,
                                            PayloadMessage::clientIdHasControl};

// The identity goes to the device raw, unescaped, inside a command frame: a control character in it could
// end the frame early or start another command. No cloud allows one in a device name.
bool hasControlCharacter(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x20 || unit == 0x7F; });
}

// The identity bytes of the second frame. An empty conversion of a non-empty name means the text
// could not be converted, and the configuration is refused rather than sent without its identity.
PayloadResult finish(std::string json, std::u16string_view identity, const IdentityMessages& messages,
                     std::size_t capacityReserve) {
    const std::u16string trimmed = trimText(identity);
    std::string sn = toUtf8(trimmed);
    if (sn.empty()) {
        return refuse(messages.encodingFailed);
    }
    if (hasControlCharacter(trimmed)) {
        return refuse(messages.hasControl);
    }
    PayloadResult result;
    result.ok = true;
    result.json = std::move(json);
    result.sn = std::move(sn);
    return checkCapacity(std::move(result), capacityReserve);
}

// The first of the three cloud credentials that is empty, in the order they are asked for.
std::optional<std::u16string_view> missingCredential(std::u16string_view productKey,
                                                     std::u16string_view deviceName,
                                                     std::u16string_view deviceSecret) {
    if (isBlank(productKey)) {
        return PayloadMessage::productKeyMissing;
    }
    if (isBlank(deviceName)) {
        return PayloadMessage::deviceNameMissing;
    }
    if (isBlank(deviceSecret)) {
        return PayloadMessage::deviceSecretMissing;
    }
    return std::nullopt;
}

} // namespace

PayloadResult buildAlibabaCloudPayload(const AlibabaCloudSettings& settings, bool isCloudBox) {
    if (const auto missing =
            missingCredential(settings.productKey, settings.deviceName, settings.deviceSecret)) {
        return refuse(*missing);
    }

    std::string json = R"({"Key":")";
    appendText(json, settings.productKey);
    json += R"(","SN":")";
    appendText(json, settings.deviceName);
    json += R"(","Pass":")";
    appendText(json, settings.deviceSecret);
    json += R"(","Url":")";
    appendText(json, settings.url);
    json += R"(","Port":)";
    appendNumber(json, settings.port);
    json += R"(,"SUB":"user/)";
    appendText(json, settings.subTopic);
    json += R"(","PUB":"user/)";
    appendText(json, settings.pubTopic);
    json += R"(","Type":1})";

    return finish(std::move(json), settings.deviceName, deviceNameMessages,
                  isCloudBox ? cloudBoxReserve : printerReserve);
}

PayloadResult buildSelfHostedPayload(const SelfHostedSettings& settings) {
    const std::u16string clientId = trimText(settings.clientId);
    if (clientId.empty()) {
        return refuse(PayloadMessage::clientIdMissing);
    }
    if (clientId.size() > clientIdMaxLength) {
        return refuse(PayloadMessage::clientIdTooLong);
    }
    if (isBlank(settings.domain)) {
        return refuse(PayloadMessage::domainMissing);
    }
    if (settings.port <= 0) {
        return refuse(PayloadMessage::portMissing);
    }
    if (isBlank(settings.username)) {
        return refuse(PayloadMessage::usernameMissing);
    }
    if (isBlank(settings.password)) {
        return refuse(PayloadMessage::passwordMissing);
    }
    if (isBlank(settings.subTopic)) {
        return refuse(PayloadMessage::subTopicMissing);
    }

    std::string json = R"({"Key":")";
    appendText(json, settings.username);
    json += R"(","SN":")";
    appendText(json, clientId);
    json += R"(","Pass":")";
    appendText(json, settings.password);
    json += R"(","Url":")";
    appendText(json, settings.domain);
    json += R"(","Port":)";
    appendNumber(json, settings.port);
    json += R"(,"SUB":")";
    appendText(json, settings.subTopic);
    json += R"(","PUB":")";
    appendText(json, settings.pubTopic);
    json += R"(","Type":2)";
    json += R"(,"tls":)";
    appendNumber(json, settings.tls);
    json += R"(,"sen":)";
    appendNumber(json, settings.cleanSession);
    json += '}';

    // Both self-hosted pages, printer and cloud box, keep the cloud box reserve.
    return finish(std::move(json), clientId, clientIdMessages, cloudBoxReserve);
}

PayloadResult buildTencentCloudPayload(const TencentCloudSettings& settings) {
    if (const auto missing =
            missingCredential(settings.productKey, settings.deviceName, settings.deviceSecret)) {
        return refuse(*missing);
    }

    std::string json = R"({"Key":")";
    appendText(json, settings.productKey);
    json += R"(","SN":")";
    appendText(json, settings.deviceName);
    json += R"(","Pass":")";
    appendText(json, settings.deviceSecret);
    json += R"(","Url":" ")";
    json += R"(,"Port":)";
    appendNumber(json, settings.port);
    json += R"(,"SUB":")";
    appendText(json, settings.subTopic);
    json += R"(","PUB":")";
    appendText(json, settings.pubTopic);
    json += R"(","Type":3})";

    return finish(std::move(json), settings.deviceName, deviceNameMessages, printerReserve);
}

PayloadResult checkCapacity(PayloadResult result, std::size_t capacityReserve) {
    if (!result.ok) {
        return result;
    }
    // Written without the sum, so that no reserve can wrap around.
    if (capacityReserve >= storageLimit || result.json.size() >= storageLimit - capacityReserve) {
        return refuse(PayloadMessage::capacityExceeded);
    }
    return result;
}
