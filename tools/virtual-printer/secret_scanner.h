#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// Finds secret values (the DeviceSecret or broker password of a configuration) in bytes that may be anything:
// JSON text, text cut off anywhere, noise. It goes by pattern, not by parsing: the member name "Pass" in
// quotation marks, each letter written plainly or as a \u escape, then optional white space and a colon.
// What follows is secret: a string up to its closing quotation mark, or a bare value up to white space, a
// quotation mark, a comma or a closing brace. A control character ends a value as well, since JSON text
// never holds one unescaped. Quotation marks are not paired up, so a stray one elsewhere changes nothing.
//
// The bytes are read one at a time in the order they arrived, in any pieces: a value left open by one piece
// goes on in the next.

// The member whose value is secret.
inline constexpr std::string_view secretMemberName = "Pass";

// Byte range [begin, end) of a text.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const TextRange&) const = default;
};

class SecretScanner {
public:
    // The end of a range whose value is still being read.
    static constexpr std::size_t openEnd = std::numeric_limits<std::size_t>::max();

    // Reads the next byte, found at `offset` (any running count). A value that begins is added to `ranges`
    // with the end openEnd, which is set when the value ends; until then it must stay the last range. A
    // value may be empty: "" or a comma right after the colon.
    void take(std::uint8_t byte, std::size_t offset, std::vector<TextRange>& ranges);

    // True when the next byte may belong to a secret value: after the colon, or inside the value.
    bool expectsSecret() const;

private:
    enum class State : std::uint8_t { Idle, Name, AfterName, AfterColon, String, StringEscape, Bare };

    void takeNameByte(std::uint8_t byte);
    void startOver(std::uint8_t byte);

    State state = State::Idle;
    std::size_t lettersMatched = 0; // of the name, in State::Name
    std::size_t escapeMatched = 0;  // bytes of the current letter's \u escape matched so far
};

// The ranges of `text` that hold secret values, as SecretScanner finds them when `text` is all there is.
std::vector<TextRange> secretValueRanges(std::string_view text);
