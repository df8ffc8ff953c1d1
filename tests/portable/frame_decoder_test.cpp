/*
 * Checks the frame decoder, the flat JSON reader, the secret scanner and the text description of
 * frames against byte streams built by hand. Small helpers assemble the streams from hex and text,
 * and the sample frames at namespace scope are constants shared by the tests. A stream goes either
 * through decodeFrames in one call or through a FrameDecoder, which is fed piece by piece and then
 * told to finish so that it gives up what it still holds. The resulting frames are compared field
 * by field, by their joined bytes, or by their rendering from describeAll. The secret tests search
 * that rendering for fragments of the password and also require the mask to be present.
 */
#include "tools/virtual-printer/flat_json.h"
#include "tools/virtual-printer/frame_decoder.h"
#include "tools/virtual-printer/frame_description.h"
#include "tools/virtual-printer/secret_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A frame written out piece by piece: bytes given in hex, or text.
class Piece {
public:
    // The constructors are implicit so that a braced list can mix hex groups and text, as in
    // bytesOf({{0x1D, 0x1E}, "abc"}). A single hex group therefore needs two pairs of braces: the
    // outer pair is the list of pieces, the inner one the piece.
    Piece(std::initializer_list<std::uint8_t> bytes) : content(bytes.begin(), bytes.end()) {}
    Piece(std::string_view text) : content(text.begin(), text.end()) {}
    // A literal needs its own overload: going through string_view to Piece would take two
    // user-defined conversions, and the language applies just one implicitly. The text ends at its
    // first zero byte, so zero bytes have to be written as a hex group.
    Piece(const char* text) : Piece(std::string_view(text)) {}
    // Exists for the same reason as the overload for literals, but keeps zero bytes, because the
    // string knows its length.
    Piece(const std::string& text) : Piece(std::string_view(text)) {}

    const ByteBuffer& bytes() const { return content; }

private:
    ByteBuffer content;
};

// Flattens the pieces in the order given, with nothing added between them. Lengths, codes and end
// marks must be spelled out by the caller, which is what lets tests build malformed frames.
ByteBuffer bytesOf(std::initializer_list<Piece> pieces) {
    ByteBuffer out;
    for (const Piece& piece : pieces) {
        out.insert(out.end(), piece.bytes().begin(), piece.bytes().end());
    }
    return out;
}

// Takes finished buffers where bytesOf takes pieces, so whole sample frames, cut frames and noise
// can be laid back to back in one stream.
ByteBuffer join(std::initializer_list<ByteBuffer> parts) {
    ByteBuffer out;
    for (const ByteBuffer& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Copies by range rather than by C string, so zero bytes inside a frame survive.
std::string textOf(const ByteBuffer& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Must stay identical to the value of "Pass" in the JSON below, since the masking tests search
// renderings for parts of this constant. If the two drifted apart, those searches would pass
// without testing anything.
constexpr std::string_view secret = "S3cr3t-Pa55";
constexpr std::string_view json =
    R"({"Key":"a1B2c3","SN":"dev01","Pass":"S3cr3t-Pa55","Url":"iot.example.com","Port":1883,)"
    R"("SUB":"user/get","PUB":"user/update","Type":1})";

// Five bytes of command start and code, the 132 bytes of JSON, then a line end and the three end
// bytes: 142 bytes. Tests that cut this frame rely on these offsets. The password starts at offset
// 42, so a cut to 47 bytes leaves its first five characters.
const ByteBuffer printerConfig =
    bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04}, json, {0x0D, 0x0A, 0x1D, 0x1E, 0x1F}});
// The sixth byte is the length of the text after it and must match it: 5 for "dev01". The whole
// frame is 6 + 5 + 3 = 14 bytes.
const ByteBuffer printerSn = bytesOf({{0x1B, 0x1C, 0x1D, 0x01, 0x01, 0x05}, "dev01", {0x1D, 0x1E, 0x1F}});
const ByteBuffer printerSnEnd = bytesOf({{0x1B, 0x1C, 0x1D, 0xFE, 0xED, 0x1D, 0x1E, 0x1F}});
// Shares its first code byte, 01, with the SN command, so four bytes of either frame are not
// enough to tell them apart.
const ByteBuffer selfTest = bytesOf({{0x1B, 0x1C, 0x1D, 0x01, 0x00, 0x1D, 0x1E, 0x1F}});
// One byte carries the length and three zero bytes follow, so the JSON must not grow past 255
// bytes. It is 132 bytes now; at 300 the cast would silently store 44 and the frame would no
// longer match its content.
const ByteBuffer boxConfig =
    bytesOf({{0x53, 0x57, 0xF1, static_cast<std::uint8_t>(json.size()), 0, 0, 0}, json});
const ByteBuffer boxSn = bytesOf({{0x53, 0x57, 0xF0, 0x05, 0x00, 0x00, 0x00}, "dev01"});

// Lets a test compare the whole sequence of kinds in one assertion, which also catches a missing
// or surplus frame before the frames are indexed.
std::vector<FrameKind> kindsOf(const std::vector<DecodedFrame>& frames) {
    std::vector<FrameKind> kinds;
    for (const DecodedFrame& frame : frames) {
        kinds.push_back(frame.kind);
    }
    return kinds;
}

// Comparing the result with the input stream shows that no byte was lost, repeated or moved,
// whether it ended up in a recognised frame or in noise.
ByteBuffer joinedBytes(const std::vector<DecodedFrame>& frames) {
    ByteBuffer out;
    for (const DecodedFrame& frame : frames) {
        out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
    }
    return out;
}

// Joins the descriptions without a separator, as each description in the expected texts ends with
// its own line break.
std::string describeAll(const std::vector<DecodedFrame>& frames) {
    std::string text;
    for (const DecodedFrame& frame : frames) {
        text += describeFrame(frame);
    }
    return text;
}

