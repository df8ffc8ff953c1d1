/*
 * Checks the exact bytes that the frame builders put around their data. A table of whole frames
 * fixes each layout, and the later tests index into frames by the offsets it shows: box frames
 * have 7 bytes before the data and none after, printer configuration frames 5 before and 5 after,
 * printer SN frames 6 before and 11 after. Those tests then try data that looks like framing,
 * lengths around 255 and text outside ASCII.
 */
#include "device/frames.h"

#include "config/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using FrameBuilder = std::function<ByteBuffer(std::string_view)>;

struct FrameCase {
    const char* name;
    FrameBuilder build;
    std::string data;
    ByteBuffer expected;
};

TEST(Frames, BytesOfEveryFrame) {
    const std::vector<FrameCase> cases{
        {"printer configuration",
         makePrinterConfigFrame,
         "{}",
         {0x1B, 0x1C, 0x1D, 0x08, 0x04, 0x7B, 0x7D, 0x0D, 0x0A, 0x1D, 0x1E, 0x1F}},
        {"printer configuration, empty",
         makePrinterConfigFrame,
         "",
         {0x1B, 0x1C, 0x1D, 0x08, 0x04, 0x0D, 0x0A, 0x1D, 0x1E, 0x1F}},
        {"printer SN", makePrinterSnFrame, "ABC", {0x1B, 0x1C, 0x1D, 0x01, 0x01, 0x03, 0x41,
                                                   0x42, 0x43, 0x1D, 0x1E, 0x1F, 0x1B, 0x1C,
                                                   0x1D, 0xFE, 0xED, 0x1D, 0x1E, 0x1F}},
        {"box configuration",
         makeBoxConfigFrame,
         "{}",
         {0x53, 0x57, 0xF1, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x7D}},
        {"box SN", makeBoxSnFrame, "ABC", {0x53, 0x57, 0xF0, 0x03, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43}},
        {"box SN, empty", makeBoxSnFrame, "", {0x53, 0x57, 0xF0, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(c.data), c.expected);
    }
}

TEST(Frames, SelfTestIsTheFixedEightBytes) {
    EXPECT_EQ(selfTestFrame(), (ByteBuffer{0x1B, 0x1C, 0x1D, 0x01, 0x00, 0x1D, 0x1E, 0x1F}));
}

TEST(Frames, DataIsCopiedUnchangedIncludingHighAndZeroBytes) {
    // The explicit length is needed because the data starts with a zero byte, at which a plain C
    // string would end. It also holds 0D 0A 1D 1E 1F, the printer configuration frame's own
    // ending, to show that nothing is escaped.
    const std::string data("\x00\xFF\x0D\x0A\x1D\x1E\x1F\x80", 8);
    const ByteBuffer frame = makeBoxConfigFrame(data);
    ASSERT_EQ(frame.size(), data.size() + 7);
    EXPECT_EQ(std::string(frame.begin() + 7, frame.end()), data);

    const ByteBuffer printer = makePrinterConfigFrame(data);
    ASSERT_EQ(printer.size(), data.size() + 10);
    EXPECT_EQ(std::string(printer.begin() + 5, printer.begin() + 5 + 8), data);
}

struct LengthLimitCase {
    const char* name;
    FrameBuilder build;
    // Frame size less data size, for example 6 + 11 = 17 for the printer SN frame.
    std::size_t overhead;
    std::size_t dataOffset;
    std::size_t lengthByteOffset; // none for the printer configuration frame
};

// The largest std::size_t, which can be no index into a frame.
constexpr std::size_t noLengthByte = static_cast<std::size_t>(-1);

TEST(Frames, LengthsUpTo255FitTheLengthByte) {
    const std::vector<LengthLimitCase> cases{
        {"box configuration", makeBoxConfigFrame, 7, 7, 3},
        {"box SN", makeBoxSnFrame, 7, 7, 3},
        {"printer SN", makePrinterSnFrame, 17, 6, 5},
        {"printer configuration", makePrinterConfigFrame, 10, 5, noLengthByte},
    };
    for (const LengthLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 255 is the largest count one byte holds, so the length byte must read 0xFF.
        const std::string data(255, 'd');
        const ByteBuffer frame = c.build(data);
        ASSERT_EQ(frame.size(), 255 + c.overhead);
        EXPECT_EQ(std::string(frame.begin() + static_cast<std::ptrdiff_t>(c.dataOffset),
                              frame.begin() + static_cast<std::ptrdiff_t>(c.dataOffset + 255)),
                  data);
        if (c.lengthByteOffset != noLengthByte) {
            EXPECT_EQ(frame[c.lengthByteOffset], 0xFF);
        }
    }
}

// 256 is the first length that one byte cannot hold. The builder must then return no bytes at all,
// not a frame with a wrapped or shortened length. The printer configuration frame is left out
// because it carries no length.
TEST(Frames, DataTooLongForTheLengthByteGivesAnEmptyFrame) {
    for (const auto& [name, build] : std::vector<std::pair<const char*, FrameBuilder>>{
             {"box configuration", makeBoxConfigFrame},
             {"box SN", makeBoxSnFrame},
             {"printer SN", makePrinterSnFrame},
         }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(build(std::string(256, 'd')).empty());
        EXPECT_TRUE(build(std::string(1000, 'd')).empty());
    }
}

TEST(Frames, PrinterConfigurationHasNoLengthLimit) {
    const ByteBuffer frame = makePrinterConfigFrame(std::string(300, 'd'));
    ASSERT_EQ(frame.size(), 310U);
    // The ending must still follow the data directly: 5 + 300 + 5 = 310 bytes.
    EXPECT_EQ(ByteBuffer(frame.end() - 5, frame.end()), (ByteBuffer{0x0D, 0x0A, 0x1D, 0x1E, 0x1F}));
}

TEST(Frames, SnLengthByteCountsUtf8Bytes) {
    // Two characters of three UTF-8 bytes each, so the length byte must be 6 and not 2.
    const std::string sn = toUtf8(u"\u4E2D\u6587");
    const ByteBuffer printer = makePrinterSnFrame(sn);
    const ByteBuffer box = makeBoxSnFrame(sn);
    ASSERT_EQ(printer.size(), 6U + 17U);
    ASSERT_EQ(box.size(), 6U + 7U);
    EXPECT_EQ(printer[5], 0x06);
    EXPECT_EQ(box[3], 0x06);
    EXPECT_EQ(ByteBuffer(printer.begin() + 6, printer.begin() + 12),
              (ByteBuffer{0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}));
    EXPECT_EQ(ByteBuffer(box.begin() + 7, box.end()), (ByteBuffer{0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}));
}

} // namespace
