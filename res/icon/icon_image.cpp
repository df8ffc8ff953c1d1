#include "res/icon/icon_image.h"

#include <algorithm>
#include <cstddef>

namespace {

// The picture is designed on a grid of 256 units across, y growing downwards. Every pixel is sampled on a
// 16 x 16 grid, which gives 256 levels of coverage. All arithmetic is on integers, so the file comes out
// byte for byte the same with every compiler and on every machine.
constexpr std::int64_t designUnits = 256;
constexpr std::int64_t samplesPerAxis = 16;
constexpr std::int64_t samplesPerPixel = samplesPerAxis * samplesPerAxis;

// Every part of the picture is a box grown by a radius: all points within `radius` of the box. A box of no
// extent makes a circle, a radius of 0 the box itself.
struct GrownBox {
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;
    std::int64_t radius;
};

constexpr GrownBox circle(std::int64_t x, std::int64_t y, std::int64_t radius) {
    return {x, y, x, y, radius};
}

// The background fills the whole square; only its corners are rounded.
constexpr std::int64_t cornerRadius = 56;
constexpr GrownBox background{cornerRadius, cornerRadius, designUnits - cornerRadius,
                              designUnits - cornerRadius, cornerRadius};

// The cloud: three puffs over a box that gives it its flat bottom. The outer puffs touch the bottom line, so
// its ends are round. The bottom line lies at three quarters of the height, on a pixel edge at every size.
constexpr std::array<GrownBox, 4> cloudParts{{
    circle(74, 160, 32),
    circle(122, 128, 52),
    circle(174, 152, 40),
    {74, 136, 174, 192, 0},
}};

struct Rgb {
    std::int64_t red;
    std::int64_t green;
    std::int64_t blue;
};

constexpr Rgb backgroundColour{0x0F, 0x34, 0x60};
constexpr Rgb cloudColour{0xFF, 0xFF, 0xFF};

enum class Cover { None, Partial, Full };

// Positions in one integer unit for an image of a given size: a design length d is d * scale, sample i
// (counted across all pixels from the left or top edge) lies at (2i + 1) * designUnits, and pixel p spans
// 2 * p * samplesPerAxis * designUnits to the same for p + 1.
class SampleGrid {
public:
    explicit SampleGrid(int size) : scale(2 * static_cast<std::int64_t>(size) * samplesPerAxis) {}

    static std::int64_t sample(std::int64_t index) { return (2 * index + 1) * designUnits; }
    static std::int64_t pixelEdge(std::int64_t pixel) { return 2 * pixel * samplesPerAxis * designUnits; }

    bool contains(const GrownBox& shape, std::int64_t x, std::int64_t y) const {
        const std::int64_t dx = gap(x, x, shape.left, shape.right);
        const std::int64_t dy = gap(y, y, shape.top, shape.bottom);
        const std::int64_t r = shape.radius * scale;
        return dx * dx + dy * dy <= r * r;
    }

    // How the shape covers pixel (column, row). Exact, because the shape is convex and closed: it holds the
    // whole pixel when it holds the four corners, and none of it when even the nearest point is too far.
    Cover cover(const GrownBox& shape, std::int64_t column, std::int64_t row) const {
        const std::int64_t left = pixelEdge(column);
        const std::int64_t right = pixelEdge(column + 1);
        const std::int64_t top = pixelEdge(row);
        const std::int64_t bottom = pixelEdge(row + 1);
        const std::int64_t dx = gap(left, right, shape.left, shape.right);
        const std::int64_t dy = gap(top, bottom, shape.top, shape.bottom);
        const std::int64_t r = shape.radius * scale;
        if (dx * dx + dy * dy > r * r) {
            return Cover::None;
        }
        const bool whole = contains(shape, left, top) && contains(shape, right, top) &&
                           contains(shape, left, bottom) && contains(shape, right, bottom);
        return whole ? Cover::Full : Cover::Partial;
    }

private:
    // The distance between the spans low..high (in grid units) and from..to (in design units), 0 if they
    // meet.
    std::int64_t gap(std::int64_t low, std::int64_t high, std::int64_t from, std::int64_t to) const {
        return std::max({from * scale - high, low - to * scale, std::int64_t{0}});
    }