// Writes upper-case pairs separated by single spaces, the same form in which descriptions show
// bytes, for example "00 1B 41". A different format here would make the hex half of expectNoSecret
// match nothing.
std::string hexOf(std::string_view text) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string hex;
    for (const char c : text) {
        // Where char is signed, a byte such as F1 is negative, and shifting it directly would give
        // a negative index into the digits. As an unsigned byte it gives 15 and 1.
        const auto byte = static_cast<std::uint8_t>(c);
        hex += hex.empty() ? "" : " ";
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

// Fails when any four characters of the secret show in the text, in clear or in hex.
void expectNoSecret(const std::string& rendering, std::string_view hidden) {
    // Slides a window of four characters over the secret: 11 characters give 8 windows, the first
    // being "S3cr", or "53 33 63 72" in hex. A leak of three characters or fewer passes, and a
    // secret shorter than four characters would not be checked at all.
    for (std::size_t i = 0; i + 4 <= hidden.size(); ++i) {
        const std::string_view part = hidden.substr(i, 4);
        EXPECT_EQ(rendering.find(part), std::string::npos) << part << " in\n" << rendering;
        EXPECT_EQ(rendering.find(hexOf(part)), std::string::npos) << hexOf(part) << " in\n" << rendering;
    }
}

// One frame with the fields expected after decoding. For printer commands the code is both code
// bytes, first byte high (08 04 gives 0x0804); for cloud box frames it is the single byte after
// "SW". The declared length is 0 for a kind that carries no length byte.
struct KindCase {
    const char* name;
    ByteBuffer bytes;
    FrameKind kind;
    std::uint16_t code;
    std::string data;
    std::size_t declaredLength;
};

// Each case is a single whole frame, so exactly one result is expected. The cases include both
// ends of the SN length, 0 and 255, and a printer command with an unknown code, which still counts
// as complete and keeps its content as data.
TEST(FrameDecoder, DecodesEveryKindOfFrame) {
    const std::vector<KindCase> cases{
        {"printer configuration", printerConfig, FrameKind::PrinterConfiguration, 0x0804, std::string(json),
         0},
        {"printer SN", printerSn, FrameKind::PrinterSn, 0x0101, "dev01", 5},
        {"printer SN end", printerSnEnd, FrameKind::PrinterSnEnd, 0xFEED, "", 0},
        {"self-test", selfTest, FrameKind::PrinterSelfTest, 0x0100, "", 0},
        {"box configuration", boxConfig, FrameKind::BoxConfiguration, 0xF1, std::string(json), json.size()},
        {"box SN", boxSn, FrameKind::BoxSn, 0xF0, "dev01", 5},
        {"empty box SN", bytesOf({{0x53, 0x57, 0xF0, 0, 0, 0, 0}}), FrameKind::BoxSn, 0xF0, "", 0},
        {"printer SN of 255 bytes",
         bytesOf({{0x1B, 0x1C, 0x1D, 0x01, 0x01, 0xFF}, std::string(255, 'x'), {0x1D, 0x1E, 0x1F}}),
         FrameKind::PrinterSn, 0x0101, std::string(255, 'x'), 255},
        {"unknown printer command", bytesOf({{0x1B, 0x1C, 0x1D, 0x12, 0x34, 0xAA, 0xBB, 0x1D, 0x1E, 0x1F}}),
         FrameKind::PrinterCommand, 0x1234, "\xAA\xBB", 0},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DecodedFrame> frames = decodeFrames(c.bytes);
        // Stops this test when the count is wrong, because the lines below index the first frame.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].kind, c.kind);
        EXPECT_TRUE(frames[0].complete);
        EXPECT_EQ(frames[0].code, c.code);
        // The data leaves out the framing: for a printer configuration the line end before the end
        // bytes is not part of it, while the bytes field compared below holds the frame in full.
        EXPECT_EQ(frames[0].data, c.data);
        EXPECT_EQ(frames[0].declaredLength, c.declaredLength);
        EXPECT_EQ(frames[0].bytes, c.bytes);
    }
}

TEST(FrameDecoder, SplitsFramesSentBackToBack) {
    // The two writes of a printer configuration, a self-test, and the two writes of a cloud box.
    const ByteBuffer stream = join({printerConfig, printerSn, printerSnEnd, selfTest, boxConfig, boxSn});
    const std::vector<DecodedFrame> frames = decodeFrames(stream);
    EXPECT_EQ(kindsOf(frames),
              (std::vector{FrameKind::PrinterConfiguration, FrameKind::PrinterSn, FrameKind::PrinterSnEnd,
                           FrameKind::PrinterSelfTest, FrameKind::BoxConfiguration, FrameKind::BoxSn}));
    EXPECT_EQ(joinedBytes(frames), stream);
}

// Feeding one byte at a time exposes a decoder that waits for the start of the next frame before
// it reports the current one. Printer commands end with their end bytes, cloud box frames by their
// declared length, and both are covered.
TEST(FrameDecoder, ReportsEachFrameAsSoonAsItIsWhole) {
    const ByteBuffer stream = join({printerConfig, printerSn, printerSnEnd, boxConfig, boxSn, selfTest});
    FrameDecoder decoder;
    std::vector<DecodedFrame> frames;
    std::vector<std::size_t> reportedAt;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        for (DecodedFrame& frame : decoder.feed(std::span(stream).subspan(i, 1))) {
            frames.push_back(std::move(frame));
            // The count of bytes fed so far, hence one more than the index of the byte just given.
            reportedAt.push_back(i + 1);
        }
    }
    // The stream ends with a whole frame, so nothing may be left over for finish to report.
    EXPECT_TRUE(decoder.finish().empty());
    EXPECT_EQ(joinedBytes(frames), stream);
    // Each frame came out with its own last byte, not later.
    std::size_t end = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Running total of the frame sizes, which is where each frame ends in the stream: 142,
        // 156, 164, 303, 315 and 323 for the six frames.
        end += frames[i].bytes.size();
        EXPECT_EQ(reportedAt[i], end) << "frame " << i;
        EXPECT_TRUE(frames[i].complete);
    }
}

