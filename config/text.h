#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Bridges between the UTF-16 text of the window and the UTF-8 bytes the device receives.

// True for the code units of the Unicode White_Space set; surrogates never are.
bool isWhiteSpace(char16_t unit);

// Whether the texts are equal when ASCII letters are compared without regard to case.
bool equalIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// The text without its leading and trailing white space; inner white space stays.
std::u16string trimText(std::u16string_view text);

constexpr bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
inline constexpr char32_t replacementCharacter = U'\uFFFD';

// Appends the UTF-8 form of one code point (below U+110000, not a surrogate).
void appendUtf8(std::string& out, char32_t codePoint);

// UTF-8 of the text up to its first zero unit. A valid surrogate pair becomes one 4-byte sequence and an
// unpaired surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string toUtf8(std::u16string_view text);

// The length of the well-formed UTF-8 sequence at `pos` (1 for ASCII); 0 when the bytes there are not one
// (a stray continuation byte, an overlong form, an encoded surrogate, beyond U+10FFFF, cut short).
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos);

// The UTF-16 form of UTF-8 bytes; nothing when they are not well-formed UTF-8 (overlong forms, encoded
// surrogates and code points beyond U+10FFFF included).
std::optional<std::u16string> fromUtf8(std::string_view bytes);

// The text of bytes that should be UTF-8 (a file name, a line typed): when they are not, every byte beyond
// ASCII becomes U+FFFD.
std::u16string displayTextOf(std::string_view bytes);

// The value of a hexadecimal digit (either case); nothing for another character.
std::optional<unsigned> hexDigitValue(char c);
// Appends the byte as two lower-case hexadecimal digits.
void appendHexByte(std::string& out, std::uint8_t byte);

// The body of a JSON string (no quotes) holding the UTF-8 bytes as they are, escaped.
std::string escapeJsonString(std::string_view utf8);

// The body of a JSON string (no quotes) holding the trimmed text as UTF-8.
std::string jsonEscape(std::u16string_view text);