    std::int64_t scale;
};

Cover cloudCover(const SampleGrid& grid, std::int64_t column, std::int64_t row) {
    Cover result = Cover::None;
    for (const GrownBox& part : cloudParts) {
        result = std::max(result, grid.cover(part, column, row));
    }
    return result;
}

bool cloudContains(const SampleGrid& grid, std::int64_t x, std::int64_t y) {
    return std::any_of(cloudParts.begin(), cloudParts.end(),
                       [&](const GrownBox& part) { return grid.contains(part, x, y); });
}

struct Coverage {
    std::int64_t background = 0; // samples on the background
    std::int64_t cloud = 0;      // samples on the cloud, all of which are on the background too
};

Coverage pixelCoverage(const SampleGrid& grid, std::int64_t column, std::int64_t row) {
    const Cover onBackground = grid.cover(background, column, row);
    if (onBackground == Cover::None) {
        return {};
    }
    const Cover onCloud = cloudCover(grid, column, row);
    if (onBackground == Cover::Full && onCloud != Cover::Partial) {
        return {samplesPerPixel, onCloud == Cover::Full ? samplesPerPixel : 0};
    }
    Coverage coverage;
    for (std::int64_t sy = 0; sy < samplesPerAxis; ++sy) {
        const std::int64_t y = SampleGrid::sample(row * samplesPerAxis + sy);
        for (std::int64_t sx = 0; sx < samplesPerAxis; ++sx) {
            const std::int64_t x = SampleGrid::sample(column * samplesPerAxis + sx);
            if (grid.contains(background, x, y)) {
                ++coverage.background;
                coverage.cloud += cloudContains(grid, x, y) ? 1 : 0;
            }
        }
    }
    return coverage;
}

std::uint8_t roundedRatio(std::int64_t numerator, std::int64_t denominator) {
    return static_cast<std::uint8_t>((2 * numerator + denominator) / (2 * denominator));
}

// One colour channel of a pixel: the mix of background and cloud by their samples, not yet weighed by the
// pixel's alpha.
std::uint8_t blend(std::int64_t backgroundValue, std::int64_t cloudValue, const Coverage& coverage) {
    return roundedRatio(backgroundValue * (coverage.background - coverage.cloud) +
                            cloudValue * coverage.cloud,
                        coverage.background);
}

void appendU8(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

void appendU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    appendU8(out, value);
    appendU8(out, value >> 8);
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    appendU16(out, value);
    appendU16(out, value >> 16);
}

constexpr std::uint32_t iconDirSize = 6;
constexpr std::uint32_t iconDirEntrySize = 16;
constexpr std::uint32_t bitmapInfoHeaderSize = 40;

// Rows of the 1-bit AND mask are padded to whole 32-bit words.
std::uint32_t maskStride(int size) {
    return (static_cast<std::uint32_t>(size) + 31) / 32 * 4;
}

std::uint32_t dibSize(const IconImage& image) {
    const auto size = static_cast<std::uint32_t>(image.size);
    return bitmapInfoHeaderSize + size * size * 4 + maskStride(image.size) * size;
}

// A 32-bit DIB with its height doubled for the AND mask that follows the colour rows; both are stored from
// the bottom row up. The mask marks the fully transparent pixels for programs that ignore the alpha channel.
void appendDib(std::vector<std::uint8_t>& out, const IconImage& image) {
    const auto size = static_cast<std::uint32_t>(image.size);
    appendU32(out, bitmapInfoHeaderSize);
    appendU32(out, size);
    appendU32(out, 2 * size);
    appendU16(out, 1);  // planes
    appendU16(out, 32); // bits per pixel
    appendU32(out, 0);  // BI_RGB
    appendU32(out, dibSize(image) - bitmapInfoHeaderSize);
    appendU32(out, 0); // horizontal resolution
    appendU32(out, 0); // vertical resolution
    appendU32(out, 0); // colours used
    appendU32(out, 0); // important colours

    const std::size_t rowBytes = static_cast<std::size_t>(size) * 4;
    for (std::size_t row = size; row-- > 0;) {
        const auto first = image.bgra.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
    }
    for (std::size_t row = size; row-- > 0;) {
        std::vector<std::uint8_t> maskRow(maskStride(image.size), 0);
        for (std::size_t column = 0; column < size; ++column) {
            if (image.bgra[(row * size + column) * 4 + 3] == 0) {
                maskRow[column / 8] |= static_cast<std::uint8_t>(0x80u >> (column % 8));
            }
        }
        out.insert(out.end(), maskRow.begin(), maskRow.end());
    }
}

} // namespace

IconImage drawIconImage(int size) {
    IconImage image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
    const SampleGrid grid(size);
    for (std::int64_t row = 0; row < size; ++row) {
        for (std::int64_t column = 0; column < size; ++column) {
            const Coverage coverage = pixelCoverage(grid, column, row);
            if (coverage.background == 0) {
                continue;
            }
            const auto pixel = image.bgra.begin() + static_cast<std::ptrdiff_t>((row * size + column) * 4);
            pixel[0] = blend(backgroundColour.blue, cloudColour.blue, coverage);
            pixel[1] = blend(backgroundColour.green, cloudColour.green, coverage);
            pixel[2] = blend(backgroundColour.red, cloudColour.red, coverage);
            pixel[3] = roundedRatio(255 * coverage.background, samplesPerPixel);
        }
    }
    return image;
}

std::vector<std::uint8_t> encodeIconFile(const std::vector<IconImage>& images) {
    std::vector<std::uint8_t> out;
    appendU16(out, 0); // reserved
    appendU16(out, 1); // type: icon
    appendU16(out, static_cast<std::uint32_t>(images.size()));

    std::uint32_t offset = iconDirSize + iconDirEntrySize * static_cast<std::uint32_t>(images.size());
    for (const IconImage& image : images) {
        // A size of 256 does not fit the byte and is written as 0.
        const auto dimension = static_cast<std::uint32_t>(image.size) % 256;
        appendU8(out, dimension);
        appendU8(out, dimension);
        appendU8(out, 0);   // palette colours
        appendU8(out, 0);   // reserved
        appendU16(out, 1);  // planes
        appendU16(out, 32); // bits per pixel
        appendU32(out, dibSize(image));
        appendU32(out, offset);
        offset += dibSize(image);
    }
    for (const IconImage& image : images) {
        appendDib(out, image);
    }
    return out;
}

std::vector<std::uint8_t> makeIconFile() {
    std::vector<IconImage> images;
    for (const int size : iconSizes) {
        images.push_back(drawIconImage(size));
    }
    return encodeIconFile(images);
}
