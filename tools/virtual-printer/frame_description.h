#pragma once

#include "tools/virtual-printer/frame_decoder.h"

#include <string>
#include <string_view>

// Readable accounts of decoded frames, for people watching what a device receives. A secret (the
// DeviceSecret or broker password of a configuration) never appears in them, neither as text nor as hex.

// One or more lines, each ending in a line break: the framing, the command code and name, and the content:
// the JSON text pretty-printed (shown as received, masked, when it is not a flat JSON object), the
// identity, or the bytes in hex. Incomplete frames say so.
std::string describeFrame(const DecodedFrame& frame);

// The text with every byte that would not print as itself (control characters, invalid UTF-8) written as
// an escape: \xNN for a byte, \u00NN for a C1 control character. Valid UTF-8 text stays as it is.
std::string printableText(std::string_view text);