TEST(FrameDecoder, FrameCutOffByTheEndOfInputIsIncomplete) {
    for (const ByteBuffer& whole : {printerConfig, printerSn, selfTest, boxConfig, boxSn}) {
        // Three bytes are the least that mark a frame: 1B 1C 1D, or "SW" with F0 or F1. Anything
        // shorter counts as bytes not understood. The loop stops one short of the full size, so
        // the frame is cut every time.
        for (std::size_t length = 3; length < whole.size(); ++length) {
            SCOPED_TRACE(testing::Message()
                         << "frame " << hexOf(textOf(whole).substr(0, 5)) << " cut to " << length);
            const ByteBuffer cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            FrameDecoder decoder;
            EXPECT_TRUE(decoder.feed(cut).empty()) << "a frame still arriving is not reported";
            const std::vector<DecodedFrame> frames = decoder.finish();
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_FALSE(frames[0].complete);
            const FrameKind kind = decodeFrames(whole)[0].kind;
            // Cut before its code, a printer command cannot tell which one it was.
            EXPECT_EQ(frames[0].kind, isPrinterFrame(kind) && length < 5 ? FrameKind::PrinterCommand : kind);
            EXPECT_EQ(frames[0].bytes, cut);
            // After finish the decoder holds nothing, so it can be fed again from a clean start,
            // as describeArrival does after a pause.
            EXPECT_EQ(decoder.pendingSize(), 0u);
        }
    }
}

// Alternates cut frames with whole ones. The start of a printer command ends the frame before it,
// even where that frame's length byte promised more data.
TEST(FrameDecoder, FrameCutShortByTheNextCommandIsIncompleteAndTheNextIsDecoded) {
    const ByteBuffer shortConfig(printerConfig.begin(), printerConfig.begin() + 30);
    // Six bytes of start, code and length, then one byte of text. The length still says 5 but the
    // data received is just "d", which is what the test expects to get back.
    const ByteBuffer shortSn(printerSn.begin(), printerSn.begin() + 7);
    // Seven header bytes and 13 of the 132 declared bytes of JSON. The start of the next printer
    // command must not be swallowed to fill up the declared length.
    const ByteBuffer shortBox(boxConfig.begin(), boxConfig.begin() + 20);
    const ByteBuffer stream = join({shortConfig, selfTest, shortSn, printerSnEnd, shortBox, printerConfig});
    const std::vector<DecodedFrame> frames = decodeFrames(stream);
    ASSERT_EQ(kindsOf(frames), (std::vector{FrameKind::PrinterConfiguration, FrameKind::PrinterSelfTest,
                                            FrameKind::PrinterSn, FrameKind::PrinterSnEnd,
                                            FrameKind::BoxConfiguration, FrameKind::PrinterConfiguration}));
    const std::vector<bool> complete{false, true, false, true, false, true};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].complete, complete[i]) << "frame " << i;
    }
    EXPECT_EQ(frames[0].bytes, shortConfig);
    EXPECT_EQ(frames[2].data, "d");
    EXPECT_EQ(frames[5].data, json);
}

TEST(FrameDecoder, BytesThatFormNoFrameAreReportedTogetherAndDecodingResumes) {
    struct NoiseCase {
        const char* name;
        ByteBuffer noise;
    };
    // Each entry resembles a frame up to some point and then breaks its rules. With length byte 2
    // and the text "abc", for instance, the end bytes are due after "ab" but "c" stands there, so
    // the whole sequence becomes noise, its end bytes included.
    const std::vector<NoiseCase> cases{
        {"plain bytes", bytesOf({{0x00, 0xFF, 0x41}})},
        {"S and W without a frame code", bytesOf({"SWITCH SW"})},
        {"cloud box header without its zero bytes",
         bytesOf({{0x53, 0x57, 0xF1, 0x02, 0x00, 0x01, 0x00}, "{}"})},
        {"self-test code not followed by the end",
         bytesOf({{0x1B, 0x1C, 0x1D, 0x01, 0x00, 0x1D, 0x1E, 0x00}})},
        {"configuration without its line end",
         bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04}, "{}", {0x1D, 0x1E, 0x1F}})},
        {"SN whose length byte does not fit",
         bytesOf({{0x1B, 0x1C, 0x1D, 0x01, 0x01, 0x02}, "abc", {0x1D, 0x1E, 0x1F}})},
        {"a lone command end", bytesOf({{0x1D, 0x1E, 0x1F}})},
    };
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the noise at the start, between two frames and at the end. The three places need
        // different triggers: the first two runs are closed by the frame that follows, the last by
        // the end of the input.
        const ByteBuffer stream = join({c.noise, selfTest, c.noise, boxSn, c.noise});
        const std::vector<DecodedFrame> frames = decodeFrames(stream);
        ASSERT_EQ(kindsOf(frames),
                  (std::vector{FrameKind::NotUnderstood, FrameKind::PrinterSelfTest, FrameKind::NotUnderstood,
                               FrameKind::BoxSn, FrameKind::NotUnderstood}));
        // The noise must come back as one frame with its exact bytes. A failed frame start may not
        // be split off from the bytes after it.
        EXPECT_EQ(frames[0].bytes, c.noise);
        EXPECT_EQ(frames[2].bytes, c.noise);
        EXPECT_EQ(frames[4].bytes, c.noise);
        EXPECT_EQ(frames[3].data, "dev01");
    }
}

TEST(FrameDecoder, NoiseArrivingInPiecesIsReportedInOnePiece) {
    FrameDecoder decoder;
    EXPECT_TRUE(decoder.feed(bytesOf({"noise "})).empty());
    // The final "S" could be the beginning of "SW", so the decoder cannot yet tell whether it is
    // noise. Once the self-test arrives it has to be joined to the text before it.
    EXPECT_TRUE(decoder.feed(bytesOf({"and more S"})).empty());
    const std::vector<DecodedFrame> frames = decoder.feed(selfTest);
    ASSERT_EQ(kindsOf(frames), (std::vector{FrameKind::NotUnderstood, FrameKind::PrinterSelfTest}));
    EXPECT_EQ(textOf(frames[0].bytes), "noise and more S");
}

