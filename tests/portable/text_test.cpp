/*
 * Checks the conversions between UTF-16 text and UTF-8 bytes, white-space trimming and JSON
 * escaping. Most tests are tables run in a loop, with SCOPED_TRACE naming the failing row. The
 * functions treat special input differently, and callers depend on it: trimText keeps a zero unit
 * as content while toUtf8 and jsonEscape stop there, and toUtf8 replaces an unpaired surrogate
 * while fromUtf8 refuses malformed bytes altogether.
 */
#include "config/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

using namespace std::string_literals;

namespace {

std::string readableBytes(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        // Two hex digits, a space and the closing zero take four of the five chars.
        std::array<char, 5> hex{};
        // The cast matters where char is signed: the byte E4 would otherwise widen to a negative
        // int, print as FFFFFFE4 and be cut off by the buffer.
        std::snprintf(hex.data(), hex.size(), "%02X ", static_cast<unsigned char>(c));
        shown += hex.data();
    }
    return shown;
}

struct TextCase {
    const char* name;
    std::u16string input;
    std::u16string expected;
};

struct BytesCase {
    const char* name;
    std::u16string input;
    std::string expected;
};

TEST(WhiteSpace, EveryUnicodeWhiteSpaceUnitCounts) {
    constexpr std::array<char16_t, 25> whiteSpace{
        u'\u0009', u'\u000A', u'\u000B', u'\u000C', u'\u000D', u'\u0020', u'\u0085', u'\u00A0', u'\u1680',
        u'\u2000', u'\u2001', u'\u2002', u'\u2003', u'\u2004', u'\u2005', u'\u2006', u'\u2007', u'\u2008',
        u'\u2009', u'\u200A', u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000'};
    for (const char16_t unit : whiteSpace) {
        EXPECT_TRUE(isWhiteSpace(unit)) << std::hex << static_cast<unsigned>(unit);
    }

    // No other unit of the whole 16-bit range, surrogates included, is white space.
    int count = 0;
    // The counter is wider than 16 bits on purpose: a char16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        count += isWhiteSpace(static_cast<char16_t>(unit)) ? 1 : 0;
    }
    // The listed units have all been checked above, so an equal count leaves room for no others.
    // This holds only while the list has no duplicates.
    EXPECT_EQ(count, static_cast<int>(whiteSpace.size()));
}

TEST(WhiteSpace, LookAlikesAndNeighboursAreNot) {
    constexpr std::array<char16_t, 14> notWhiteSpace{u'\0',     u'\u0008', u'\u000E', u'\u001F', u'\u0021',
                                                     u'\u0084', u'\u0086', u'\u180E', u'\u200B', u'\u2060',
                                                     u'\uFEFF', u'\u3001', 0xD800,    0xDFFF};
    for (const char16_t unit : notWhiteSpace) {
        EXPECT_FALSE(isWhiteSpace(unit)) << std::hex << static_cast<unsigned>(unit);
    }
}

TEST(TrimText, RemovesWhiteSpaceAroundAndKeepsItInside) {
    // The outer braces are for std::array and the inner ones for the array it wraps. In the last
    // row the s suffix keeps the text beyond the zero unit, so the trailing space there is really
    // seen and trimmed.
    const std::array<TextCase, 11> cases{{
        {"spaces and tab", u"  abc\t", u"abc"},
        {"only white space", u" \t\r\n \u000B\u000C", u""},
        {"empty", u"", u""},
        {"inner space kept", u"a b", u"a b"},
        {"inner white space kept while outer goes", u"\t a \u3000 b \n", u"a \u3000 b"},
        {"no-break space and ideographic space", u"\u00A0abc\u3000", u"abc"},
        {"next line and line separator", u"\u0085x\u2028", u"x"},
        {"narrow and medium spaces", u"\u202Fx\u205F\u1680", u"x"},
        {"only ideographic spaces", u"\u3000\u3000", u""},
        {"zero width space is content", u"\u200Bx\u200B", u"\u200Bx\u200B"},
        {"embedded zero is content", u" a\0b "s, u"a\0b"s},
    }};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimText(c.input), c.expected);
    }
}

