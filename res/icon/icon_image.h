#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The program's icon: a white cloud on a rounded square in the heading blue, drawn from its geometry at every
// size, so each size is sharp rather than scaled from another.

// The sizes of the icon, in pixels square, in the order they are stored in the icon file.
inline constexpr std::array<int, 7> iconSizes{16, 24, 32, 48, 64, 128, 256};

// One square picture: rows from the top, 4 bytes a pixel in the order blue, green, red, alpha. The colour is
// not premultiplied by the alpha, as icon files keep it.
struct IconImage {
    int size = 0;
    std::vector<std::uint8_t> bgra;
};

// The icon drawn at the given size (1 to 256), every edge anti-aliased by its coverage of each pixel.
IconImage drawIconImage(int size);

// An icon file (.ico) holding the images in the given order, each as a 32-bit DIB with its AND mask.
std::vector<std::uint8_t> encodeIconFile(const std::vector<IconImage>& images);

// The complete icon file of the program: every size of iconSizes.
std::vector<std::uint8_t> makeIconFile();