// Keeps a long run of noise, or a command without an end, from growing the buffer without limit,
// and checks that giving up on such input loses no bytes.
TEST(FrameDecoder, HoldsBackABoundedAmount) {
    FrameDecoder decoder;
    const ByteBuffer noise(1000, 0x41);
    std::size_t reported = 0;
    for (int i = 0; i < 20; ++i) {
        for (const DecodedFrame& frame : decoder.feed(noise)) {
            reported += frame.bytes.size();
        }
        // Measured after every read, because the limit must hold while bytes are still arriving
        // and not just once decoding is over.
        EXPECT_LE(decoder.pendingSize(), 5000u);
    }
    // A printer command that never ends is given up as incomplete too.
    const ByteBuffer endless = join({bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04}}), ByteBuffer(6000, 0x41)});
    for (const DecodedFrame& frame : decoder.feed(endless)) {
        reported += frame.bytes.size();
    }
    EXPECT_LE(decoder.pendingSize(), 5000u);
    for (const DecodedFrame& frame : decoder.finish()) {
        reported += frame.bytes.size();
    }
    // 20 reads of 1000 bytes plus 5 + 6000 bytes of endless command make 26005. Bytes reported
    // early, on giving up and by finish must add up to exactly that.
    EXPECT_EQ(reported, 20 * noise.size() + endless.size());
}

