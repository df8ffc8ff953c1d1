/*
 * Checks the generated program icon and that the icon file in the source tree is byte for byte the
 * same. The icon is drawn once and shared by the tests, which read it through IcoReader, a small
 * parser of the ICO format. The structural tests follow the directory to each image and check its
 * header, and the pixel tests then look at transparency, at colours in chosen places and at the
 * smoothing of edges. IcoReader does not know an image's size from the file: callers pass the size
 * that belongs to the image's index.
 */
#include "res/icon/icon_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The order counts: the position of a size here is the index of its image in the icon's directory.
constexpr std::array<int, 7> expectedSizes{16, 24, 32, 48, 64, 128, 256};
// Three 16-bit values: a reserved zero, the type and the number of images.
constexpr std::size_t directorySize = 6;
constexpr std::size_t entrySize = 16;
// The size of a BITMAPINFOHEADER, which comes before the pixels of each image.
constexpr std::size_t infoHeaderSize = 40;

// A file that cannot be opened gives an empty vector and no error, so the caller has to check for
// that. Binary mode keeps the bytes from being changed by line-end translation.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes in one row of the mask, which has one bit a pixel and is padded to whole 32-bit words: 16
// pixels need 4 bytes, 48 need 8 and 256 need 32.
std::uint32_t maskStride(int size) {
    return (static_cast<std::uint32_t>(size) + 31) / 32 * 4;
}

// Reads an icon file the way a loader does, independently of the encoder under test.
class IcoReader {
public:
    explicit IcoReader(const std::vector<std::uint8_t>& bytes) : data(bytes) {}

    // at() throws for an offset past the end, so a wrong offset in the icon fails the test instead
    // of reading foreign memory. The wide return type leaves room for the shifts below.
    std::uint32_t u8(std::size_t at) const { return data.at(at); }
    // Numbers are stored low byte first, and the shift binds tighter than the or.
    std::uint32_t u16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }

    std::size_t entry(std::size_t index) const { return directorySize + index * entrySize; }
    // The last four bytes of a directory entry hold the image's offset from the start of the file.
    std::size_t imageOffset(std::size_t index) const { return u32(entry(index) + 12); }

    struct Pixel {
        std::uint32_t blue;
        std::uint32_t green;
        std::uint32_t red;
        std::uint32_t alpha;
        bool masked;
    };

    // The pixel at column x and row y counted from the top; the DIB stores its rows from the bottom.
    Pixel pixel(std::size_t index, int size, int x, int y) const {
        const std::size_t dib = imageOffset(index);
        // The top row, y = 0, is stored last, as row size - 1. The mask uses the same order, so
        // this row number serves both lookups.
        const std::size_t row = static_cast<std::size_t>(size - 1 - y);
        const std::size_t colour = dib + infoHeaderSize + (row * static_cast<std::size_t>(size) + x) * 4;
        // The mask begins after all colour rows, which need no padding at four bytes a pixel.
        const std::size_t mask = dib + infoHeaderSize + static_cast<std::size_t>(size) * size * 4 +
                                 row * maskStride(size) + static_cast<std::size_t>(x) / 8;
        // The highest bit of a mask byte is its leftmost pixel: x = 10 is in byte 1 under the bit
        // 0x80 >> 2 = 0x20.
        const bool masked = (u8(mask) & (0x80u >> (x % 8))) != 0;
        return {u8(colour), u8(colour + 1), u8(colour + 2), u8(colour + 3), masked};
    }

private:
    // A reference, so the vector must outlive the reader. The icon from generatedIcon() lasts
    // until the program ends.
    const std::vector<std::uint8_t>& data;
};

// Drawn once per test program: the largest image takes a moment in a sanitizer build.
const std::vector<std::uint8_t>& generatedIcon() {
    static const std::vector<std::uint8_t> bytes = makeIconFile();
    return bytes;
}

