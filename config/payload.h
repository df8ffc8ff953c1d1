#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the operator entered on one page, texts exactly as the fields hold them (untrimmed).
struct AlibabaCloudSettings {
    std::u16string productKey;
    std::u16string deviceName;
    std::u16string deviceSecret;
    std::u16string url;
    std::int32_t port = 1883;
    std::u16string subTopic;
    std::u16string pubTopic;
};

struct SelfHostedSettings {
    std::u16string clientId;
    std::u16string domain;
    std::int32_t port = 1883;
    std::u16string username;
    std::u16string password;
    std::u16string subTopic;
    std::u16string pubTopic;
    std::int32_t tls = 0;          // selection index of the page's TLS drop-down
    std::int32_t cleanSession = 0; // selection index of the page's clean-session drop-down
};

struct TencentCloudSettings {
    std::u16string productKey;
    std::u16string deviceName;
    std::u16string deviceSecret;
    std::int32_t port = 1883;
    std::u16string subTopic;
    std::u16string pubTopic;
};

// Either the JSON payload and the identity bytes for the device (ok), or the English message of the
// first check that failed (json and sn empty).
struct PayloadResult {
    bool ok = false;
    std::string json;
    std::string sn;
    std::u16string message;
};

// The device stores the JSON text together with a reserve; both must stay below this many bytes.
inline constexpr std::size_t storageLimit = 250;

PayloadResult buildAlibabaCloudPayload(const AlibabaCloudSettings& settings, bool isCloudBox);
PayloadResult buildSelfHostedPayload(const SelfHostedSettings& settings);
PayloadResult buildTencentCloudPayload(const TencentCloudSettings& settings);

// Refuses an ok result whose JSON text plus the reserve reaches storageLimit.
PayloadResult checkCapacity(PayloadResult result, std::size_t capacityReserve);
