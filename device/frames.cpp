/*
 * Builds the byte frames that configure a printer or a cloud box. Each frame's buffer is sized up
 * front, and FrameWriterCursor fills it front to back through chained put calls until take hands
 * it over. Data too long for a length byte gives an empty frame, which LinuxPrinterLink::write
 * refuses to send.
 */
#include "device/frames.h"

#include "device/frame_format.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using namespace FrameFormat;

// Writes a frame into a buffer sized once for the whole frame.
class FrameWriterCursor {
public:
    explicit FrameWriterCursor(std::size_t size) : frame(size), next(frame.begin()) {}

    template <std::size_t N>
    FrameWriterCursor& put(const std::array<std::uint8_t, N>& bytes) {
        // No put checks bounds, so the size given to the constructor must equal the sum of the
        // parts.
        next = std::copy(bytes.begin(), bytes.end(), next);
        return *this;
    }
    FrameWriterCursor& put(std::uint8_t byte) {
        *next++ = byte;
        return *this;
    }
    FrameWriterCursor& put(std::string_view data) {
        next = std::transform(data.begin(), data.end(), next,
                              [](char c) { return static_cast<std::uint8_t>(c); });
        return *this;
    }
    ByteBuffer take() { return std::move(frame); }

private:
    // Must stay declared before next: members are initialised in declaration order, and next
    // points into this buffer.
    ByteBuffer frame;
    ByteBuffer::iterator next;
};

ByteBuffer makeBoxFrame(std::uint8_t code, std::string_view data) {
    if (data.size() > maxLengthByteData) {
        return {};
    }
    // Seven bytes surround the data: magic 2, code 1, length 1, padding 3.
    return FrameWriterCursor(data.size() + 7)
        .put(boxMagic)
        .put(code)
        .put(static_cast<std::uint8_t>(data.size()))
        .put(boxPadding)
        .put(data)
        .take();
}

} // namespace

ByteBuffer makePrinterConfigFrame(std::string_view json) {
    return FrameWriterCursor(json.size() + 10)
        .put(commandStart)
        .put(configCommand)
        .put(json)
        .put(lineEnd)
        .put(commandEnd)
        .take();
}

ByteBuffer makePrinterSnFrame(std::string_view sn) {
    // A longer sn would get a length byte that lies about the data after it.
    if (sn.size() > maxLengthByteData) {
        return {};
    }
    // 17 is 3 + 2 + 1 + 3 around the sn, then 3 + 2 + 3 for the trailer command.
    return FrameWriterCursor(sn.size() + 17)
        .put(commandStart)
        .put(snCommand)
        .put(static_cast<std::uint8_t>(sn.size()))
        .put(sn)
        .put(commandEnd)
        .put(commandStart)
        .put(snTrailerCommand)
        .put(commandEnd)
        .take();
}

ByteBuffer makeBoxConfigFrame(std::string_view json) {
    return makeBoxFrame(boxConfigCode, json);
}

ByteBuffer makeBoxSnFrame(std::string_view sn) {
    return makeBoxFrame(boxSnCode, sn);
}

const ByteBuffer& selfTestFrame() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ByteBuffer frame =
        FrameWriterCursor(8).put(commandStart).put(selfTestCommand).put(commandEnd).take();
    return frame;
}
