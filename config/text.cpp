#include "config/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

struct UnitRange {
    char16_t first;
    char16_t last;
};

// The Unicode White_Space set within the Basic Multilingual Plane. The C library is not asked: its
// classification differs between platforms (U+0085 in particular).
constexpr std::array<UnitRange, 10> whiteSpaceRanges{{
    {u'\u0009', u'\u000D'},
    {u'\u0020', u'\u0020'},
    {u'\u0085', u'\u0085'},
    {u'\u00A0', u'\u00A0'},
    {u'\u1680', u'\u1680'},
    {u'\u2000', u'\u200A'},
    {u'\u2028', u'\u2029'},
    {u'\u202F', u'\u202F'},
    {u'\u205F', u'\u205F'},
    {u'\u3000', u'\u3000'},
}};

// The two-character escapes of JSON; other control bytes take the \u00xx form.
constexpr char shortEscape(unsigned char byte) {
    switch (byte) {
    case 0x08:
        return 'b';
    case 0x09:
        return 't';
    case 0x0A:
        return 'n';
    case 0x0C:
        return 'f';
    case 0x0D:
        return 'r';
    case 0x22:
        return '"';
    case 0x5C:
        return '\\';
    default:
        return '\0';
    }
}

} // namespace

void appendUtf8(std::string& out, char32_t codePoint) {
    const auto byte = [](char32_t value) { return static_cast<char>(static_cast<std::uint8_t>(value)); };
    if (codePoint < 0x80) {
        out += byte(codePoint);
    } else if (codePoint < 0x800) {
        out += byte(0xC0 | (codePoint >> 6));
        out += byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += byte(0xE0 | (codePoint >> 12));
        out += byte(0x80 | ((codePoint >> 6) & 0x3F));
        out += byte(0x80 | (codePoint & 0x3F));
    } else {
        out += byte(0xF0 | (codePoint >> 18));
        out += byte(0x80 | ((codePoint >> 12) & 0x3F));
        out += byte(0x80 | ((codePoint >> 6) & 0x3F));
        out += byte(0x80 | (codePoint & 0x3F));
    }
}

bool isWhiteSpace(char16_t unit) {
    return std::any_of(whiteSpaceRanges.begin(), whiteSpaceRanges.end(),
                       [unit](const UnitRange& range) { return unit >= range.first && unit <= range.last; });
}

std::u16string trimText(std::u16string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isWhiteSpace(text[start])) {
        ++start;
    }
    std::size_t end = text.size();
    while (end > start && isWhiteSpace(text[end - 1])) {
        --end;
    }
    return std::u16string(text.substr(start, end - start));
}

std::string toUtf8(std::u16string_view text) {
    const std::size_t length = std::min(text.find(u'\0'), text.size());
    std::string out;
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            const char32_t high = unit - 0xD800u;
            const char32_t low = text[i + 1] - 0xDC00u;
            appendUtf8(out, 0x10000 + ((high << 10) | low));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, replacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string jsonEscape(std::u16string_view text) {
    const std::string bytes = toUtf8(trimText(text));
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (const char escape = shortEscape(byte); escape != '\0') {
            out += '\\';
            out += escape;
        } else if (byte < 0x20) {
            constexpr std::string_view hexDigits = "0123456789abcdef";
            out += "\\u00";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}