TEST(TrimText, LeavesSurrogatesAtTheEndsAlone) {
    // Half a surrogate pair is not white space, so trimming has to stop at it and leave the repair
    // to the UTF-8 conversion.
    const std::u16string lone = u" "s + char16_t{0xD800} + u" "s;
    EXPECT_EQ(trimText(lone), std::u16string(1, char16_t{0xD800}));
}

TEST(ToUtf8, EncodesEveryLengthClass) {
    // UTF-8 takes one byte up to U+007F, two up to U+07FF, three up to U+FFFF and four beyond, and
    // the rows sit on both sides of each limit. U+00E9, for example, is 00011 101001 in bits,
    // which gives C3 A9.
    const std::array<BytesCase, 12> cases{{
        {"empty", u"", ""},
        {"ASCII, white space not trimmed", u" abc ", " abc "},
        {"U+007F stays one byte", u"\u007F", "\x7F"},
        {"U+0080", u"\u0080", "\xC2\x80"},
        {"U+00E9", u"\u00E9", "\xC3\xA9"},
        {"U+07FF", u"\u07FF", "\xDF\xBF"},
        {"U+0800", u"\u0800", "\xE0\xA0\x80"},
        {"CJK U+4E2D", u"\u4E2D", "\xE4\xB8\xAD"},
        {"CJK pair", u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
        {"U+10000 as a pair", u"\U00010000", "\xF0\x90\x80\x80"},
        {"U+1F600 as a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    }};
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8(c.input), c.expected);
    }
    // The highest code point there is, stored as the pair DBFF DFFF.
    EXPECT_EQ(toUtf8(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
}

TEST(ToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Together these two form U+1F600: less 0x10000 it is 0xF600, whose upper ten bits 0x3D are
    // added to 0xD800 and whose lower ten bits 0x200 are added to 0xDC00.
    const char16_t high = 0xD83D;
    const char16_t low = 0xDE00;
    // Each unpaired unit costs one replacement character and must not swallow its neighbour: of
    // two highs and a low, the first high is replaced and the second still pairs with the low. In
    // the last row the zero unit ends the text, so the low after it leaves no trace.
    const std::array<BytesCase, 8> cases{{
        {"lone high", std::u16string{high}, fffd},
        {"lone low", std::u16string{low}, fffd},
        {"lone high before a letter", std::u16string{high, u'a'}, fffd + "a"},
        {"lone low after a letter", std::u16string{u'a', low}, "a" + fffd},
        {"reversed pair", std::u16string{low, high}, fffd + fffd},
        {"two highs then a low", std::u16string{high, high, low}, fffd + "\xF0\x9F\x98\x80"},
        {"pair then lone low", std::u16string{high, low, low}, "\xF0\x9F\x98\x80" + fffd},
        {"high before a zero unit", std::u16string{high, u'\0', low}, fffd},
    }};
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8(c.input), c.expected);
    }
}

TEST(ToUtf8, StopsAtTheFirstZeroUnit) {
    // Without the s suffix the literal itself would end at the zero, and the test would pass
    // whatever toUtf8 did with the rest.
    EXPECT_EQ(toUtf8(u"ab\0cd"s), "ab");
    EXPECT_EQ(toUtf8(u"\0abc"s), "");
    EXPECT_EQ(toUtf8(u"\u4E2D\0\u6587"s), "\xE4\xB8\xAD");
}

TEST(JsonEscape, EscapesExactlyWhatJsonNeeds) {
    const std::array<BytesCase, 20> cases{{
        {"quote and backslash", u"a\"b\\c", "a\\\"b\\\\c"},
        {"backspace", u"a\bb", "a\\bb"},
        {"form feed", u"a\fb", "a\\fb"},
        {"line feed inside", u"a\nb", "a\\nb"},
        {"line feed at the ends is trimmed", u"\na\n", "a"},
        {"carriage return", u"a\rb", "a\\rb"},
        {"tab", u"a\tb", "a\\tb"},
        {"U+0001", u"a\u0001b", "a\\u0001b"},
        {"U+001B lower case", u"a\u001Bb", "a\\u001bb"},
        {"U+001F", u"a\u001Fb", "a\\u001fb"},
        {"vertical tab between letters", u"a\u000Bb", "a\\u000bb"},
        {"U+007F raw", u"a\u007Fb",
         "a\x7F"
         "b"},
        {"solidus raw", u"a/b", "a/b"},
        {"CJK raw, trimmed", u"  \u4E2D\u6587  ", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"astral raw", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"unpaired surrogate as U+FFFD", std::u16string{u'a', char16_t{0xDC00}}, "a\xEF\xBF\xBD"},
        {"trimmed with ideographic space", u"\u3000 key \u00A0", "key"},
        {"only white space", u" \t ", ""},
        {"stops at a zero unit", u"a\"\0\"b"s, "a\\\""},
        {"plain text unchanged", u"Hello, World!", "Hello, World!"},
    }};
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonEscape(c.input), c.expected);
    }
}

