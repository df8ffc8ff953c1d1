#pragma once

#include "device/frame_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Finds a three-byte marker in a stream that is kept in a buffer growing at its end, for a series of
// searches whose starting points never go back: each byte is looked at once, however many searches come,
// so that a decoder asking at every place where a frame may begin stays linear in the bytes received.
class MarkerSearch {
public:
    explicit MarkerSearch(const FrameFormat::Bytes3& searched) : marker(searched) {}

    // The first stream offset at or after `from` where the marker lies whole in `bytes`, which hold the
    // stream from offset `base` on (from >= base).
    std::optional<std::size_t> find(std::span<const std::uint8_t> bytes, std::size_t base, std::size_t from) {
        if (found && *found >= from && from >= searchedFrom) {
            return found;
        }
        if (found || from < searchedFrom || from > searchedTo) {
            found.reset();
            searchedTo = from;
        }
        searchedFrom = from;
        const std::size_t end = base + bytes.size();
        if (searchedTo + marker.size() > end) {
            return std::nullopt;
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(searchedTo - base);
        const auto hit = std::search(first, bytes.end(), marker.begin(), marker.end());
        if (hit == bytes.end()) {
            searchedTo = end - (marker.size() - 1);
            return std::nullopt;
        }
        found = base + static_cast<std::size_t>(hit - bytes.begin());
        searchedTo = *found;
        return found;
    }

private:
    FrameFormat::Bytes3 marker;
    // No marker begins in [searchedFrom, searchedTo); `found`, when set, is at searchedTo.
    std::size_t searchedFrom = 0;
    std::size_t searchedTo = 0;
    std::optional<std::size_t> found;
};
