/*
 * Converts text between UTF-16 and UTF-8, trims it and escapes it for JSON. Outgoing field text
 * runs through jsonEscape, which chains trimText, toUtf8 and escapeJsonString. Incoming bytes run
 * through fromUtf8, which lets utf8SequenceLength validate each sequence before it combines any
 * bits; displayTextOf falls back to a byte-by-byte form when that fails. The functions share only
 * constant tables, so they can be called in any order.
 */
#include "config/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Both ends are inclusive, so a single character has first equal to last.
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
    // The zero character means "no short form"; no real escape letter has that value.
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

// The code point is cut into groups of six bits, highest first, behind a lead byte that tells the
// length: U+20AC becomes E2 82 AC.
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

bool equalIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    const auto lower = [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    };
    // The four-iterator form also compares lengths, so a text and its longer continuation are
    // unequal and nothing is read past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&lower](char16_t x, char16_t y) { return lower(x) == lower(y); });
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
    // The bound is start, not zero: for text that is all white space both indexes meet at the end
    // and the result is empty.
    while (end > start && isWhiteSpace(text[end - 1])) {
        --end;
    }
    return std::u16string(text.substr(start, end - start));
}

std::string toUtf8(std::u16string_view text) {
    // Without a zero unit find returns npos, which min turns into the full size.
    const std::size_t length = std::min(text.find(u'\0'), text.size());
    std::string out;
    // Three bytes per unit is the upper bound, since a surrogate pair spends two units on four
    // bytes.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            const char32_t high = unit - 0xD800u;
            const char32_t low = text[i + 1] - 0xDC00u;
            // Each half carries ten bits: D83D DE00 gives 0x3D and 0x200, hence U+1F600.
            appendUtf8(out, 0x10000 + ((high << 10) | low));
            // Skips the low half, which would otherwise be written again as an unpaired surrogate.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, replacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Needs pos below bytes.size(), as the lead byte is read unchecked.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byteAt(pos);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The bounds of the second byte only; some lead bytes narrow them below, while later bytes
    // take the full 80 to BF range.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;   // no overlong forms
        high = lead == 0xED ? 0x9F : high; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;   // no overlong forms
        high = lead == 0xF4 ? 0x8F : high; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // The length test must come first: it keeps the reads at pos + 1 and beyond inside the text.
    if (bytes.size() - pos < length || byteAt(pos + 1) < low || byteAt(pos + 1) > high) {
        return 0;
    }
    for (std::size_t i = pos + 2; i < pos + length; ++i) {
        if (byteAt(i) < 0x80 || byteAt(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::optional<std::u16string> fromUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        // One malformed sequence rejects the whole text; going on with length 0 would also never
        // advance i.
        if (length == 0) {
            return std::nullopt;
        }
        // The lead byte's own bits, then six from each continuation byte.
        constexpr std::uint8_t leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        // The table is indexed by sequence length, 1 to 4. E2 82 AC starts as 0x2, grows to 0x82
        // and ends as 0x20AC.
        char32_t codePoint = static_cast<std::uint8_t>(bytes[i]) & leadBits[length];
        for (std::size_t k = 1; k < length; ++k) {
            codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(bytes[i + k]) & 0x3Fu);
        }
        if (codePoint >= 0x10000) {
            // The reverse of the pairing in toUtf8: U+1F600 less 0x10000 is 0xF600, which splits
            // into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
        i += length;
    }
    return out;
}

std::optional<unsigned> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

void appendHexByte(std::string& out, std::uint8_t byte) {
    constexpr std::string_view hexDigits = "0123456789abcdef";
    // Both indexes lie between 0 and 15, so they stay within the digits; 0x1F gives "1f".
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

std::string escapeJsonString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    for (const char c : utf8) {
        // Where char is signed, bytes of multi-byte sequences are negative and would pass the test
        // for control bytes below; as unsigned values they do not.
        const auto byte = static_cast<unsigned char>(c);
        if (const char escape = shortEscape(byte); escape != '\0') {
            out += '\\';
            out += escape;
        } else if (byte < 0x20) {
            out += "\\u00";
            appendHexByte(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string jsonEscape(std::u16string_view text) {
    // Escaping comes last because it works on UTF-8 bytes; trimming comes first, while white space
    // is still one unit per character.
    return escapeJsonString(toUtf8(trimText(text)));
}

std::u16string displayTextOf(std::string_view bytes) {
    if (std::optional<std::u16string> text = fromUtf8(bytes)) {
        return *text;
    }
    std::u16string shown;
    // Works per byte, so once the text is malformed even an intact two-byte character in it shows
    // as two U+FFFD.
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x80 ? static_cast<char16_t>(byte) : u'\uFFFD';
    }
    return shown;
}