// Decodes the stream read in pieces that end at `cuts` (offsets, rising), then finishes.
std::vector<DecodedFrame> decodeInPieces(const ByteBuffer& stream, const std::vector<std::size_t>& cuts) {
    FrameDecoder decoder;
    std::vector<DecodedFrame> frames;
    // Start of the piece not yet fed. The subtraction below relies on rising offsets: a cut
    // smaller than the one before would wrap around to a huge count.
    std::size_t from = 0;
    const auto take = [&](std::vector<DecodedFrame> more) {
        frames.insert(frames.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    };
    for (const std::size_t cut : cuts) {
        take(decoder.feed(std::span(stream).subspan(from, cut - from)));
        from = cut;
    }
    // The rest after the last cut. With no cuts this is the whole stream in one read.
    take(decoder.feed(std::span(stream).subspan(from)));
    take(decoder.finish());
    return frames;
}

// Fills exactly `size` bytes and cuts the last copy if the unit does not divide it: "SW" and F0
// repeated to 1048576 bytes ends with a lone "S". The unit must not be empty, or the loop would
// never end.
ByteBuffer repeated(const ByteBuffer& unit, std::size_t size) {
    ByteBuffer out;
    // The last copy can overshoot by up to one unit less a byte, so the extra room avoids a
    // reallocation before the final trim.
    out.reserve(size + unit.size());
    while (out.size() < size) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    out.resize(size);
    return out;
}

// Decodes each stream whole, then in pieces of several sizes, and requires the same description
// each time. A decision taken too early on a partial start, or a limit applied per read instead of
// per stream position, would show up as a difference.
TEST(FrameDecoder, FramesDoNotDependOnWhereReadsEnd) {
    const ByteBuffer endless =
        join({bytesOf({{0x1B, 0x1C, 0x1D, 0x12, 0x34}}), ByteBuffer(5000, 0x41), selfTest});
    const std::vector<std::pair<const char*, ByteBuffer>> streams{
        // A cloud box SN cut short by the command after it: split after 1B 1C, it took the 1B as data.
        {"box SN cut short by a printer command",
         bytesOf({{0x53, 0x57, 0xF0, 0x02, 0x00, 0x00, 0x00, 0x41, 0x1B, 0x1C, 0x1D, 0xFE, 0xED, 0x1D, 0x1E,
                   0x1F}})},
        {"printer SN whose data ends where a command begins",
         bytesOf(
             {{0x1B, 0x1C, 0x1D, 0x01, 0x01, 0x02, 0x41, 0x1B, 0x1C, 0x1D, 0x01, 0x00, 0x1D, 0x1E, 0x1F}})},
        {"every kind of frame with noise between",
         join({bytesOf({"SW"}), printerConfig, bytesOf({{0x1B, 0x1C}}), printerSn, printerSnEnd,
               bytesOf({"S"}), boxConfig, boxSn, bytesOf({{0x1D, 0x1E}}), selfTest})},
        {"noise longer than a piece", join({ByteBuffer(9000, 0x41), selfTest, ByteBuffer(4096, 0x42)})},
        {"a command that never ends", endless},
    };
    for (const auto& [name, stream] : streams) {
        SCOPED_TRACE(name);
        const std::string whole = describeAll(decodeFrames(stream));
        // The small sizes split starts, codes and lengths at many places; 4095 and 4097 lie on
        // either side of 4096, so the read boundaries drift against blocks of that size.
        for (const std::size_t piece : {1, 2, 3, 7, 100, 4095, 4097}) {
            std::vector<std::size_t> cuts;
            for (std::size_t cut = piece; cut < stream.size(); cut += piece) {
                cuts.push_back(cut);
            }
            EXPECT_EQ(describeAll(decodeInPieces(stream, cuts)), whole) << "pieces of " << piece;
        }
        // Short streams are also split once at every possible offset. For the long ones this would
        // mean thousands of decodings each.
        if (stream.size() < 100) {
            for (std::size_t cut = 1; cut < stream.size(); ++cut) {
                EXPECT_EQ(describeAll(decodeInPieces(stream, {cut})), whole) << "split at " << cut;
            }
        }
    }
    // Agreement between readings does not prove the result right, so the first stream is also
    // checked outright: its length byte says 2, but the second data byte would be the 1B of a
    // command, which leaves "A" as the data.
    const std::vector<DecodedFrame> frames = decodeFrames(streams[0].second);
    ASSERT_EQ(kindsOf(frames), (std::vector{FrameKind::BoxSn, FrameKind::PrinterSnEnd}));
    EXPECT_FALSE(frames[0].complete);
    EXPECT_EQ(frames[0].data, "A");
}

// The frames stop before any data arrives, though two of them already declare 16 bytes (0x10). The
// data must be empty and its offset must stay within the bytes received; the full header size of 7
// would point beyond a frame of 4 bytes.
TEST(FrameDecoder, FrameCutInItsHeaderHasItsDataWithinIt) {
    const std::vector<std::pair<const char*, ByteBuffer>> cases{
        {"box configuration cut after its length byte", bytesOf({{0x53, 0x57, 0xF1, 0x10}})},
        {"box SN cut in its zero bytes by a command", bytesOf({{0x53, 0x57, 0xF0, 0x10, 0x00}})},
        {"printer SN cut before its length byte", bytesOf({{0x1B, 0x1C, 0x1D, 0x01, 0x01}})},
    };
    for (const auto& [name, cut] : cases) {
        SCOPED_TRACE(name);
        // Runs each cut twice, ended once by the end of the input and once by another command,
        // since these are different ways to close a frame.
        for (const ByteBuffer& stream : {cut, join({cut, selfTest})}) {
            const std::vector<DecodedFrame> frames = decodeFrames(stream);
            ASSERT_FALSE(frames.empty());
            EXPECT_FALSE(frames[0].complete);
            EXPECT_EQ(frames[0].bytes, cut);
            EXPECT_TRUE(frames[0].data.empty());
            EXPECT_LE(frames[0].dataOffset, frames[0].bytes.size());
        }
    }
}

// The processor time to decode `stream` read in pieces of `pieceSize`; gives up once it takes longer than
// `limit`. Processor time, so that other programs on a busy machine do not count (std::clock is the process's
// processor time where the C library follows the standard, as glibc does; Microsoft's counts the time that
// passed, which the retries of fastestDecode allow for).
double secondsToDecode(const ByteBuffer& stream, std::size_t pieceSize, double limit) {
    const std::clock_t start = std::clock();
    const auto elapsed = [&] { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; };
    FrameDecoder decoder;
    std::size_t frames = 0;
    for (std::size_t from = 0; from < stream.size(); from += pieceSize) {
        frames +=
            decoder.feed(std::span(stream).subspan(from, std::min(pieceSize, stream.size() - from))).size();
        // Looks at the clock after a piece whose offset is a multiple of 4096: once in 4096 pieces
        // when reading single bytes, where asking each time would distort the measurement, and
        // after every piece in the large reads.
        if (from % 4096 == 0 && elapsed() > limit) {
            return elapsed();
        }
    }
    frames += decoder.finish().size();
    // Guards against timing a decoder that returns quickly because it reports nothing.
    EXPECT_GT(frames, 0u);
    return elapsed();
}

// The fastest of a few runs: another run is made only while the fastest is near `limit`, where a busy
// machine may have slowed it down.
double fastestDecode(const ByteBuffer& stream, std::size_t pieceSize, double limit) {
    double fastest = secondsToDecode(stream, pieceSize, limit);
    // At most three runs. With a limit of 2 s, a first run of 0.5 s or of 4 s settles the matter,
    // while 1.5 s or 2.5 s is tried again. With the huge limit used for the baseline the first run
    // always stands.
    for (int run = 1; run < 3 && fastest > limit / 2 && fastest < 2 * limit; ++run) {
        fastest = std::min(fastest, secondsToDecode(stream, pieceSize, limit));
    }
    return fastest;
}

TEST(FrameDecoder, DecodingTakesTimeLinearInTheBytesReceived) {
    // Streams that once made the decoder search the rest of the input from every place where a frame may
    // begin, or decode the bytes it held back again on every read. Read in large pieces or a byte at a
    // time, each must cost about what as many zero bytes read at once cost. The bound is generous: the frames
    // a stream yields are also counted and freed by this test's own unoptimised code, which costs the densest
    // streams about thirty times the zeros' time, while a quadratic decoder misses it by thousands of times
    // (a mebibyte of "SW" and F0 read at once took 47 s against about 20 ms).
    constexpr double bound = 100;
    const std::vector<std::pair<const char*, ByteBuffer>> units{
        {"zeros", ByteBuffer(1, 0)},
        {"\"SW\" and F0", bytesOf({{0x53, 0x57, 0xF0}})},
        {"\"SW\" and F1", bytesOf({{0x53, 0x57, 0xF1}})},
        {"printer command starts", bytesOf({{0x1B, 0x1C, 0x1D}})},
        {"configuration command starts", bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04}})},
        {"SN commands with a long length", bytesOf({{0x1B, 0x1C, 0x1D, 0x01, 0x01, 0xFF}})},
        {"an unknown command that never ends",
         join({bytesOf({{0x1B, 0x1C, 0x1D, 0x12, 0x34}}), ByteBuffer(8000, 0x41)})},
        {"secret members", bytesOf({R"("P\u0061ss" : "x",)"})},
        {"secret values left open", bytesOf({R"("Pass":"x)"})},
    };
    struct Reading {
        const char* name;
        std::size_t size;
        std::size_t pieceSize;
    };
    // Large reads pass a mebibyte in four pieces and show up searching ahead too far. Single bytes
    // show up rescanning of held bytes, with a smaller stream of 64 KiB because each byte costs a
    // call.
    for (const Reading reading :
         {Reading{"in large reads", 1u << 20, 256u << 10}, Reading{"a byte at a time", 64u << 10, 1}}) {
        SCOPED_TRACE(reading.name);
        const ByteBuffer zeros(reading.size, 0);
        // The baseline is measured anew for each size, on the machine and build running the test,
        // so the limit scales with both. If zeros take 1 ms, a stream of the same size may take
        // 100 ms.
        const double zerosAtOnce = fastestDecode(zeros, zeros.size(), 1e9);
        for (const auto& [name, unit] : units) {
            const double limit = bound * zerosAtOnce;
            const double seconds = fastestDecode(repeated(unit, reading.size), reading.pieceSize, limit);
            EXPECT_LE(seconds, limit)
                << name << ": " << seconds << " s, zeros at once " << zerosAtOnce << " s";
        }
    }
}

struct JsonCase {
    const char* text;
    bool valid;
};

