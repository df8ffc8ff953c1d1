#pragma once

#include <string_view>

// Texts of the window frame and the heading band, the same in both languages unless two are given.
namespace WindowText {
inline constexpr std::u16string_view caption = u"Pelimor  V16";
inline constexpr std::u16string_view heading = u"  \u2601  Pelimor  V16";
inline constexpr std::u16string_view languageLabelEnglish = u"Language:";
inline constexpr std::u16string_view languageLabelChinese = u"\u8BED\u8A00\uFF1A";
inline constexpr std::u16string_view languageEnglish = u"English";
inline constexpr std::u16string_view languageChinese = u"\u4E2D\u6587";
} // namespace WindowText
