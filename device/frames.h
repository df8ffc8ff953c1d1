#pragma once

#include "device/byte_buffer.h"
#include "device/wipe.h"

#include <concepts>
#include <string_view>

// Printer commands: 1B 1C 1D, a two-byte command code, data, 1D 1E 1F. The SN frame is empty for an sn
// of 256 bytes or more, which its length byte cannot hold.
ByteBuffer makePrinterConfigFrame(std::string_view json);
ByteBuffer makePrinterSnFrame(std::string_view sn);

// Cloud box frames: "SW", a frame code, a length byte, three zero bytes, data. Empty for data of
// 256 bytes or more, which the length byte cannot hold.
ByteBuffer makeBoxConfigFrame(std::string_view json);
ByteBuffer makeBoxSnFrame(std::string_view sn);

// The eight-byte command that makes a printer print its self-test page.
const ByteBuffer& selfTestFrame();

// Anything that writes one whole frame and says whether every byte went out: the USB link, or a stand-in.
template <typename Link>
concept FrameWriter = requires(Link& link, const ByteBuffer& frame) {
    { link.write(frame) } -> std::convertible_to<bool>;
};

// Writes the configuration frame and then the identity frame over an open link, in cloud box framing
// or printer framing. Stops at the first failed write: the identity frame is then not even built. The
// configuration frame, which holds the secret, is overwritten once it was written.
template <FrameWriter Link>
bool sendConfiguration(Link& link, bool isCloudBox, std::string_view json, std::string_view sn) {
    ByteBuffer configFrame = isCloudBox ? makeBoxConfigFrame(json) : makePrinterConfigFrame(json);
    const bool configured = link.write(configFrame);
    wipe(configFrame);
    if (!configured) {
        return false;
    }
    const ByteBuffer snFrame = isCloudBox ? makeBoxSnFrame(sn) : makePrinterSnFrame(sn);
    return link.write(snFrame);
}