// Accepts one object whose values are strings or numbers, and nothing after it but white space.
// The rejected cases cover nesting, literals such as true, leading zeros, unknown escapes, a raw
// tab inside a string and text that stops early.
TEST(FlatJson, AcceptsFlatObjectsOfStringsAndNumbersOnly) {
    const std::vector<JsonCase> cases{
        {R"({})", true},
        {R"( { "a" : "b" , "n" : -12.5e+3 } )", true},
        {R"({"esc":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})", true},
        {"{\"utf8\":\"\xE4\xB8\xAD\"}", true},
        {R"({"n":0})", true},
        {R"({"n":01})", false},
        {R"({"n":1.})", false},
        {R"({"n":-})", false},
        {R"({"a":"b",})", false},
        {R"({"a":{"b":1}})", false},
        {R"({"a":[1]})", false},
        {R"({"a":true})", false},
        {R"({"a":"b"} x)", false},
        {R"({"a":"b")", false},
        {R"({"a":"b)", false},
        {R"({"a" "b"})", false},
        {R"({a:1})", false},
        {R"({"a":"\x"})", false},
        {R"({"a":"\u12"})", false},
        {"{\"a\":\"tab\there\"}", false},
        {"", false},
        {"[]", false},
    };
    for (const JsonCase& c : cases) {
        EXPECT_EQ(readFlatJsonObject(c.text).has_value(), c.valid) << c.text;
    }
}

TEST(FlatJson, KeepsMembersInOrderWithValuesAsSent) {
    const auto members = readFlatJsonObject(R"({"K\u0065y":"a\"b","Port":1883,"Pass":"x"})");
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0].key, "Key");
    EXPECT_EQ((*members)[0].value, R"("a\"b")");
    EXPECT_TRUE((*members)[0].isString);
    EXPECT_EQ((*members)[1].key, "Port");
    EXPECT_EQ((*members)[1].value, "1883");
    EXPECT_FALSE((*members)[1].isString);
    EXPECT_EQ(prettyPrintFlatJson(*members),
              (std::vector<std::string>{"{", R"(    "Key": "a\"b",)", R"(    "Port": 1883,)",
                                        R"(    "Pass": "***")", "}"}));
}

TEST(SecretScanner, FindsSecretValuesByPatternInAnyText) {
    struct RangeCase {
        std::string_view text;
        std::vector<std::string_view> secrets;
    };
    // In the second entry an empty value still gives a range of zero length. In the text with
    // 12"Pass" the quotation mark that ends the bare value 12 also opens the next name, so
    // scanning must continue at that mark and not after it.
    const std::vector<RangeCase> cases{
        {R"({"Key":"k","Pass":"abc","Url":"u"})", {"abc"}},
        {R"({"Pass" : "a\"bc" , "Pass":"")", {R"(a\"bc)", ""}},
        {R"({"P\u0061ss":"abc"})", {"abc"}},
        {R"({"\u0050\u0061\u0073\u0073":"abc"})", {"abc"}},
        {"{\"Pass\"\n:\t\"abc\"}", {"abc"}},
        {R"({"Pass":12345,"Port":1})", {"12345"}},
        {R"(xx"Pass":"cut off here)", {"cut off here"}},
        {R"({"Passes":"no","pass":"no","Key":"Pass"})", {}},
        {R"({"P\u0061s":"no","P\u061ss":"no","P\x61ss":"no"})", {}},
        // Quotation marks are not paired up: a stray one changes nothing.
        {R"("{"Pass":"abc"})", {"abc"}},
        {R"(""Pass":"abc")", {"abc"}},
        // A bare value ends at white space, a quotation mark, a comma or a closing brace.
        {R"({"Pass":1 "Pass":"x,S3cret"})", {"1", "x,S3cret"}},
        {R"({"Pass":12"Pass":"x}S3cret"})", {"12", "x}S3cret"}},
        {R"({"Pass":{"a":"b"}})", {"{"}},
        {R"({"Pass":,"Key":"k"})", {""}},
        // A control character ends a value: JSON text never holds one unescaped.
        {"{\"Pass\":\"abc\r\n\"Key\":\"k\"}", {"abc"}},
        {"{\"Pass\":abc\x1B\"Key\":\"k\"}", {"abc"}},
    };
    for (const RangeCase& c : cases) {
        std::vector<std::string_view> found;
        for (const TextRange& range : secretValueRanges(c.text)) {
            // A range is half open and counts from the start of the text. It covers the value
            // without its quotation marks, but with its escapes as written.
            found.push_back(c.text.substr(range.begin, range.end - range.begin));
        }
        EXPECT_EQ(found, c.secrets) << c.text;
    }
}

// Pins the exact wording and layout of a description, so a change to the rendering has to be made
// here as well. Sizes in the first line count the whole frame: 14 for the SN command is 6 + 5 + 3.
TEST(FrameDescription, ShowsFramingCodeNameAndContent) {
    const std::string expectedConfig = "printer command 08 04 configuration (" +
                                       std::to_string(printerConfig.size()) + " bytes): JSON text of " +
                                       std::to_string(json.size()) + " bytes\n" +
                                       "    {\n"
                                       "        \"Key\": \"a1B2c3\",\n"
                                       "        \"SN\": \"dev01\",\n"
                                       "        \"Pass\": \"***\",\n"
                                       "        \"Url\": \"iot.example.com\",\n"
                                       "        \"Port\": 1883,\n"
                                       "        \"SUB\": \"user/get\",\n"
                                       "        \"PUB\": \"user/update\",\n"
                                       "        \"Type\": 1\n"
                                       "    }\n";
    EXPECT_EQ(describeAll(decodeFrames(printerConfig)), expectedConfig);
    EXPECT_EQ(describeAll(decodeFrames(join({printerSn, printerSnEnd}))),
              "printer command 01 01 SN (14 bytes): identity \"dev01\", length byte 5\n"
              "printer command FE ED end of SN (no data) (8 bytes)\n");
    EXPECT_EQ(describeAll(decodeFrames(selfTest)),
              "printer command 01 00 print the self-test page (8 bytes)\n");
    EXPECT_EQ(describeAll(decodeFrames(boxSn)),
              "cloud box frame \"SW\" F0 SN (12 bytes): identity \"dev01\", "
              "length byte 5\n");
    const std::string box = describeAll(decodeFrames(boxConfig));
    // Only the heading is compared, up to the first line break, because the member lines are
    // already pinned by the printer configuration above.
    EXPECT_EQ(box.substr(0, box.find('\n')), "cloud box frame \"SW\" F1 configuration (" +
                                                 std::to_string(boxConfig.size()) + " bytes): JSON text of " +
                                                 std::to_string(json.size()) + " bytes");
    EXPECT_NE(box.find("        \"Pass\": \"***\",\n"), std::string::npos) << box;
    EXPECT_EQ(describeAll(decodeFrames(bytesOf({{0x00, 0x1B, 0x41}}))),
              "not understood (3 bytes): 00 1B 41\n");
    EXPECT_EQ(describeAll(decodeFrames(bytesOf({{0x1B, 0x1C, 0x1D, 0x01}}))),
              "INCOMPLETE printer command 1B 1C 1D, cut short before its code (4 bytes, cut short)\n");
}

