/*
 * Gives the exact status-line texts and colours to compare the window against. An outcome is
 * picked by name or, for the page descriptions, by page index, and then by its member for the
 * language in use. The leading symbol and the two spaces after it belong to each text, so a
 * comparison covers them as well. Everything here is a compile-time constant without run-time
 * state, so no set-up or order of use is needed.
 */
#pragma once

#include <windows.h>

#include <string_view>

// What the operator reads in the status line, written out as the window must show it, with the colours
// (COLORREF, 0x00BBGGRR) the line is drawn in.
namespace OperatorTexts {

// The bytes run opposite to the web notation: red 0x37 sits in the lowest byte and blue 0x51 in
// the third, so #374151 is written 514137 here.
inline constexpr COLORREF neutral = 0x00514137; // #374151
inline constexpr COLORREF success = 0x003D8015; // #15803D
inline constexpr COLORREF error = 0x001C1CB9;   // #B91C1C

// One outcome in both languages.
struct Outcome {
    // Both members are views of string literals, which live as long as the program, so an Outcome
    // owns nothing and is cheap to copy.
    std::wstring_view english;
    std::wstring_view chinese;
};

// Adjacent literals join into one string, so the break inside the Chinese text adds no character.
// The escapes keep the text independent of the encoding in which the source is read.
inline constexpr Outcome openFailed{
    L"\u26A0  USB open failed. Check the device is on and USB cable is connected.",
    L"\u26A0  USB\u6253\u5F00\u5931\u8D25\uFF0C\u8BF7\u786E\u8BA4\u8BBE\u5907\u5DF2\u5F00\u673A\u5E76\u8FDE"
    L"\u63A5USB\u6570\u636E\u7EBF\uFF01"};
inline constexpr Outcome writeCompleted{L"\u2714  Write completed successfully.",
                                        L"\u2714  \u5199\u5165\u6210\u529F\uFF01"};
// Reports a failure during sending, while openFailed reports that the device was not opened. The
// symbols differ too: a cross here, a warning sign there.
inline constexpr Outcome writeFailed{
    L"\u2716  Write failed while sending data to the device.",
    L"\u2716  \u5199\u5165\u5931\u8D25\uFF0C\u53D1\u9001\u6570\u636E\u65F6\u51FA\u9519\u3002"};
// Shares its symbol and opening words with writeCompleted, so only a comparison of the whole text
// tells the two apart.
inline constexpr Outcome tencentCloudApplying{
    L"\u2714  Write completed. Waiting for printer to apply Tencent Cloud settings...",
    L"\u2714  "
    L"\u5199\u5165\u5B8C\u6210\uFF0C\u7B49\u5F85\u6253\u5370\u673A\u5E94\u7528\u817E\u8BAF\u4E91\u914D"
    L"\u7F6E..."};
inline constexpr Outcome selfTestSent{L"\u2714  Self-test command sent.",
                                      L"\u2714  \u81EA\u68C0\u6307\u4EE4\u5DF2\u53D1\u9001\u3002"};
inline constexpr Outcome selfTestFailed{L"\u2716  Self-test command failed.",
                                        L"\u2716  \u81EA\u68C0\u6307\u4EE4\u53D1\u9001\u5931\u8D25\u3002"};

// The page descriptions, "ℹ  " and the page's subtitle, by page index.
inline constexpr Outcome pageDescriptions[] = {
    {L"\u2139  Alibaba Cloud IoT MQTT settings.",
     L"\u2139  \u963F\u91CC\u4E91\u7269\u8054\u7F51MQTT\u914D\u7F6E"},
    {L"\u2139  Self-hosted MQTT settings.", L"\u2139  \u81EA\u5EFA MQTT \u53C2\u6570\u914D\u7F6E"},
    {L"\u2139  Tencent Cloud MQTT settings.", L"\u2139  \u817E\u8BAF\u4E91 MQTT \u53C2\u6570\u914D\u7F6E"},
    {L"\u2139  Cloud box self-hosted MQTT settings.",
     L"\u2139  \u4E91\u76D2\u81EA\u5EFA MQTT \u53C2\u6570\u914D\u7F6E"},
    {L"\u2139  Cloud box Alibaba Cloud MQTT settings.",
     L"\u2139  \u4E91\u76D2\u963F\u91CC\u4E91 MQTT \u53C2\u6570\u914D\u7F6E"},
};

// Refused input: "⚠  " and the check's message.
inline constexpr Outcome productKeyMissing{L"\u26A0  Please enter ProductKey.",
                                           L"\u26A0  \u8BF7\u8F93\u5165 ProductKey\uFF01"};
inline constexpr Outcome deviceNameMissing{L"\u26A0  Please enter DeviceName.",
                                           L"\u26A0  \u8BF7\u8F93\u5165 DeviceName\uFF01"};
inline constexpr Outcome deviceSecretMissing{L"\u26A0  Please enter DeviceSecret.",
                                             L"\u26A0  \u8BF7\u8F93\u5165 DeviceSecret\uFF01"};
inline constexpr Outcome clientIdMissing{L"\u26A0  Please enter ClientID / SN.",
                                         L"\u26A0  \u8BF7\u8F93\u5165 ClientID/SN\uFF01"};
// An escape of this form takes exactly four hexadecimal digits, so in the Chinese text 8FC7 ends a
// character and the 30 after it is plain text. By this wording 30 characters pass and 31 are
// refused.
inline constexpr Outcome clientIdTooLong{
    L"\u26A0  SN / ClientID must be 30 characters or fewer.",
    L"\u26A0  SN/ClientID \u4E0D\u80FD\u8D85\u8FC730\u4E2A\u5B57\u7B26\uFF01"};
inline constexpr Outcome domainMissing{L"\u26A0  Please enter domain or IP address.",
                                       L"\u26A0  \u8BF7\u8F93\u5165\u57DF\u540D\u6216IP\u5730\u5740\uFF01"};
inline constexpr Outcome portMissing{L"\u26A0  Please enter port.",
                                     L"\u26A0  \u8BF7\u8F93\u5165\u7AEF\u53E3\u53F7\uFF01"};
inline constexpr Outcome usernameMissing{L"\u26A0  Please enter username.",
                                         L"\u26A0  \u8BF7\u8F93\u5165\u7528\u6237\u540D\uFF01"};
inline constexpr Outcome passwordMissing{L"\u26A0  Please enter password.",
                                         L"\u26A0  \u8BF7\u8F93\u5165\u5BC6\u7801\uFF01"};
inline constexpr Outcome subTopicMissing{L"\u26A0  Please enter subscribe topic.",
                                         L"\u26A0  \u8BF7\u8F93\u5165\u8BA2\u9605\u4E3B\u9898\uFF01"};
inline constexpr Outcome capacityExceeded{
    L"\u26A0  Configuration exceeds device storage capacity.",
    L"\u26A0  "
    L"\u9519\u8BEF\uFF1A\u914D\u7F6E\u6570\u636E\u8D85\u51FA\u8BBE\u5907\u5B58\u50A8\u5BB9\u91CF\uFF01"};

inline constexpr Outcome deviceNameHasControl{
    L"\u26A0  DeviceName must not contain control characters.",
    L"\u26A0  DeviceName \u4E0D\u80FD\u5305\u542B\u63A7\u5236\u5B57\u7B26\uFF01"};
inline constexpr Outcome clientIdHasControl{
    L"\u26A0  SN / ClientID must not contain control characters.",
    L"\u26A0  SN/ClientID \u4E0D\u80FD\u5305\u542B\u63A7\u5236\u5B57\u7B26\uFF01"};

} // namespace OperatorTexts
