/*
 * Reads one flat JSON object into members and prints such members with secret values masked.
 * Scanning goes left to right by position: each helper takes the text and an offset and returns
 * the offset after what it used, and readFlatJsonObject chains them. Keys are decoded so they can
 * be compared, while values keep their spelling as sent. The printer quotes the keys again, so its
 * output can differ from the input in spacing and key escapes.
 */
#include "tools/virtual-printer/flat_json.h"

#include "config/text.h"
#include "tools/virtual-printer/secret_scanner.h"

namespace {

constexpr std::string_view memberIndent = "    ";

bool isJsonWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the size of the text when nothing else follows, so callers check the position before
// they read there.
std::size_t skipWhiteSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isJsonWhiteSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

// The code unit of the four hex digits at `pos`, if they are there.
std::optional<char16_t> hexUnit(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const std::optional<unsigned> digit = hexDigitValue(text[i]);
        if (!digit) {
            return std::nullopt;
        }
        // Each digit moves the earlier ones up four bits: 00e9 gives 0, 0, 14, then 14 * 16 + 9 =
        // 233.
        unit = unit * 16 + *digit;
    }
    return static_cast<char16_t>(unit);
}

// Gives nothing for 'u' as well, which scanString then handles as a Unicode escape.
std::optional<char> simpleEscape(char c) {
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '/':
        return '/';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return std::nullopt;
    }
}

// A string token that starts with the quotation mark at `open`.
struct StringToken {
    // Filled even when the token is not valid, so a caller must check valid before relying on it
    // as JSON.
    std::string decoded;
    std::size_t contentEnd = 0; // the closing quotation mark, or the end of the text
    std::size_t after = 0;      // just past the closing quotation mark, or the end of the text
    bool valid = false;         // closed, and every escape and character allowed by JSON
};

// Decodes \uXXXX at `pos` (just past the backslash and the u), pairing surrogates; returns the position
// after what it used, or nothing when the digits are not there.
std::optional<std::size_t> decodeUnicodeEscape(std::string_view text, std::size_t pos, std::string& out) {
    const std::optional<char16_t> unit = hexUnit(text, pos);
    if (!unit) {
        return std::nullopt;
    }
    pos += 4;
    // Characters above FFFF are written in JSON as two escapes, a high surrogate and then a low
    // one.
    if (isHighSurrogate(*unit) && text.substr(pos, 2) == "\\u") {
        const std::optional<char16_t> low = hexUnit(text, pos + 2);
        if (low && isLowSurrogate(*low)) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(*unit) - 0xD800) << 10) + (*low - 0xDC00));
            return pos + 6;
        }
    }
    // A surrogate without its partner has no UTF-8 form, so the replacement character stands in.
    // Only the first escape is used up here; one that follows it is decoded on its own in the next
    // round of scanString.
    appendUtf8(out, isHighSurrogate(*unit) || isLowSurrogate(*unit) ? replacementCharacter : char32_t{*unit});
    return pos;
}

// Reads the string token at `open` as far as it goes: a broken escape is taken literally and an
// unclosed string runs to the end of the text, so that cut-off text can still be scanned.
StringToken scanString(std::string_view text, std::size_t open) {
    StringToken token;
    token.valid = true;
    std::size_t pos = open + 1;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"') {
            token.contentEnd = pos;
            token.after = pos + 1;
            return token;
        }
        // The cast matters where char is signed: UTF-8 bytes from 80 up would be negative and be
        // taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            token.valid = false;
        }
        // A backslash that is the very last character has nothing to escape and is kept as it is;
        // the loop then ends and the token counts as unclosed.
        if (c != '\\' || pos + 1 >= text.size()) {
            token.decoded += c;
            ++pos;
            continue;
        }
        const char escape = text[pos + 1];
        if (const std::optional<char> simple = simpleEscape(escape)) {
            token.decoded += *simple;
            pos += 2;
        } else if (escape == 'u') {
            if (const std::optional<std::size_t> next = decodeUnicodeEscape(text, pos + 2, token.decoded)) {
                pos = *next;
            } else {
                token.valid = false;
                // Drops the backslash and keeps the 'u'; whatever stands in place of the digits is
                // read next as ordinary characters.
                token.decoded += escape;
                pos += 2;
            }
        } else {
            token.valid = false;
            token.decoded += escape;
            pos += 2;
        }
    }
    token.valid = false;
    token.contentEnd = text.size();
    token.after = text.size();
    return token;
}