// The nested object makes the JSON fail the flat reader, so the description falls back to the raw
// text. Masking must then come from the pattern search, since there are no parsed members. The
// size is 5 + 36 + 5 = 46 bytes.
TEST(FrameDescription, InvalidJsonIsShownAsReceivedWithTheSecretMasked) {
    const ByteBuffer frame = bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04},
                                      R"({"Pass":"S3cr3t-Pa55","Key":{"x":1}})",
                                      {0x0D, 0x0A, 0x1D, 0x1E, 0x1F}});
    EXPECT_EQ(describeAll(decodeFrames(frame)),
              "printer command 08 04 configuration (46 bytes): not a flat JSON object, as received:\n"
              "    {\"Pass\":\"***\",\"Key\":{\"x\":1}}\n");
}

TEST(FrameDescription, SecretsNeverAppear) {
    const std::string escapedKey = R"({"P\u0061ss":"S3cr3t-Pa55","Port":1})";
    // Reaches the secret along different ways of rendering: a parsed configuration, a cut one, an
    // unknown command and bytes that form no frame. In the damaged header the fifth byte is 01
    // where a zero is required, so the JSON after it is shown as noise.
    const std::vector<std::pair<const char*, ByteBuffer>> cases{
        {"printer configuration", printerConfig},
        {"cloud box configuration", boxConfig},
        {"cut off in the secret", ByteBuffer(printerConfig.begin(), printerConfig.begin() + 47)},
        {"cloud box cut off", ByteBuffer(boxConfig.begin(), boxConfig.begin() + 60)},
        {"cut short by the next command",
         join({ByteBuffer(printerConfig.begin(), printerConfig.begin() + 60), selfTest})},
        {"not understood: header damaged",
         join({bytesOf({{0x53, 0x57, 0xF1, 0x10, 0x01, 0x00, 0x00}}),
               ByteBuffer(printerConfig.begin() + 5, printerConfig.end())})},
        {"unknown command carrying it", bytesOf({{0x1B, 0x1C, 0x1D, 0x77, 0x77}, json, {0x1D, 0x1E, 0x1F}})},
        {"key written with an escape",
         bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04}, escapedKey, {0x0D, 0x0A, 0x1D, 0x1E, 0x1F}})},
        {"password as a number",
         bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04}, R"({"Pass":987654321})", {0x0D, 0x0A, 0x1D, 0x1E, 0x1F}})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string rendering = describeAll(decodeFrames(bytes));
        // The mask must be present, otherwise a description that left out the content altogether
        // would pass the search for the secret.
        EXPECT_NE(rendering.find(maskedSecret), std::string::npos) << rendering;
        // The numeric password is a different value from the shared constant, so searching for the
        // constant in that case would prove nothing.
        expectNoSecret(rendering, std::string_view(name) == std::string_view("password as a number")
                                      ? "987654321"
                                      : secret);
    }
}

// A stream as it arrives: pieces, each read as one, and pauses after which the decoder reports what it holds.
// In the pieces, {1} and {2} stand for the two halves of a secret.
struct Arrival {
    std::vector<ByteBuffer> pieces;
    // May be shorter than the list of pieces; a missing entry means no pause. With two pieces and
    // {true}, the decoder is finished after the first piece and again at the very end.
    std::vector<bool> pauseAfter;
};

// Uses one decoder for the whole arrival, because the masking must carry over from a frame given
// up at a pause to the bytes that come after it. The secret's halves are filled in here so that
// the same arrival can be played with different secrets.
std::string describeArrival(const Arrival& arrival, std::string_view firstHalf, std::string_view secondHalf) {
    FrameDecoder decoder;
    std::string text;
    for (std::size_t i = 0; i < arrival.pieces.size(); ++i) {
        std::string piece = textOf(arrival.pieces[i]);
        for (const auto& [mark, half] : {std::pair{"{1}", firstHalf}, std::pair{"{2}", secondHalf}}) {
            for (std::size_t at = piece.find(mark); at != std::string::npos; at = piece.find(mark)) {
                // The 3 is the length of a mark. The search starts over from the front after each
                // replacement, so a half must not contain a mark itself, or the loop would not
                // end.
                piece.replace(at, 3, half);
            }
        }
        text += describeAll(decoder.feed(bytesOf({piece})));
        if (i < arrival.pauseAfter.size() && arrival.pauseAfter[i]) {
            text += describeAll(decoder.finish());
        }
    }
    return text + describeAll(decoder.finish());
}

