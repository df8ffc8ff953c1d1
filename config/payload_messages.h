/*
 * Holds the fixed texts with which the payload builders refuse a configuration; refuse() copies
 * one into PayloadResult::message. The checks stop at the first failure, so a result carries a
 * single text.
 */
#pragma once

#include <string_view>

// The English messages of the payload checks, exactly as the status line shows them.
namespace PayloadMessage {
inline constexpr std::u16string_view productKeyMissing = u"Please enter ProductKey.";
inline constexpr std::u16string_view deviceNameMissing = u"Please enter DeviceName.";
inline constexpr std::u16string_view deviceSecretMissing = u"Please enter DeviceSecret.";
inline constexpr std::u16string_view clientIdMissing = u"Please enter ClientID / SN.";
// The 30 repeats clientIdMaxLength in config/payload.cpp, so the two must change together.
inline constexpr std::u16string_view clientIdTooLong = u"SN / ClientID must be 30 characters or fewer.";
inline constexpr std::u16string_view domainMissing = u"Please enter domain or IP address.";
// Also the answer to a zero or negative port.
inline constexpr std::u16string_view portMissing = u"Please enter port.";
inline constexpr std::u16string_view usernameMissing = u"Please enter username.";
inline constexpr std::u16string_view passwordMissing = u"Please enter password.";
inline constexpr std::u16string_view subTopicMissing = u"Please enter subscribe topic.";
// With a reserve of 10, 239 bytes of JSON pass and 240 are refused.
inline constexpr std::u16string_view capacityExceeded = u"Configuration exceeds device storage capacity.";
// Blank names are refused earlier; a trimmed name starting with a zero unit still ends here,
// because toUtf8 stops there.
inline constexpr std::u16string_view deviceNameEncodingFailed =
    u"DeviceName encoding failed (UTF-8 conversion error).";
inline constexpr std::u16string_view clientIdEncodingFailed =
    u"ClientID encoding failed (UTF-8 conversion error).";
inline constexpr std::u16string_view deviceNameHasControl =
    u"DeviceName must not contain control characters.";
inline constexpr std::u16string_view clientIdHasControl =
    u"SN / ClientID must not contain control characters.";
} // namespace PayloadMessage
