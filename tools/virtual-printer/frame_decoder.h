#pragma once

#include "device/byte_buffer.h"
#include "tools/virtual-printer/marker_search.h"
#include "tools/virtual-printer/secret_scanner.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Splits the bytes a device receives back into the frames they were sent as (see device/frames.h),
// for a stand-in device that shows what the tool wrote.
//
// A printer command opens with 1B 1C 1D and its two-byte code. A printer command start inside another
// frame's body cuts that frame short: escaped JSON text never holds these control characters, nor does an
// identity typed by an operator. A cloud box frame opens with "SW" and the frame code F0 or F1. Bytes that
// do not form a frame are kept together and reported as not understood; decoding goes on at the next place
// where a frame begins. No frame and no piece of noise is longer than FrameDecoder::maxPieceSize: a longer
// one is reported in pieces of that size.
//
// The frames do not depend on where the reads of a stream ended. Secret values are marked in every frame
// (see secret_scanner.h), also where one frame cuts another off: while the bytes may still belong to a
// secret value, the next frame is not taken for a cloud box frame ("SW" may be part of the secret).
// Decoding takes time linear in the bytes received.

enum class FrameKind : std::uint8_t {
    PrinterConfiguration, // 1B 1C 1D 08 04, JSON text, 0D 0A, 1D 1E 1F
    PrinterSn,            // 1B 1C 1D 01 01, length byte, identity, 1D 1E 1F
    PrinterSnEnd,         // 1B 1C 1D FE ED 1D 1E 1F, sent right after the SN command in the same write
    PrinterSelfTest,      // 1B 1C 1D 01 00 1D 1E 1F
    PrinterCommand,       // another command code; its data runs to 1D 1E 1F
    BoxConfiguration,     // 53 57 F1, length byte, 00 00 00, JSON text
    BoxSn,                // 53 57 F0, length byte, 00 00 00, identity
    NotUnderstood,        // bytes that form no frame
};

bool isPrinterFrame(FrameKind kind);
bool isBoxFrame(FrameKind kind);

struct DecodedFrame {
    FrameKind kind = FrameKind::NotUnderstood;
    // False when the input ended, the next printer command began, or the frame grew too long before it was
    // whole.
    bool complete = true;
    // Printer commands: the two code bytes, the first one high; cloud box frames: the frame code.
    // Zero when the frame was cut short before its code.
    std::uint16_t code = 0;
    // The length byte of SN and cloud box frames, when it arrived.
    std::size_t declaredLength = 0;
    // The JSON text, the identity or a command's data: what arrived of it.
    std::string data;
    // Where `data` begins in `bytes`.
    std::size_t dataOffset = 0;
    // Every byte of the frame as received.
    ByteBuffer bytes;
    // The ranges of `bytes` that hold, or may hold, part of a secret value; they are never to be shown.
    std::vector<TextRange> secrets;
};

// Decodes a stream that arrives in pieces: a frame split across pieces is reported once it is whole.
class FrameDecoder {
public:
    // The most bytes one frame or one report of noise takes: far more than any frame of the tool, so that
    // a stream of noise or a frame that never ends cannot grow what is held back without bound.
    static constexpr std::size_t maxPieceSize = 4096;

    // Adds the bytes and returns the frames completed by them, in order. Bytes that may still become a
    // frame, or may be followed by more bytes that form no frame, are kept for the next call.
    std::vector<DecodedFrame> feed(std::span<const std::uint8_t> bytes);
    // The input has ended, or paused for good: reports everything kept, an unfinished frame as incomplete.
    // Decoding may go on with more bytes afterwards; a secret value left open goes on being masked.
    std::vector<DecodedFrame> finish();
    // Bytes kept back for the next call.
    std::size_t pendingSize() const;

private:
    std::vector<DecodedFrame> decode(bool atEnd);
    void reportNoise(std::vector<DecodedFrame>& frames, std::size_t end);
    void report(std::vector<DecodedFrame>& frames, DecodedFrame frame, std::size_t begin, std::size_t end);
    std::vector<TextRange> takeSecrets(std::size_t begin, std::size_t end);
    void dropReported();

    // The stream from offset `base` on; offsets below are stream offsets.
    ByteBuffer pending;
    std::size_t base = 0;
    // Everything before this is reported, or held back as noise.
    std::size_t decodedTo = 0;
    std::optional<std::size_t> noiseStart;
    MarkerSearch commandStarts{FrameFormat::commandStart};
    MarkerSearch commandEnds{FrameFormat::commandEnd};
    SecretScanner secretScanner;
    // Secret values in the bytes not yet reported; the last one may still be open.
    std::vector<TextRange> secretRanges;
};

// Decodes a whole stream at once.
std::vector<DecodedFrame> decodeFrames(std::span<const std::uint8_t> bytes);
