#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The texts a device and its system tell of a unit (device/unit_facts.h), checked before anything is made of
// them: they come from the device's own descriptors, which anyone can program, so that nothing read from a
// unit can forge a record, break a line on the operator's screen or fill the memory.

// A USB string descriptor holds at most 126 UTF-16 code units; a name or serial is far shorter. An IEEE 1284
// device ID is at most 65,535 bytes by its length field; usblp reads at most 1,023 of it.
inline constexpr std::size_t longestUnitText = 255;
inline constexpr std::size_t longestDeviceId = 1023;

// The text as read (a sysfs attribute ends in a line break), without white space around it; nothing when it
// is empty, longer than `longest`, not UTF-8, or holds a control character.
std::optional<std::string> checkedUnitText(std::string_view raw, std::size_t longest = longestUnitText);

// Four hexadecimal digits in lower case ("04b8"), as sysfs writes idVendor and idProduct; nothing otherwise.
std::optional<std::string> checkedUsbId(std::string_view raw);

// The serial number in an IEEE 1284 device ID: its SN: or SERN: field ("MFG:EPSON;MDL:TM-T20;SN:X5Q1...;"),
// checked as any unit text; empty when there is none.
std::string serialOfDeviceId(std::string_view deviceId);

// Whether the name is a USB port path as Linux names a USB device: bus, then the ports from the root hub
// ("1-1.3": bus 1, port 1, port 3 of the hub there).
bool isUsbPortPath(std::string_view name);

// What a Windows device instance ID of a USB device says: USB\VID_04B8&PID_0202\SERIAL. The interface of a
// composite device has &MI_nn after the product and an instance of the system's making; its parent is the
// device. A last part with an ampersand is the system's own name for a device without a serial number.
struct UsbInstanceId {
    std::string vendorId;  // "04b8"
    std::string productId; // "0202"
    std::string serial;    // empty: without a serial number
    bool compositeInterface = false;
};
std::optional<UsbInstanceId> parseUsbInstanceId(std::string_view id);
