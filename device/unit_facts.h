#pragma once

#include <cstdint>
#include <string>

// What a USB printer-class device tells of the physical unit behind it: who made it, its serial number and
// where it is attached. Every text is UTF-8 as the device (or the system, for the slot) gave it, already
// checked by whoever read it: no control characters, of a bounded length. An empty text is unknown.
struct UnitFacts {
    enum class SerialSource : std::uint8_t {
        None,     // the unit is without a serial
        Usb,      // the USB device's serial number string
        Ieee1284, // the SN: or SERN: field of the printer's IEEE 1284 device ID
    };

    std::string vendorId;  // four lower-case hex digits, e.g. "04b8"
    std::string productId; // four lower-case hex digits, e.g. "0202"
    std::string serial;
    SerialSource serialSource = SerialSource::None;
    // Where the unit is attached: the USB port path on Linux ("1-1.3": bus 1, port 1, hub port 3), the
    // device's location path on Windows. The same socket of a fixture gives the same slot every time.
    std::string slot;
    std::string manufacturer; // the names the device gives itself
    std::string productName;

    bool hasSerial() const { return serialSource != SerialSource::None && !serial.empty(); }
};
