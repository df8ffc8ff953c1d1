/*
 * Checks and normalises the raw text that describes a USB unit, whether it comes from sysfs
 * attributes, an IEEE 1284 device ID or a Windows instance id. The public functions trim or split
 * their input into views without copying, and make a string only of a piece that passed. Text goes
 * through checkedUnitText and ids through checkedUsbId, so the parsers apply the same rules as a
 * direct call.
 */
#include "device/unit_attributes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values, which UTF-8 bytes can be.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) without a control character
// (C0, DEL, C1).
bool isCleanUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t value = 0;
        // C0 and C1 are left out because they could only begin overlong forms; leads above F4
        // would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0FU;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07U;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
            value = (value << 6) | (next & 0x3FU);
        }
        // Indexed by sequence length, to catch overlong forms: E0 9F BF decodes to 0x7FF, below
        // the 0x800 that three bytes must reach. C2 85 decodes to 0x85 and is refused as a C1
        // control.
        constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            (value >= 0x80 && value <= 0x9F)) {
            return false;
        }
        i += length;
    }
    return true;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f');
}

// One to three digits; an empty piece fails, which is how isUsbPortPath refuses "1-" and "1-2.".
bool isDigits(std::string_view text) {
    return !text.empty() && text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    // The length test comes first because std::equal reads as many characters of text as prefix
    // has.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                      [](char a, char b) { return lower(a) == lower(b); });
}

} // namespace

std::optional<std::string> checkedUnitText(std::string_view raw, std::size_t longest) {
    // Trimming comes before measuring, so surrounding white space does not count towards the
    // limit, which is in bytes.
    const std::string_view text = trimmed(raw);
    if (text.empty() || text.size() > longest || !isCleanUtf8(text)) {
        return std::nullopt;
    }
    return std::string(text);
}

// Gives four lower-case hex digits, so ids from different sources compare equal: "1A2B\n" becomes
// "1a2b".
std::optional<std::string> checkedUsbId(std::string_view raw) {
    const std::string_view text = trimmed(raw);
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), isHex)) {
        return std::nullopt;
    }
    std::string id(text);
    std::transform(id.begin(), id.end(), id.begin(), lower);
    return id;
}

// "MFG:X;SERN:A1;" gives "A1": the first field matches neither key and is dropped with its
// semicolon, then the second matches.
std::string serialOfDeviceId(std::string_view deviceId) {
    // Fields "KEY:VALUE;" in any order; keys in any case, as printers write them.
    while (!deviceId.empty()) {
        const std::size_t end = std::min(deviceId.find(';'), deviceId.size());
        const std::string_view field = trimmed(deviceId.substr(0, end));
        for (const std::string_view key : {std::string_view("SN:"), std::string_view("SERN:")}) {
            if (startsWithCaseless(field, key)) {
                // The first serial field decides, even when its value fails the check; later
                // fields are not tried.
                return checkedUnitText(field.substr(key.size())).value_or(std::string());
            }
        }
        // Without a closing semicolon, end is already the full size, and end + 1 would remove more
        // than there is.
        deviceId.remove_prefix(std::min(end + 1, deviceId.size()));
    }
    return {};
}

// Accepts a bus number, a dash and port numbers joined by dots, such as "1-2.4". An interface name
// like "1-2:1.0" fails, because "2:1" is not all digits.
bool isUsbPortPath(std::string_view name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !isDigits(name.substr(0, dash))) {
        return false;
    }
    std::string_view ports = name.substr(dash + 1);
    while (true) {
        const std::size_t dot = ports.find('.');
        if (!isDigits(ports.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        ports.remove_prefix(dot + 1);
    }
}

std::optional<UsbInstanceId> parseUsbInstanceId(std::string_view id) {
    if (id.size() > longestUnitText * 2 || !startsWithCaseless(id, "USB\\")) {
        return std::nullopt;
    }
    // Drops the four characters of "USB\" just matched.
    id.remove_prefix(4);
    const std::size_t slash = id.find('\\');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view hardware = id.substr(0, slash);
    const std::string_view instance = id.substr(slash + 1);
    UsbInstanceId parsed;
    std::size_t start = 0;
    // The end position is allowed, as it gives a valid empty part; the next start is then one past
    // it and ends the loop.
    while (start <= hardware.size()) {
        const std::size_t end = std::min(hardware.find('&', start), hardware.size());
        const std::string_view part = hardware.substr(start, end - start);
        if (startsWithCaseless(part, "VID_")) {
            parsed.vendorId = checkedUsbId(part.substr(4)).value_or(std::string());
        } else if (startsWithCaseless(part, "PID_")) {
            parsed.productId = checkedUsbId(part.substr(4)).value_or(std::string());
        } else if (startsWithCaseless(part, "MI_")) {
            parsed.compositeInterface = true;
        }
        start = end + 1;
    }
    // Both ids are required; a malformed one was stored as empty and fails here too.
    if (parsed.vendorId.empty() || parsed.productId.empty()) {
        return std::nullopt;
    }
    // Windows makes up an instance part containing '&' when a device reports no serial, and an
    // interface of a composite device has no serial of its own there. The serial then stays empty,
    // but the ids are still returned.
    if (!parsed.compositeInterface && instance.find('&') == std::string_view::npos) {
        parsed.serial = checkedUnitText(instance).value_or(std::string());
    }
    return parsed;
}
