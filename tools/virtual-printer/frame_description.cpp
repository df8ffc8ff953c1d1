/*
 * Turns one decoded frame into the text shown for it: a headline with framing, code, name and
 * size, then a body chosen by the frame's kind. Secret ranges arrive as offsets into the whole
 * frame; secretsWithin rebases them to the payload, and the masking helpers then put the mask in
 * their place. Text taken from the frame passes through printableText last, after masking, because
 * escaping changes lengths and would shift the ranges.
 */
#include "tools/virtual-printer/frame_description.h"

#include "config/text.h"

#include "tools/virtual-printer/flat_json.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view indent = "    ";
constexpr std::size_t hexBytesPerLine = 16;
constexpr std::string_view hexDigits = "0123456789ABCDEF";

void appendHexByteUpper(std::string& out, std::uint8_t byte) {
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

// Printer codes take two bytes, high byte first; cloud box codes take one. A code of 0x0102 gives
// "01 02" for a printer frame and "02" for a box frame.
std::string hexCode(const DecodedFrame& frame) {
    std::string text;
    if (isPrinterFrame(frame.kind)) {
        appendHexByteUpper(text, static_cast<std::uint8_t>(frame.code >> 8));
        text += ' ';
    }
    appendHexByteUpper(text, static_cast<std::uint8_t>(frame.code & 0xFF));
    return text;
}

std::string escapedByte(std::uint8_t byte) {
    std::string text = "\\x";
    appendHexByteUpper(text, byte);
    return text;
}

// The secret ranges of the frame that touch its bytes [begin, begin + size), relative to `begin`.
std::vector<TextRange> secretsWithin(const DecodedFrame& frame, std::size_t begin, std::size_t size) {
    std::vector<TextRange> within;
    const std::size_t end = begin + size;
    for (const TextRange& secret : frame.secrets) {
        const bool overlaps = secret.begin < end && secret.end > begin;
        // An empty secret on the first or last edge fails the overlap test, yet its place must
        // still be masked. With begin 10 and size 5, an empty secret at 15 is kept as {5, 5}.
        const bool emptyWithin = secret.begin == secret.end && secret.begin >= begin && secret.begin <= end;
        if (overlaps || emptyWithin) {
            // Clipped to the window first, so the subtraction cannot go below zero: with begin 10
            // and size 20, a secret at 5 to 14 becomes {0, 4}.
            within.push_back({std::max(secret.begin, begin) - begin, std::min(secret.end, end) - begin});
        }
    }
    return within;
}

// `text` with each secret range replaced by the mask.
std::string maskedText(std::string_view text, const std::vector<TextRange>& secrets) {
    std::string out;
    std::size_t pos = 0;
    for (const TextRange& secret : secrets) {
        // Ranges must come in ascending order without overlap. If one began before pos, the
        // unsigned difference would wrap and the rest of the text would be copied unmasked.
        out.append(text.substr(pos, secret.begin - pos));
        out += maskedSecret;
        pos = secret.end;
    }
    out.append(text.substr(pos));
    return out;
}

// The bytes in hex, sixteen to a line, each secret range replaced by the mask.
std::vector<std::string> maskedHexLines(std::string_view bytes, const std::vector<TextRange>& secrets) {
    // Every byte is one token; a secret is one token, whatever its length.
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    // Continues from the shared pos, which the loop below moves past each secret, so hidden bytes
    // never become tokens.
    const auto appendBytes = [&](std::size_t end) {
        for (; pos < end; ++pos) {
            std::string token;
            appendHexByteUpper(token, static_cast<std::uint8_t>(bytes[pos]));
            tokens.push_back(std::move(token));
        }
    };
    for (const TextRange& secret : secrets) {
        appendBytes(secret.begin);
        tokens.emplace_back(maskedSecret);
        pos = secret.end;
    }
    appendBytes(bytes.size());

    std::vector<std::string> lines;
    // Lines are cut by tokens, not bytes, so the layout does not give away a secret's length: 40
    // bytes with a secret at 10 to 30 make 10 + 1 + 10 = 21 tokens, a line of 16 and one of 5.
    for (std::size_t i = 0; i < tokens.size(); i += hexBytesPerLine) {
        std::string line;
        for (std::size_t j = i; j < std::min(i + hexBytesPerLine, tokens.size()); ++j) {
            line += j == i ? "" : " ";
            line += tokens[j];
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Quotes and backslashes are escaped first and unprintable bytes last. The other way round, the
// backslashes that printableText writes would be doubled; this way a backslash in the identity
// shows as two and an escape as one.
std::string quotedIdentity(std::string_view identity, const std::vector<TextRange>& secrets) {
    std::string out = "\"";
    std::size_t pos = 0;
    const auto appendQuoted = [&](std::size_t end) {
        for (; pos < end; ++pos) {
            const char c = identity[pos];
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
    };
    for (const TextRange& secret : secrets) {
        appendQuoted(secret.begin);
        out += maskedSecret;
        pos = secret.end;
    }
    appendQuoted(identity.size());
    return printableText(out + "\"");
}

std::string_view commandName(FrameKind kind) {
    switch (kind) {
    case FrameKind::PrinterConfiguration:
    case FrameKind::BoxConfiguration:
        return "configuration";
    case FrameKind::PrinterSn:
    case FrameKind::BoxSn:
        return "SN";
    case FrameKind::PrinterSnEnd:
        return "end of SN (no data)";
    case FrameKind::PrinterSelfTest:
        return "print the self-test page";
    case FrameKind::PrinterCommand:
        return "unknown command";
    case FrameKind::NotUnderstood:
        break;
    }
    return "not understood";
}

// A printer frame that stopped after its three prefix bytes reads "INCOMPLETE printer command 1B
// 1C 1D, cut short before its code (3 bytes, cut short)".
std::string headline(const DecodedFrame& frame) {
    std::string line = frame.complete ? "" : "INCOMPLETE ";
    if (frame.kind == FrameKind::NotUnderstood) {
        line += "not understood";
    } else if (isPrinterFrame(frame.kind) && !frame.complete && frame.code == 0 && frame.bytes.size() < 5) {
        // Three prefix bytes and two code bytes make five; with fewer, and the code still 0,
        // hexCode would print a "00 00" that never arrived.
        line += "printer command 1B 1C 1D, cut short before its code";
    } else {
        line += isPrinterFrame(frame.kind) ? "printer command " : "cloud box frame \"SW\" ";
        line += hexCode(frame);
        line += ' ';
        line += commandName(frame.kind);
    }
    line += " (" + std::to_string(frame.bytes.size()) + (frame.bytes.size() == 1 ? " byte" : " bytes");
    line += frame.complete ? ")" : ", cut short)";
    return line;
}

void appendLines(std::string& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        out += indent;
        out += line;
        out += '\n';
    }
}

void appendJson(std::string& out, const DecodedFrame& frame) {
    // An incomplete frame is not parsed at all, so its text always takes the masked path at the
    // end.
    const std::optional<std::vector<FlatJsonMember>> members =
        frame.complete ? readFlatJsonObject(frame.data) : std::nullopt;
    if (members) {
        out += ": JSON text of " + std::to_string(frame.data.size()) + " bytes\n";
        std::vector<std::string> lines = prettyPrintFlatJson(*members);
        // Escaped line by line, as printableText would turn a line break inside a joined text into
        // \x0A. This branch does not use frame.secrets: what is hidden here depends on
        // prettyPrintFlatJson.
        for (std::string& line : lines) {
            line = printableText(line);
        }
        appendLines(out, lines);
        return;
    }
    out += frame.complete ? ": not a flat JSON object, as received:\n" : ": the text that arrived:\n";
    // Masked before escaping, since the ranges count raw bytes. Line breaks in the payload come
    // out as \x0A, so the whole text stays on one indented line.
    appendLines(out, {printableText(
                         maskedText(frame.data, secretsWithin(frame, frame.dataOffset, frame.data.size())))});
}

void appendIdentity(std::string& out, const DecodedFrame& frame) {
    out +=
        ": identity " + quotedIdentity(frame.data, secretsWithin(frame, frame.dataOffset, frame.data.size()));
    // The length byte follows the printer command code or the cloud box frame code.
    const std::size_t lengthOffset = isPrinterFrame(frame.kind) ? 5 : 3;
    // The offset is the index of the length byte, so a printer frame needs at least six bytes and
    // a box frame four. Below that no length has arrived and none is shown.
    if (frame.bytes.size() > lengthOffset) {
        out += ", length byte " + std::to_string(frame.declaredLength);
    }
    if (!frame.complete) {
        out += ", " + std::to_string(frame.data.size()) + " arrived";
    }
    out += '\n';
}

void appendHex(std::string& out, std::string_view bytes, const std::vector<TextRange>& secrets) {
    const std::vector<std::string> lines = maskedHexLines(bytes, secrets);
    // A single line stays on the headline; more go below it, indented. No lines at all still end
    // the headline with a line break.
    if (lines.size() == 1) {
        out += ": " + lines.front() + '\n';
        return;
    }
    out += lines.empty() ? "\n" : ":\n";
    appendLines(out, lines);
}

} // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[pos++];
            continue;
        }
        // ASCII bytes that get here are control characters or 0x7F; length 0 sends them to the
        // same \xNN escape as a byte that starts no valid sequence. Only that one byte is skipped,
        // so decoding resumes at the next.
        const std::size_t length = byte < 0x80 ? 0 : utf8SequenceLength(text, pos);
        if (length == 0) {
            out += escapedByte(byte);
            ++pos;
        } else if (length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[pos + 1]) < 0xA0) {
            // A C1 control character: terminals act on these.
            out += "\\u00";
            appendHexByteUpper(out, static_cast<std::uint8_t>(text[pos + 1]));
            pos += 2;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

std::string describeFrame(const DecodedFrame& frame) {
    std::string out = headline(frame);
    switch (frame.kind) {
    case FrameKind::PrinterConfiguration:
    case FrameKind::BoxConfiguration:
        appendJson(out, frame);
        break;
    case FrameKind::PrinterSn:
    case FrameKind::BoxSn:
        appendIdentity(out, frame);
        break;
    case FrameKind::PrinterCommand:
        if (frame.data.empty()) {
            out += '\n';
        } else {
            appendHex(out, frame.data, secretsWithin(frame, frame.dataOffset, frame.data.size()));
        }
        break;
    case FrameKind::NotUnderstood:
        // Takes the whole frame, so the secret ranges fit without rebasing. The temporary string
        // lives until the call returns, which is as long as the view of it is needed.
        appendHex(out, std::string(frame.bytes.begin(), frame.bytes.end()), frame.secrets);
        break;
    case FrameKind::PrinterSnEnd:
    case FrameKind::PrinterSelfTest:
        out += '\n';
        break;
    }
    return out;
}
