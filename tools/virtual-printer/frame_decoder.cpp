#include "tools/virtual-printer/frame_decoder.h"

#include "device/frame_format.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

using Bytes = std::span<const std::uint8_t>;
using Marker = FrameFormat::Bytes3;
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

// Bytes that form no frame, and a frame still waiting for its end, are held back at most this long
// (far more than any frame of the tool) so that a stream of noise cannot grow the buffer without bound.
constexpr std::size_t maxHeldBack = 4096;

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

// The first position in [from, to) where the whole marker lies before `to`, or nothing.
std::optional<std::size_t> findMarker(Bytes bytes, std::size_t from, std::size_t to, const Marker& marker) {
    if (to < marker.size() || from > to - marker.size()) {
        return std::nullopt;
    }
    const auto first = bytes.begin() + from;
    const auto last = bytes.begin() + to;
    const auto found = std::search(first, last, marker.begin(), marker.end());
    if (found == last) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - bytes.begin());
}

std::string textOf(Bytes bytes, std::size_t begin, std::size_t end) {
    end = std::max(begin, std::min(end, bytes.size()));
    return std::string(bytes.begin() + begin, bytes.begin() + end);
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

// Reads the frame at `start`. The frame may use the bytes up to `limit`: the end of the input, or the
// next printer command start, which cuts it short.
class FrameReader {
public:
    FrameReader(Bytes input, std::size_t at, bool inputEnded) : bytes(input), start(at), atEnd(inputEnded) {
        next = findMarker(bytes, start + commandStart.size(), bytes.size(), commandStart);
        limit = next.value_or(bytes.size());
    }

    Attempt printerCommand() const {
        if (limit < start + printerHeaderSize) {
            return shortOf(FrameKind::PrinterCommand, 0, limit);
        }
        const auto code = static_cast<std::uint16_t>((bytes[start + 3] << 8) | bytes[start + 4]);
        const PrinterCommandLayout layout = printerLayout(code);
        const std::size_t dataStart = start + printerHeaderSize;
        switch (layout.body) {
        case Body::None:
            return endsWithMarker(layout.kind, code, dataStart, dataStart);
        case Body::LengthPrefixed: {
            if (limit <= dataStart) {
                return shortOf(layout.kind, code, limit);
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
        const std::optional<std::size_t> end = findMarker(bytes, dataStart, limit, commandEnd);
        if (!end) {
            return shortOf(layout.kind, code, dataStart, limit);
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
        if (limit <= lengthAt) {
            return shortOf(kind, code, limit);
        }
        for (std::size_t i = start + boxPaddingOffset; i < std::min(start + boxHeaderSize, limit); ++i) {
            if (bytes[i] != 0) {
                return {};
            }
        }
        const std::size_t length = bytes[lengthAt];
        const std::size_t dataStart = start + boxHeaderSize;
        Attempt attempt = limit < dataStart + length
                              ? shortOf(kind, code, dataStart, limit)
                              : frame(kind, code, dataStart, dataStart + length, dataStart + length);
        attempt.frame.declaredLength = length;
        return attempt;
    }

private:
    // A frame whose data [dataStart, dataEnd) is followed by the command end.
    Attempt endsWithMarker(FrameKind kind, std::uint16_t code, std::size_t dataStart,
                           std::size_t dataEnd) const {
        const std::size_t markerEnd = dataEnd + commandEnd.size();
        if (limit >= markerEnd) {
            if (!matchesAt(bytes, dataEnd, commandEnd)) {
                return {};
            }
            return frame(kind, code, dataStart, dataEnd, markerEnd);
        }
        // Whatever part of the command end has arrived must be right.
        if (limit > dataEnd && !beginsPattern(bytes, dataEnd, limit, commandEnd)) {
            return {};
        }
        return shortOf(kind, code, dataStart, limit);
    }

    Attempt frame(FrameKind kind, std::uint16_t code, std::size_t dataStart, std::size_t dataEnd,
                  std::size_t end) const {
        Attempt attempt{Outcome::Frame, {}, end};
        attempt.frame.kind = kind;
        attempt.frame.code = code;
        attempt.frame.data = textOf(bytes, dataStart, dataEnd);
        attempt.frame.bytes.assign(bytes.begin() + start, bytes.begin() + end);
        return attempt;
    }

    // The frame has not all arrived: wait for more, unless the input has ended or the next command begun.
    Attempt shortOf(FrameKind kind, std::uint16_t code, std::size_t dataStart, std::size_t arrived) const {
        if (!next && !atEnd) {
            return {Outcome::NeedMore, {}, 0};
        }
        Attempt attempt = frame(kind, code, dataStart, arrived, arrived);
        attempt.frame.complete = false;
        return attempt;
    }

    Attempt shortOf(FrameKind kind, std::uint16_t code, std::size_t arrived) const {
        return shortOf(kind, code, arrived, arrived);
    }

    Bytes bytes;
    std::size_t start;
    bool atEnd;
    std::optional<std::size_t> next;
    std::size_t limit = 0;
};

bool isBoxFrameStart(Bytes bytes, std::size_t pos) {
    return matchesAt(bytes, pos, boxMagic) && pos + boxMagic.size() < bytes.size() &&
           (bytes[pos + 2] == boxConfigCode || bytes[pos + 2] == boxSnCode);
}

// The bytes from `pos` to the end are fewer than a frame start and may be how one begins.
bool mayBeginFrame(Bytes bytes, std::size_t pos) {
    const std::size_t end = bytes.size();
    return beginsPattern(bytes, pos, end, commandStart) || beginsPattern(bytes, pos, end, boxMagic) ||
           (end - pos == boxMagic.size() && matchesAt(bytes, pos, boxMagic));
}

Attempt attemptAt(Bytes bytes, std::size_t pos, bool atEnd) {
    if (matchesAt(bytes, pos, commandStart)) {
        return FrameReader(bytes, pos, atEnd).printerCommand();
    }
    if (isBoxFrameStart(bytes, pos)) {
        return FrameReader(bytes, pos, atEnd).boxFrame();
    }
    if (!atEnd && mayBeginFrame(bytes, pos)) {
        return {Outcome::NeedMore, {}, 0};
    }
    return {};
}

DecodedFrame notUnderstood(Bytes bytes, std::size_t begin, std::size_t end) {
    DecodedFrame frame;
    frame.kind = FrameKind::NotUnderstood;
    frame.bytes.assign(bytes.begin() + begin, bytes.begin() + end);
    return frame;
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

std::vector<DecodedFrame> FrameDecoder::decode(bool atEnd) {
    const Bytes bytes(pending);
    std::vector<DecodedFrame> frames;
    constexpr std::size_t noNoise = std::numeric_limits<std::size_t>::max();
    std::size_t noiseStart = noNoise;
    const auto reportNoise = [&](std::size_t end) {
        if (noiseStart != noNoise) {
            frames.push_back(notUnderstood(bytes, noiseStart, end));
            noiseStart = noNoise;
        }
    };

    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Attempt attempt = attemptAt(bytes, pos, atEnd);
        if (attempt.outcome == Outcome::NeedMore && bytes.size() - pos > maxHeldBack) {
            attempt = attemptAt(bytes, pos, true);
        }
        if (attempt.outcome == Outcome::NeedMore) {
            break;
        }
        if (attempt.outcome == Outcome::NotAFrame) {
            noiseStart = std::min(noiseStart, pos);
            ++pos;
            continue;
        }
        reportNoise(pos);
        frames.push_back(std::move(attempt.frame));
        pos = attempt.end;
    }

    // More noise may follow the noise so far; it is reported in one piece unless it has grown too long.
    if (atEnd || (noiseStart != noNoise && pos - noiseStart > maxHeldBack)) {
        reportNoise(pos);
    }
    const std::size_t keepFrom = std::min(noiseStart, pos);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    return frames;
}

std::vector<DecodedFrame> decodeFrames(std::span<const std::uint8_t> bytes) {
    FrameDecoder decoder;
    std::vector<DecodedFrame> frames = decoder.feed(bytes);
    std::vector<DecodedFrame> rest = decoder.finish();
    frames.insert(frames.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return frames;
}
