/*
 * Picks secret values out of a byte stream with a small state machine. `take` moves it on by one
 * byte: a quotation mark starts a try at the name, `takeNameByte` matches the letters, and after
 * the colon a range is opened at the back of the caller's vector, to be closed when the value
 * ends. Progress sits in the state and two counters, so input may be split at any byte, provided
 * one scanner and one vector see the pieces in order.
 */
#include "tools/virtual-printer/secret_scanner.h"

#include "config/text.h"

#include <optional>

namespace {

bool isJsonWhiteSpace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool isControl(std::uint8_t byte) {
    return byte < 0x20;
}

bool endsBareValue(std::uint8_t byte) {
    return isControl(byte) || byte == ' ' || byte == '"' || byte == ',' || byte == '}';
}

// A letter of the name may be written as \u and four hex digits: the backslash, the u, then the digits.
constexpr std::size_t escapeDigitsFrom = 2;
constexpr std::size_t escapeLength = escapeDigitsFrom + 4;

// Only the last range can be open. With none open this does nothing, which lets
// `secretValueRanges` call it at the end of any text.
void endValue(std::vector<TextRange>& ranges, std::size_t offset) {
    if (!ranges.empty() && ranges.back().end == SecretScanner::openEnd) {
        ranges.back().end = offset;
    }
}

} // namespace

void SecretScanner::take(std::uint8_t byte, std::size_t offset, std::vector<TextRange>& ranges) {
    switch (state) {
    case State::Idle:
        startOver(byte);
        return;
    case State::Name:
        takeNameByte(byte);
        return;
    case State::AfterName:
        if (byte == ':') {
            state = State::AfterColon;
        } else if (!isJsonWhiteSpace(byte)) {
            // The byte that breaks the pattern may itself be a quotation mark that opens the name,
            // so it is judged afresh, not dropped.
            startOver(byte);
        }
        return;
    case State::AfterColon:
        if (isJsonWhiteSpace(byte)) {
            return;
        }
        if (byte == '"') {
            ranges.push_back({offset + 1, openEnd});
            state = State::String;
        } else if (isControl(byte)) {
            state = State::Idle;
        } else if (endsBareValue(byte)) {
            // Only a comma or a closing brace gets here, the other ending bytes being dealt with
            // above: the value is empty and its range is closed at once.
            ranges.push_back({offset, offset});
            startOver(byte);
        } else {
            ranges.push_back({offset, openEnd});
            state = State::Bare;
        }
        return;
    case State::String:
        if (byte == '"' || isControl(byte)) {
            endValue(ranges, offset);
            state = State::Idle;
        } else if (byte == '\\') {
            state = State::StringEscape;
        }
        return;
    case State::StringEscape:
        if (isControl(byte)) {
            endValue(ranges, offset);
            state = State::Idle;
        } else {
            state = State::String;
        }
        return;
    case State::Bare:
        if (endsBareValue(byte)) {
            endValue(ranges, offset);
            startOver(byte);
        }
        return;
    }
}

bool SecretScanner::expectsSecret() const {
    switch (state) {
    case State::AfterColon:
    case State::String:
    case State::StringEscape:
    case State::Bare:
        return true;
    case State::Idle:
    case State::Name:
    case State::AfterName:
        break;
    }
    return false;
}

void SecretScanner::takeNameByte(std::uint8_t byte) {
    if (lettersMatched == secretMemberName.size()) {
        if (byte == '"') {
            state = State::AfterName;
        } else {
            startOver(byte);
        }
        return;
    }
    const auto letter = static_cast<unsigned>(secretMemberName[lettersMatched]);
    bool matched = false;
    if (escapeMatched == 0) {
        matched = byte == letter || byte == '\\';
        escapeMatched = byte == letter ? 0 : 1;
    } else if (escapeMatched == 1) {
        matched = byte == 'u';
        ++escapeMatched;
    } else {
        const std::size_t shift = 4 * (escapeLength - 1 - escapeMatched);
        matched = hexDigitValue(static_cast<char>(byte)) == ((letter >> shift) & 0x0F);
        ++escapeMatched;
    }
    if (!matched) {
        startOver(byte);
    } else if (escapeMatched == 0 || escapeMatched == escapeLength) {
        escapeMatched = 0;
        ++lettersMatched;
    }
}

void SecretScanner::startOver(std::uint8_t byte) {
    state = byte == '"' ? State::Name : State::Idle;
    lettersMatched = 0;
    escapeMatched = 0;
}

std::vector<TextRange> secretValueRanges(std::string_view text) {
    SecretScanner scanner;
    std::vector<TextRange> ranges;
    for (std::size_t i = 0; i < text.size(); ++i) {
        scanner.take(static_cast<std::uint8_t>(text[i]), i, ranges);
    }
    // A text cut off inside its value still gets a closed range: "Pass":"ab without the closing
    // mark gives [8, 10).
    endValue(ranges, text.size());
    return ranges;
}