TEST(IconFile, CommittedIconIsWhatTheGeneratorMakes) {
    const std::vector<std::uint8_t> committed = readFile(PELIMOR_ICON_FILE);
    ASSERT_FALSE(committed.empty()) << "cannot read " << PELIMOR_ICON_FILE;
    // This has to stop the test on a difference, because the std::mismatch below takes no end for
    // its second range and would run past it if the generated icon were shorter.
    ASSERT_EQ(committed.size(), generatedIcon().size())
        << PELIMOR_ICON_FILE << " is out of date: build make_icon and run it with that path";
    const auto difference = std::mismatch(committed.begin(), committed.end(), generatedIcon().begin()).first;
    // Comparing positions instead of contents makes a failure show the offset of the first
    // differing byte.
    EXPECT_EQ(static_cast<std::size_t>(difference - committed.begin()), committed.size())
        << PELIMOR_ICON_FILE
        << " differs from the generator's output: build make_icon and run it with that path";
}

TEST(IconFile, DirectoryListsSevenSquare32BitImagesBackToBack) {
    const IcoReader ico(generatedIcon());
    EXPECT_EQ(ico.u16(0), 0u);
    EXPECT_EQ(ico.u16(2), 1u) << "type 1 is an icon";
    ASSERT_EQ(ico.u16(4), expectedSizes.size());

    // The first image follows the directory directly, at 6 + 7 * 16 = 118.
    std::size_t nextImage = directorySize + entrySize * expectedSizes.size();
    for (std::size_t i = 0; i < expectedSizes.size(); ++i) {
        const int size = expectedSizes[i];
        SCOPED_TRACE("image of " + std::to_string(size) + " pixels");
        const std::size_t entry = ico.entry(i);
        // Width and height have one byte each in the directory, and 256 is written there as 0.
        const std::uint32_t sizeByte = size == 256 ? 0u : static_cast<std::uint32_t>(size);
        EXPECT_EQ(ico.u8(entry), sizeByte);
        EXPECT_EQ(ico.u8(entry + 1), sizeByte);
        EXPECT_EQ(ico.u8(entry + 2), 0u) << "no palette";
        EXPECT_EQ(ico.u16(entry + 4), 1u) << "planes";
        EXPECT_EQ(ico.u16(entry + 6), 32u) << "bits per pixel";
        const std::uint32_t pixels = static_cast<std::uint32_t>(size * size);
        // For 16 pixels this is 40 + 256 * 4 + 4 * 16 = 1128 bytes.
        const std::uint32_t imageBytes = infoHeaderSize + pixels * 4 + maskStride(size) * size;
        EXPECT_EQ(ico.u32(entry + 8), imageBytes);
        EXPECT_EQ(ico.imageOffset(i), nextImage);
        // Goes on from the offset the file gives, so that one wrong offset is not reported again
        // for all later images.
        nextImage = ico.imageOffset(i) + imageBytes;
    }
    EXPECT_EQ(nextImage, generatedIcon().size()) << "nothing after the last image";
}

TEST(IconFile, EachImageIsABottomUp32BitDibWithItsMask) {
    const IcoReader ico(generatedIcon());
    for (std::size_t i = 0; i < expectedSizes.size(); ++i) {
        const int size = expectedSizes[i];
        SCOPED_TRACE("image of " + std::to_string(size) + " pixels");
        const std::size_t dib = ico.imageOffset(i);
        EXPECT_EQ(ico.u32(dib), infoHeaderSize);
        EXPECT_EQ(ico.u32(dib + 4), static_cast<std::uint32_t>(size));
        EXPECT_EQ(ico.u32(dib + 8), static_cast<std::uint32_t>(2 * size)) << "colour rows and mask rows";
        EXPECT_EQ(ico.u16(dib + 12), 1u);
        EXPECT_EQ(ico.u16(dib + 14), 32u);
        EXPECT_EQ(ico.u32(dib + 16), 0u) << "BI_RGB";
    }
}

TEST(IconFile, MaskMarksExactlyTheFullyTransparentPixels) {
    const IcoReader ico(generatedIcon());
    for (std::size_t i = 0; i < expectedSizes.size(); ++i) {
        const int size = expectedSizes[i];
        int transparent = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const IcoReader::Pixel pixel = ico.pixel(i, size, x, y);
                // Stops at the first wrong pixel, as the largest image alone could otherwise
                // report 65536 failures.
                ASSERT_EQ(pixel.masked, pixel.alpha == 0) << size << " pixels, at " << x << "," << y;
                transparent += pixel.masked ? 1 : 0;
            }
        }
        // Without a transparent pixel the comparison above would hold for an empty mask too.
        EXPECT_GT(transparent, 0) << size << " pixels: the rounded corners are transparent";
    }
}

