#pragma once

#include <cstdint>
#include <string_view>

// The port number in a field's text: white space around it ignored, an optional sign, then the decimal
// digits up to the first other character. No digits give 0; values beyond the signed 32-bit range give
// the nearest end of it, on every platform.
std::int32_t parsePortText(std::u16string_view text);
