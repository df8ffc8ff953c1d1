#pragma once

#include <cstdint>
#include <vector>

// A growable sequence of bytes that owns its storage; every frame is one buffer, written whole.
using ByteBuffer = std::vector<std::uint8_t>;