struct Probe {
    const char* where;
    int x; // on a grid of 256 across, whatever the image's size
    int y;
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    std::uint32_t alpha;
};

// The blue behind the cloud. It is also the lower bound of each channel in the smoothing test.
constexpr std::uint32_t headingRed = 0x0F;
constexpr std::uint32_t headingGreen = 0x34;
constexpr std::uint32_t headingBlue = 0x60;

constexpr std::array<Probe, 12> probes{{
    {"top left corner", 0, 0, 0, 0, 0, 0},
    {"top right corner", 255, 0, 0, 0, 0, 0},
    {"bottom left corner", 0, 255, 0, 0, 0, 0},
    {"bottom right corner", 255, 255, 0, 0, 0, 0},
    {"above the cloud", 128, 32, headingRed, headingGreen, headingBlue, 255},
    {"below the cloud", 128, 224, headingRed, headingGreen, headingBlue, 255},
    {"left of the cloud", 24, 128, headingRed, headingGreen, headingBlue, 255},
    {"right of the cloud", 232, 128, headingRed, headingGreen, headingBlue, 255},
    {"middle of the cloud", 122, 160, 255, 255, 255, 255},
    {"left part of the cloud", 100, 150, 255, 255, 255, 255},
    {"right part of the cloud", 150, 165, 255, 255, 255, 255},
    {"top puff of the cloud", 122, 100, 255, 255, 255, 255},
}};

TEST(IconFile, WhiteCloudOnHeadingBlueWithTransparentCorners) {
    const IcoReader ico(generatedIcon());
    for (std::size_t i = 0; i < expectedSizes.size(); ++i) {
        const int size = expectedSizes[i];
        for (const Probe& probe : probes) {
            SCOPED_TRACE(std::string(probe.where) + " at " + std::to_string(size) + " pixels");
            // Scales the probe to the image, rounding down: 255 becomes 15 in an image of 16
            // pixels, which is still its last column.
            const IcoReader::Pixel pixel = ico.pixel(i, size, probe.x * size / 256, probe.y * size / 256);
            EXPECT_EQ(pixel.alpha, probe.alpha);
            // A fully transparent pixel shows no colour, so its colour bytes are left open.
            if (probe.alpha != 0) {
                EXPECT_EQ(pixel.red, probe.red);
                EXPECT_EQ(pixel.green, probe.green);
                EXPECT_EQ(pixel.blue, probe.blue);
            }
        }
    }
}

// Both ends belong to the range, so the two pure colours pass as well.
bool between(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    return value >= low && value <= high;
}

// Anti-aliased edges: the outline of the square fades out and the outline of the cloud mixes the two colours,
// and no pixel takes a colour from outside that mix.
TEST(IconFile, EdgesAreSmoothedWithoutStrayColours) {
    const IcoReader ico(generatedIcon());
    for (std::size_t i = 0; i < expectedSizes.size(); ++i) {
        const int size = expectedSizes[i];
        SCOPED_TRACE("image of " + std::to_string(size) + " pixels");
        int partlyTransparent = 0;
        int mixed = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const IcoReader::Pixel pixel = ico.pixel(i, size, x, y);
                if (pixel.alpha == 0) {
                    continue;
                }
                partlyTransparent += pixel.alpha < 255 ? 1 : 0;
                // White is 255 in each channel and the blue is lower in each, so a mix lies
                // between them. This holds for partly transparent pixels too: colours darkened by
                // their alpha would fall below the blue and fail.
                ASSERT_TRUE(between(pixel.red, headingRed, 255) && between(pixel.green, headingGreen, 255) &&
                            between(pixel.blue, headingBlue, 255))
                    << "at " << x << "," << y;
                // Counts opaque pixels only, which keeps the outline of the square out of it. Red
                // is enough to find a mix because it has the widest span, from 15 to 255.
                mixed += pixel.alpha == 255 && pixel.red > headingRed && pixel.red < 255 ? 1 : 0;
            }
        }
        EXPECT_GT(partlyTransparent, 0);
        EXPECT_GT(mixed, 0);
    }
}

} // namespace
