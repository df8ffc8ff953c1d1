#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The bytes that make up the device's command frames, for the frame builders and for the decoder that reads
// frames back.
namespace FrameFormat {

using Bytes3 = std::array<std::uint8_t, 3>;
using Bytes2 = std::array<std::uint8_t, 2>;

// Printer commands: commandStart, a two-byte command code, the command's data, commandEnd.
inline constexpr Bytes3 commandStart{0x1B, 0x1C, 0x1D};
inline constexpr Bytes3 commandEnd{0x1D, 0x1E, 0x1F};
inline constexpr Bytes2 configCommand{0x08, 0x04};    // JSON text ended by lineEnd
inline constexpr Bytes2 snCommand{0x01, 0x01};        // length byte and identity
inline constexpr Bytes2 snTrailerCommand{0xFE, 0xED}; // no data, in the same write as the SN command
inline constexpr Bytes2 selfTestCommand{0x01, 0x00};  // no data
inline constexpr Bytes2 lineEnd{0x0D, 0x0A};
inline constexpr std::size_t printerHeaderSize = commandStart.size() + 2;

// A printer command code as one number, its first byte high.
constexpr std::uint16_t codeValue(const Bytes2& code) {
    return static_cast<std::uint16_t>((code[0] << 8) | code[1]);
}

// Cloud box frames: boxMagic, a frame code, a length byte, boxPadding, the data.
inline constexpr Bytes2 boxMagic{0x53, 0x57}; // "SW"
inline constexpr std::uint8_t boxConfigCode = 0xF1;
inline constexpr std::uint8_t boxSnCode = 0xF0;
inline constexpr Bytes3 boxPadding{0x00, 0x00, 0x00};
inline constexpr std::size_t boxHeaderSize = boxMagic.size() + 2 + boxPadding.size();

// Data a one-byte length field can describe.
inline constexpr std::size_t maxLengthByteData = 255;

} // namespace FrameFormat
