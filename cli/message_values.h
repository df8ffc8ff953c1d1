#pragma once

#include "config/text.h"

#include <concepts>
#include <string>
#include <string_view>

// The values a message is filled in with: text read as UTF-8 (from a journal, a pool, a device), shown with
// a replacement character where it is not UTF-8; and whole numbers in decimal digits.

inline std::u16string utf16(std::string_view utf8) {
    return fromUtf8(utf8).value_or(u"\uFFFD");
}

template <std::integral Number>
std::u16string number(Number value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}
