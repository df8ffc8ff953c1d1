#pragma once

#include <optional>
#include <string>

// What tells one unit from another: vendor, product and serial all together (cheap devices share serials
// across models); nothing for a unit without a serial, which is never taken for another.
inline std::optional<std::string> unitKey(const std::string& vendorId, const std::string& productId,
                                          const std::string& serial) {
    if (serial.empty()) {
        return std::nullopt;
    }
    return vendorId + '\0' + productId + '\0' + serial;
}

// A unit as the line knows it: the device it was reached through and the facts that name it. Claims,
// attempts, set-aside claims and every report of the line hold a unit as this.
struct LineUnit {
    std::string device;    // the device's path (UTF-8)
    std::string slot;      // where it is attached (device/unit_facts.h); empty when unknown
    std::string vendorId;  // "04b8"; empty when unknown
    std::string productId; // "0202"; empty when unknown
    std::string serial;    // empty: the unit is without a serial (or, in an old record, not known)

    bool hasSerial() const { return !serial.empty(); }
    std::optional<std::string> key() const { return unitKey(vendorId, productId, serial); }
    bool sameUnit(const LineUnit& other) const { return hasSerial() && key() == other.key(); }

    friend bool operator==(const LineUnit&, const LineUnit&) = default;
};
