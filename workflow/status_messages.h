#pragma once

#include "config/page_catalogue.h"

#include <cstdint>
#include <string>
#include <string_view>

// A colour laid out as the window system's COLORREF: 0x00BBGGRR.
using ColorRef = std::uint32_t;

inline constexpr ColorRef StatusNeutral = 0x00514137; // #374151
inline constexpr ColorRef StatusSuccess = 0x003D8015; // #15803D
inline constexpr ColorRef StatusError = 0x001C1CB9;   // #B91C1C

// Every status text starts with one of these signs and two spaces.
namespace StatusSign {
inline constexpr std::u16string_view information = u"\u2139  ";
inline constexpr std::u16string_view warning = u"\u26A0  ";
inline constexpr std::u16string_view success = u"\u2714  ";
inline constexpr std::u16string_view failure = u"\u2716  ";
} // namespace StatusSign

// The fixed outcome messages of the status line.
enum class StatusMessage : std::uint8_t {
    OpenFailed,
    WriteCompleted,
    WriteFailed,
    TencentCloudApplying,
    SelfTestSent,
    SelfTestFailed,
};

// The whole text of a fixed message, sign included, in the given language.
std::u16string_view statusText(StatusMessage message, UiLanguage language);
// The colour a fixed message is shown in.
ColorRef statusColor(StatusMessage message);

// The builder's English message, replaced by its Chinese text in Chinese when the table has one.
std::u16string localizeValidationMessage(std::u16string_view message, UiLanguage language);

// "⚠  " and the localised builder message.
std::u16string validationFailureText(std::u16string_view message, UiLanguage language);

// "ℹ  " and the page's subtitle in the given language.
std::u16string pageDescriptionText(PageKind page, UiLanguage language);