// The end of the JSON number at `pos`, or nothing when no valid number starts there.
std::optional<std::size_t> scanNumber(std::string_view text, std::size_t pos) {
    const auto digitsFrom = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && isDigit(text[end])) {
            ++end;
        }
        return end;
    };
    if (pos < text.size() && text[pos] == '-') {
        ++pos;
    }
    if (pos >= text.size() || !isDigit(text[pos])) {
        return std::nullopt;
    }
    // JSON allows no leading zeros, so a zero ends the integer part. For 012 the scan stops after
    // the 0, and readFlatJsonObject refuses the object because it finds a 1 where a comma or brace
    // must be.
    pos = text[pos] == '0' ? pos + 1 : digitsFrom(pos);
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t end = digitsFrom(pos + 1);
        // A point needs at least one digit after it, so "1." is refused; the same goes for an
        // exponent such as "1e+" below.
        if (end == pos + 1) {
            return std::nullopt;
        }
        pos = end;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        const std::size_t end = digitsFrom(pos);
        if (end == pos) {
            return std::nullopt;
        }
        pos = end;
    }
    return pos;
}

// The key quoted again for display, with the escapes JSON needs.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            // Control characters get the four-digit form: two zeros here, and the byte's own two
            // hex digits from appendHexByte.
            out += "\\u00";
            appendHexByte(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace

std::optional<std::vector<FlatJsonMember>> readFlatJsonObject(std::string_view text) {
    std::vector<FlatJsonMember> members;
    std::size_t pos = skipWhiteSpace(text, 0);
    if (pos >= text.size() || text[pos] != '{') {
        return std::nullopt;
    }
    pos = skipWhiteSpace(text, pos + 1);
    // An empty object skips the loop and goes straight to the check for the closing brace, which
    // also refuses text that ends after the opening one.
    bool expectMember = pos < text.size() && text[pos] != '}';
    while (expectMember) {
        if (pos >= text.size() || text[pos] != '"') {
            return std::nullopt;
        }
        StringToken key = scanString(text, pos);
        if (!key.valid) {
            return std::nullopt;
        }
        pos = skipWhiteSpace(text, key.after);
        if (pos >= text.size() || text[pos] != ':') {
            return std::nullopt;
        }
        pos = skipWhiteSpace(text, pos + 1);
        FlatJsonMember member{std::move(key.decoded), {}, false};
        if (pos < text.size() && text[pos] == '"') {
            const StringToken value = scanString(text, pos);
            if (!value.valid) {
                return std::nullopt;
            }
            // Cut from the text with both quotation marks and its escapes untouched; the decoded
            // form served only to check it.
            member.value = std::string(text.substr(pos, value.after - pos));
            member.isString = true;
            pos = value.after;
        } else {
            // Whatever is not a string must be a number, which is how true, null, nested objects
            // and a missing value are refused.
            const std::optional<std::size_t> end = scanNumber(text, pos);
            if (!end) {
                return std::nullopt;
            }
            member.value = std::string(text.substr(pos, *end - pos));
            pos = *end;
        }
        members.push_back(std::move(member));
        pos = skipWhiteSpace(text, pos);
        // After a comma the loop must find another key, so a trailing comma as in {"a":1,} is
        // refused at the brace.
        expectMember = pos < text.size() && text[pos] == ',';
        if (expectMember) {
            pos = skipWhiteSpace(text, pos + 1);
        }
    }
    if (pos >= text.size() || text[pos] != '}') {
        return std::nullopt;
    }
    // Only white space may follow the closing brace.
    if (skipWhiteSpace(text, pos + 1) != text.size()) {
        return std::nullopt;
    }
    return members;
}

bool isSecretMember(std::string_view key) {
    return key == secretMemberName;
}

std::vector<std::string> prettyPrintFlatJson(const std::vector<FlatJsonMember>& members) {
    std::vector<std::string> lines{"{"};
    for (std::size_t i = 0; i < members.size(); ++i) {
        const FlatJsonMember& member = members[i];
        std::string line{memberIndent};
        line += quoted(member.key);
        line += ": ";
        if (isSecretMember(member.key)) {
            // The quotation marks stay for a string, so its kind still shows, but the mask has a
            // fixed length and does not give away the secret's.
            line += member.isString ? "\"" + std::string(maskedSecret) + "\"" : std::string(maskedSecret);
        } else {
            // Values from readFlatJsonObject hold no raw control characters, as it refuses such
            // strings, so the line cannot break here.
            line += member.value;
        }
        if (i + 1 < members.size()) {
            line += ',';
        }
        lines.push_back(std::move(line));
    }
    lines.emplace_back("}");
    return lines;
}
