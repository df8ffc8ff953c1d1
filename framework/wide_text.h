#pragma once

#include <string>
#include <string_view>

// The portable code keeps UTF-16 as char16_t; Win32 takes wchar_t, which is the same 16-bit unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide text is UTF-16");

inline std::wstring toWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string toU16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}
