#include "workflow/port_value.h"

#include "config/text.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

std::int32_t parsePortText(std::u16string_view text) {
    const std::u16string trimmed = trimText(text);
    std::size_t position = 0;
    bool negative = false;
    if (position < trimmed.size() && (trimmed[position] == u'+' || trimmed[position] == u'-')) {
        negative = trimmed[position] == u'-';
        ++position;
    }

    // The magnitude stops growing once it is past the 32-bit range, so any number of digits is safe
    // whatever the width of long on the platform.
    constexpr std::int64_t beyondRange = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    for (; position < trimmed.size() && trimmed[position] >= u'0' && trimmed[position] <= u'9'; ++position) {
        magnitude = std::min(magnitude * 10 + (trimmed[position] - u'0'), beyondRange);
    }

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}