TEST(FrameDescription, SecretsStayMaskedAcrossPiecesStrayQuotesAndBareValues) {
    // Two secrets that differ in every letter and digit: whatever is shown must be the same for both.
    constexpr std::string_view secrets[] = {"S3cr3tSWx-Pa55", "Q7mk2uJZq-Lb22"};
    // Cuts the first secret into "S3cr3tSW" and "x-Pa55". The first half has to end in "SW" for
    // the case where the bytes after it imitate a cloud box header.
    constexpr std::size_t half = 8;
    const ByteBuffer configStart = bytesOf({{0x1B, 0x1C, 0x1D, 0x08, 0x04}});
    const ByteBuffer configEnd = bytesOf({{0x0D, 0x0A, 0x1D, 0x1E, 0x1F}});
    const ByteBuffer commandEnd = bytesOf({{0x1D, 0x1E, 0x1F}});
    struct LeakCase {
        const char* name;
        Arrival arrival;
    };
    // Covers a pause at each stage of the member: in the name, inside an escape of the name, after
    // the colon and in the value. The last entry declares 10 bytes of identity, which is the
    // 7-byte header of the configuration plus {"P, so the name "Pass" straddles the end of that
    // length.
    const std::vector<LeakCase> cases{
        // A configuration whose writer stalled: the rest of it came as bytes that form no frame.
        {"cut off in the secret, the rest after a pause",
         {{join({configStart, bytesOf({R"({"Key":"k","Pass":"{1})"})}),
           join({bytesOf({R"({2}","Url":"u"})"}), configEnd})},
          {true}}},
        {"cut off in the name",
         {{join({configStart, bytesOf({R"({"Key":"k","Pa)"})}),
           join({bytesOf({R"(ss":"{1}{2}"})"}), configEnd})},
          {true}}},
        {"cut off after the colon",
         {{join({configStart, bytesOf({R"({"Pass" :)"})}), join({bytesOf({R"( "{1}{2}"})"}), configEnd})},
          {true}}},
        {"cut off in an escape of the name",
         {{join({configStart, bytesOf({R"({"P\u00)"})}), join({bytesOf({R"(61ss":"{1}{2}"})"}), configEnd})},
          {true}}},
        {"cut off in the secret, then every piece paused",
         {{join({configStart, bytesOf({R"({"Pass":"{1})"})}), bytesOf({"{2}"}), bytesOf({"\"}"}), configEnd},
          {true, true, true}}},
        {"cloud box configuration cut off, the rest after a pause",
         {{bytesOf({{0x53, 0x57, 0xF1, 0x30, 0x00, 0x00, 0x00}, R"({"Pass":"{1})"}),
           bytesOf({"{2}SW", {0xF0, 0x03, 0x00, 0x00, 0x00}, "abc"})},
          {true}}},
        // Cut off where the secret holds "SW", the bytes after it looking like the rest of a cloud box frame:
        // the configuration is not understood (no line end), and no cloud box frame begins in the secret.
        {"cut off after \"SW\" in the secret",
         {{join({configStart, bytesOf({R"({"Pass":"{1})", {0xF1, 0x05, 0x00, 0x00, 0x00}, "xyz"}),
                 commandEnd})},
          {}}},
        // A stray quotation mark before a configuration without its line end (so not understood).
        {"stray quotation mark",
         {{join({bytesOf({"\""}), configStart, bytesOf({R"({"Pass":"{1}{2}"})"}), commandEnd})}, {}}},
        {"stray quotation mark, name escaped",
         {{join({bytesOf({"\"x"}), configStart, bytesOf({R"({"\u0050ass":"{1}{2}"})"}), commandEnd})}, {}}},
        // A bare value is masked only to its end; what follows is scanned from there.
        {"bare value, then a string holding a comma",
         {{join({configStart, bytesOf({R"({"Pass":1 "Pass":"x,{1}{2}"})"}), configEnd})}, {}}},
        {"bare value, then a string holding a brace",
         {{join({configStart, bytesOf({R"({"Pass":{"Pass":"x}{1}{2}"})"}), configEnd})}, {}}},
        // The head of a configuration taken as the identity of a cloud box SN frame.
        {"configuration split by an SN frame",
         {{bytesOf({{0x53, 0x57, 0xF0, 0x0A, 0x00, 0x00, 0x00}}),
           bytesOf({{0x53, 0x57, 0xF1, 0x1C, 0x00, 0x00, 0x00}, R"({"Pass":"{1}{2}"})"})},
          {}}},
    };
    for (const LeakCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first =
            describeArrival(c.arrival, secrets[0].substr(0, half), secrets[0].substr(half));
        const std::string second =
            describeArrival(c.arrival, secrets[1].substr(0, half), secrets[1].substr(half));
        // Catches leaks the window search would miss, such as a single character shown. It also
        // extends the search below to the second secret, as its rendering is the same text.
        EXPECT_EQ(first, second);
        EXPECT_NE(first.find(maskedSecret), std::string::npos) << first;
        expectNoSecret(first, secrets[0]);
    }
}

// Valid UTF-8 text passes through unchanged. Control characters are escaped, and so is each byte
// that does not belong to a valid sequence.
TEST(FrameDescription, TextThatWouldNotPrintIsEscaped) {
    EXPECT_EQ(printableText("plain \xE4\xB8\xAD\xE6\x96\x87"), "plain \xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(printableText("a\x1B[2Jb\x7F"), "a\\x1B[2Jb\\x7F");
    // C2 9B is the valid encoding of the control character U+009B, so it is escaped as a character
    // and not as two bytes. The literal is split because "\x9B1" would take the 1 as a further hex
    // digit.
    EXPECT_EQ(printableText("\xC2\x9B"
                            "1m"),
              "\\u009B1m");
    // FF never occurs in UTF-8, and E4 B8 is a three-byte sequence without its last byte, so each
    // byte is shown on its own.
    EXPECT_EQ(printableText("\xFF\xE4\xB8"), "\\xFF\\xE4\\xB8");
    // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow, although
    // their pattern looks like an ordinary three-byte sequence.
    EXPECT_EQ(printableText("\xED\xA0\x80"), "\\xED\\xA0\\x80");
    // An identity with a terminal escape in it cannot act on the terminal.
    const ByteBuffer sn = bytesOf({{0x53, 0x57, 0xF0, 0x04, 0, 0, 0}, "a\x1B\"b"});
    EXPECT_EQ(describeAll(decodeFrames(sn)),
              "cloud box frame \"SW\" F0 SN (11 bytes): identity \"a\\x1B\\\"b\", length byte 4\n");
}

} // namespace