TEST(JsonEscape, EveryControlByteHasItsEscape) {
    // Zero is left out because it ends the text, and 0x20 is the first unit that needs no escape
    // for being a control.
    for (char16_t unit = 0x01; unit < 0x20; ++unit) {
        std::string expected;
        switch (unit) {
        case 0x08:
            expected = "\\b";
            break;
        case 0x09:
            expected = "\\t";
            break;
        case 0x0A:
            expected = "\\n";
            break;
        case 0x0C:
            expected = "\\f";
            break;
        case 0x0D:
            expected = "\\r";
            break;
        default: {
            std::array<char, 8> text{};
            std::snprintf(text.data(), text.size(), "\\u%04x", static_cast<unsigned>(unit));
            expected = text.data();
        }
        }
        // Letters around the unit keep white-space controls from being trimmed away.
        EXPECT_EQ(jsonEscape(u"<"s + unit + u">"s), "<" + expected + ">") << static_cast<unsigned>(unit);
    }
}

TEST(FromUtf8, DecodesWhatToUtf8Encodes) {
    // The last text joins the code points on either side of the one, two and three byte limits. A
    // zero unit or an unpaired surrogate has no place here, since toUtf8 does not preserve them
    // and the round trip would fail.
    const std::array<std::u16string, 5> texts{u"", u"plain ASCII", u"\u4E2D\u6587 and \u00E9",
                                              u"\U0001F600 outside the BMP",
                                              u"\u007F\u0080\u07FF\u0800\uFFFF"};
    for (const std::u16string& text : texts) {
        // The result is an optional, so the empty text must come back as an empty string and not
        // as no value.
        EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    }
    EXPECT_EQ(fromUtf8("\xE4\xB8\xAD"), u"\u4E2D");
}

TEST(FromUtf8, RefusesWhatIsNotWellFormed) {
    // One bad sequence refuses the whole text, even after a good letter as in the second row. By
    // arithmetic alone some of these would decode: ED A0 80 gives 0xD800 and F4 90 80 80 gives
    // 0x110000, so the decoder has to check the range of the value as well as the shape of the
    // bytes.
    const std::array<std::string_view, 10> malformed{
        "\x80",             // a continuation byte alone
        "a\xE4\xB8",        // a sequence cut short
        "\xE4\x41\xAD",     // a sequence broken by ASCII
        "\xC0\x80",         // overlong zero
        "\xC1\xBF",         // overlong ASCII
        "\xE0\x80\x80",     // overlong in three bytes
        "\xF0\x80\x80\x80", // overlong in four bytes
        "\xED\xA0\x80",     // an encoded surrogate
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xF5\x80\x80\x80", // a lead byte no sequence has
    };
    for (const std::string_view bytes : malformed) {
        EXPECT_FALSE(fromUtf8(bytes).has_value()) << readableBytes(bytes);
    }
}

TEST(EscapeJsonString, EscapesWithoutTrimming) {
    // This function takes UTF-8 bytes, and the spaces at both ends survive, unlike in jsonEscape.
    EXPECT_EQ(escapeJsonString(" a\"b\\c\n "), " a\\\"b\\\\c\\n ");
    // The bytes of a multi-byte character must pass unchanged. Where char is signed they are
    // negative, and a plain test for less than 0x20 would take them for control characters.
    EXPECT_EQ(escapeJsonString("\xE4\xB8\xAD/\x7F\x01"), "\xE4\xB8\xAD/\x7F\\u0001");
}

} // namespace
