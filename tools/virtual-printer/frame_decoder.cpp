#include "tools/virtual-printer/frame_decoder.h"

#include "device/frame_format.h"

#include <algorithm>
#include <array>

namespace {

using Bytes = std::span<const std::uint8_t>;
using FrameFormat::boxConfigCode;
using FrameFormat::boxHeaderSize;
using FrameFormat::boxMagic;
using FrameFormat::boxSnCode;
using FrameFormat::codeValue;
using FrameFormat::commandEnd;
using FrameFormat::commandStart;
using FrameFormat::lineEnd;
using FrameFormat::printerHeaderSize;

constexpr std::size_t boxPaddingOffset = boxMagic.size() + 2;

// What follows the code of a printer command.
enum class Body : std::uint8_t {
    None,           // 1D 1E 1F at once
    LengthPrefixed, // a length byte, that many bytes, 1D 1E 1F
    TextLine,       // text up to 0D 0A 1D 1E 1F
    UpToEnd,        // anything up to 1D 1E 1F
};

struct PrinterCommandLayout {
    std::uint16_t code;
    FrameKind kind;
    Body body;
};

constexpr std::array printerCommands{
    PrinterCommandLayout{codeValue(FrameFormat::configCommand), FrameKind::PrinterConfiguration,
                         Body::TextLine},
    PrinterCommandLayout{codeValue(FrameFormat::snCommand), FrameKind::PrinterSn, Body::LengthPrefixed},
    PrinterCommandLayout{codeValue(FrameFormat::snTrailerCommand), FrameKind::PrinterSnEnd, Body::None},
    PrinterCommandLayout{codeValue(FrameFormat::selfTestCommand), FrameKind::PrinterSelfTest, Body::None},
};

PrinterCommandLayout printerLayout(std::uint16_t code) {
    for (const PrinterCommandLayout& layout : printerCommands) {
        if (layout.code == code) {
            return layout;
        }
    }
    return {code, FrameKind::PrinterCommand, Body::UpToEnd};
}

template <std::size_t N>
bool matchesAt(Bytes bytes, std::size_t pos, const std::array<std::uint8_t, N>& pattern) {
    return pos + N <= bytes.size() && std::equal(pattern.begin(), pattern.end(), bytes.begin() + pos);
}

// True when the bytes from `pos` to `end` (fewer than the pattern) are how the pattern begins.
template <std::size_t N>
bool beginsPattern(Bytes bytes, std::size_t pos, std::size_t end,
                   const std::array<std::uint8_t, N>& pattern) {
    return end - pos < N && std::equal(bytes.begin() + pos, bytes.begin() + end, pattern.begin());
}

// The bytes [begin, end) of `bytes`, both clamped to its size.
std::string textOf(Bytes bytes, std::size_t begin, std::size_t end) {
    begin = std::min(begin, bytes.size());
    end = std::clamp(end, begin, bytes.size());
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// How many of the last bytes, after `from`, are how a printer command start begins: a command start
// may be arriving there.
std::size_t commandStartBeginningAtEnd(Bytes bytes, std::size_t from) {
    for (std::size_t length = commandStart.size() - 1; length > 0; --length) {
        if (bytes.size() >= from + length &&
            beginsPattern(bytes, bytes.size() - length, bytes.size(), commandStart)) {
            return length;
        }
    }
    return 0;
}

enum class Outcome : std::uint8_t {
    Frame,     // a frame, whole or cut short
    NotAFrame, // no frame begins here
    NeedMore,  // a frame may begin here, but its bytes have not all arrived
};

struct Attempt {
    Outcome outcome = Outcome::NotAFrame;
    DecodedFrame frame;
    std::size_t end = 0;
};

// The bytes held by the decoder, with what it knows of them. Positions are offsets into `bytes`.
struct Window {
    Bytes bytes;
    std::size_t base; // the stream offset of bytes[0]
    bool atEnd;
    MarkerSearch& commandStarts;
    MarkerSearch& commandEnds;
};

// How far the frame at a start may reach.
struct Reach {
    std::size_t limit = 0; // the frame may use the bytes before this
    // True when the bytes from `limit` on can never belong to the frame: the next printer command begins
    // there, the frame has reached the greatest size, or the input has ended. False when more may come.
    bool final = false;
};

Reach reachFrom(const Window& window, std::size_t start) {
    const std::size_t size = window.bytes.size();
    const std::size_t greatest = start + FrameDecoder::maxPieceSize;
    const std::optional<std::size_t> next =
        window.commandStarts.find(window.bytes, window.base, window.base + start + 1);
    if (next && *next - window.base <= greatest) {
        return {*next - window.base, true};
    }
    if (size >= greatest) {
        return {greatest, true};
    }
    if (window.atEnd) {
        return {size, true};
    }
    return {size - commandStartBeginningAtEnd(window.bytes, start + 1), false};
}

// Reads the frame at `start`, within its reach.
class FrameReader {
public:
    FrameReader(const Window& frameWindow, std::size_t at)
        : window(frameWindow), bytes(frameWindow.bytes), start(at), reach(reachFrom(frameWindow, at)) {}

    Attempt printerCommand() const {
        if (reach.limit < start + printerHeaderSize) {
            return shortOf(FrameKind::PrinterCommand, 0, reach.limit);
        }
        const auto code = static_cast<std::uint16_t>((bytes[start + 3] << 8) | bytes[start + 4]);
        const PrinterCommandLayout layout = printerLayout(code);
        const std::size_t dataStart = start + printerHeaderSize;
        switch (layout.body) {
        case Body::None:
            return endsWithMarker(layout.kind, code, dataStart, dataStart);
        case Body::LengthPrefixed: {
            if (reach.limit <= dataStart) {
                return shortOf(layout.kind, code, reach.limit);
            }
            const std::size_t length = bytes[dataStart];
            Attempt attempt = endsWithMarker(layout.kind, code, dataStart + 1, dataStart + 1 + length);
            attempt.frame.declaredLength = length;
            return attempt;
        }
        case Body::TextLine:
        case Body::UpToEnd:
            break;
        }
        const std::optional<std::size_t> end = commandEndFrom(dataStart);
        if (!end) {
            return shortOf(layout.kind, code, dataStart, reach.limit);
        }
        std::size_t dataEnd = *end;
        if (layout.body == Body::TextLine) {
            if (dataEnd < dataStart + lineEnd.size() ||
                !matchesAt(bytes, dataEnd - lineEnd.size(), lineEnd)) {
                return {};
            }
            dataEnd -= lineEnd.size();
        }
        return frame(layout.kind, code, dataStart, dataEnd, *end + commandEnd.size());
    }

    Attempt boxFrame() const {
        const std::uint8_t code = bytes[start + boxMagic.size()];
        const FrameKind kind = code == boxConfigCode ? FrameKind::BoxConfiguration : FrameKind::BoxSn;
        const std::size_t lengthAt = start + boxMagic.size() + 1;
        if (reach.limit <= lengthAt) {
            return shortOf(kind, code, reach.limit);
        }
        for (std::size_t i = start + boxPaddingOffset; i < std::min(start + boxHeaderSize, reach.limit);
             ++i) {
            if (bytes[i] != 0) {
                return {};
            }
        }
        const std::size_t length = bytes[lengthAt];
        const std::size_t dataStart = start + boxHeaderSize;
        Attempt attempt = reach.limit < dataStart + length
                              ? shortOf(kind, code, dataStart, reach.limit)
                              : frame(kind, code, dataStart, dataStart + length, dataStart + length);
        attempt.frame.declaredLength = length;
        return attempt;
    }

private:
    // The first command end at or after `from` that lies whole within the reach.
    std::optional<std::size_t> commandEndFrom(std::size_t from) const {
        const std::optional<std::size_t> found =
            window.commandEnds.find(bytes, window.base, window.base + from);
        if (!found || *found - window.base + commandEnd.size() > reach.limit) {
            return std::nullopt;
        }
        return *found - window.base;
    }

    // A frame whose data [dataStart, dataEnd) is followed by the command end.
    Attempt endsWithMarker(FrameKind kind, std::uint16_t code, std::size_t dataStart,
                           std::size_t dataEnd) const {
        const std::size_t markerEnd = dataEnd + commandEnd.size();
        if (reach.limit >= markerEnd) {
            if (!matchesAt(bytes, dataEnd, commandEnd)) {
                return {};
            }
            return frame(kind, code, dataStart, dataEnd, markerEnd);
        }
        // Whatever part of the command end has arrived must be right.
        if (reach.limit > dataEnd && !beginsPattern(bytes, dataEnd, reach.limit, commandEnd)) {
            return {};
        }
        return shortOf(kind, code, dataStart, reach.limit);
    }

    Attempt frame(FrameKind kind, std::uint16_t code, std::size_t dataStart, std::size_t dataEnd,
                  std::size_t end) const {
        Attempt attempt{Outcome::Frame, {}, end};
        attempt.frame.kind = kind;
        attempt.frame.code = code;
        dataStart = std::min(dataStart, end);
        attempt.frame.data = textOf(bytes, dataStart, std::min(dataEnd, end));
        attempt.frame.dataOffset = dataStart - start;
        attempt.frame.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
        return attempt;
    }

    // The frame has not all arrived: wait for more, unless nothing more can belong to it.
    Attempt shortOf(FrameKind kind, std::uint16_t code, std::size_t dataStart, std::size_t arrived) const {
        if (!reach.final) {
            return {Outcome::NeedMore, {}, 0};
        }
        Attempt attempt = frame(kind, code, dataStart, arrived, arrived);
        attempt.frame.complete = false;
        return attempt;
    }

    Attempt shortOf(FrameKind kind, std::uint16_t code, std::size_t arrived) const {
        return shortOf(kind, code, arrived, arrived);
    }

    const Window& window;
    Bytes bytes;
    std::size_t start;
    Reach reach;
};

bool isBoxFrameStart(Bytes bytes, std::size_t pos) {
    return matchesAt(bytes, pos, boxMagic) && pos + boxMagic.size() < bytes.size() &&
           (bytes[pos + 2] == boxConfigCode || bytes[pos + 2] == boxSnCode);
}

// The bytes from `pos` to the end are fewer than a cloud box frame start and may be how one begins.
bool mayBeginBoxFrame(Bytes bytes, std::size_t pos) {
    const std::size_t end = bytes.size();
    return beginsPattern(bytes, pos, end, boxMagic) ||
           (end - pos == boxMagic.size() && matchesAt(bytes, pos, boxMagic));
}

// `boxFramesMayBegin` is false where the bytes may belong to a secret value, which may hold "SW".
Attempt attemptAt(const Window& window, std::size_t pos, bool boxFramesMayBegin) {
    const Bytes bytes = window.bytes;
    if (matchesAt(bytes, pos, commandStart)) {
        return FrameReader(window, pos).printerCommand();
    }
    if (boxFramesMayBegin && isBoxFrameStart(bytes, pos)) {
        return FrameReader(window, pos).boxFrame();
    }
    if (!window.atEnd && (beginsPattern(bytes, pos, bytes.size(), commandStart) ||
                          (boxFramesMayBegin && mayBeginBoxFrame(bytes, pos)))) {
        return {Outcome::NeedMore, {}, 0};
    }
    return {};
}

} // namespace

bool isPrinterFrame(FrameKind kind) {
    switch (kind) {
    case FrameKind::PrinterConfiguration:
    case FrameKind::PrinterSn:
    case FrameKind::PrinterSnEnd:
    case FrameKind::PrinterSelfTest:
    case FrameKind::PrinterCommand:
        return true;
    case FrameKind::BoxConfiguration:
    case FrameKind::BoxSn:
    case FrameKind::NotUnderstood:
        break;
    }
    return false;
}

bool isBoxFrame(FrameKind kind) {
    return kind == FrameKind::BoxConfiguration || kind == FrameKind::BoxSn;
}

std::vector<DecodedFrame> FrameDecoder::feed(std::span<const std::uint8_t> bytes) {
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    return decode(false);
}

std::vector<DecodedFrame> FrameDecoder::finish() {
    return decode(true);
}

std::size_t FrameDecoder::pendingSize() const {
    return base + pending.size() - noiseStart.value_or(decodedTo);
}

std::vector<DecodedFrame> FrameDecoder::decode(bool atEnd) {
    std::vector<DecodedFrame> frames;
    const Window window{pending, base, atEnd, commandStarts, commandEnds};
    std::size_t pos = decodedTo - base;
    while (pos < pending.size()) {
        Attempt attempt = attemptAt(window, pos, !secretScanner.expectsSecret());
        if (attempt.outcome == Outcome::NeedMore) {
            break;
        }
        if (attempt.outcome == Outcome::Frame) {
            reportNoise(frames, base + pos);
            report(frames, std::move(attempt.frame), base + pos, base + attempt.end);
            pos = attempt.end;
            continue;
        }
        if (!noiseStart) {
            noiseStart = base + pos;
        }
        secretScanner.take(pending[pos], base + pos, secretRanges);
        ++pos;
        if (base + pos - *noiseStart == maxPieceSize) {
            reportNoise(frames, base + pos);
        }
    }
    if (atEnd) {
        reportNoise(frames, base + pos);
    }
    decodedTo = base + pos;
    dropReported();
    return frames;
}

void FrameDecoder::reportNoise(std::vector<DecodedFrame>& frames, std::size_t end) {
    if (!noiseStart) {
        return;
    }
    const std::size_t begin = *noiseStart;
    noiseStart.reset();
    DecodedFrame frame;
    frame.kind = FrameKind::NotUnderstood;
    frame.bytes.assign(pending.begin() + static_cast<std::ptrdiff_t>(begin - base),
                       pending.begin() + static_cast<std::ptrdiff_t>(end - base));
    frame.secrets = takeSecrets(begin, end);
    frames.push_back(std::move(frame));
}

// Reports a frame found at [begin, end) after reading its bytes for secret values.
void FrameDecoder::report(std::vector<DecodedFrame>& frames, DecodedFrame frame, std::size_t begin,
                          std::size_t end) {
    for (std::size_t offset = begin; offset < end; ++offset) {
        secretScanner.take(pending[offset - base], offset, secretRanges);
    }
    frame.secrets = takeSecrets(begin, end);
    frames.push_back(std::move(frame));
}

// The secret values in the stream's bytes [begin, end), relative to `begin`, forgetting those that end
// there. A value still open goes on in the next piece; one that opens right at `end` (cut off after its
// quotation mark) is shown as an empty range at the end, and again in the next piece.
std::vector<TextRange> FrameDecoder::takeSecrets(std::size_t begin, std::size_t end) {
    std::vector<TextRange> within;
    for (const TextRange& range : secretRanges) {
        const bool open = range.end == SecretScanner::openEnd;
        const bool overlaps = range.begin < end && (open || range.end > begin);
        const bool emptyWithin = range.begin == range.end && range.begin >= begin && range.begin < end;
        if (overlaps || emptyWithin || (open && range.begin == end)) {
            within.push_back({std::max(range.begin, begin) - begin, std::min(range.end, end) - begin});
        }
    }
    std::erase_if(secretRanges, [&](const TextRange& range) {
        return range.end != SecretScanner::openEnd && range.begin < end && range.end <= end;
    });
    return within;
}

// Forgets the bytes reported, once they are at least as many as those kept, so that each byte is moved
// a bounded number of times.
void FrameDecoder::dropReported() {
    const std::size_t reported = noiseStart.value_or(decodedTo) - base;
    if (reported > 0 && reported * 2 >= pending.size()) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(reported));
        base += reported;
    }
}

std::vector<DecodedFrame> decodeFrames(std::span<const std::uint8_t> bytes) {
    FrameDecoder decoder;
    std::vector<DecodedFrame> frames = decoder.feed(bytes);
    std::vector<DecodedFrame> rest = decoder.finish();
    frames.insert(frames.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return frames;
}
