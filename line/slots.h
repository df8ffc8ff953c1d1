#pragma once

#include <cstdint>
#include <string_view>

// How a system names the place a unit is attached (its slot, device/unit_facts.h), and whether a slot the
// line's engineer gave (--slots) names the same place.
enum class SlotNaming : std::uint8_t {
    // Linux: the kernel's USB port path, "1-1.3" (bus 1, port 1, hub port 3). The kernel writes each number
    // one way only, so the names are compared exactly: "1-1.2" is not "1-1.20", nor "1-1.02".
    KernelPortPath,
    // Windows: the device's location, "Port_#0004.Hub_#0001" or a location path such as
    // "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)". Windows compares names without regard to letter
    // case, and pads numbers with zeros: letters are compared case-insensitively and numbers as numbers
    // ("Port_#4.Hub_#1" is that slot), everything else exactly.
    WindowsLocation,
};

#ifdef _WIN32
inline constexpr SlotNaming systemSlotNaming = SlotNaming::WindowsLocation;
#else
inline constexpr SlotNaming systemSlotNaming = SlotNaming::KernelPortPath;
#endif

// Whether `given` names the slot `slot` as the system named it.
bool sameSlot(std::string_view given, std::string_view slot, SlotNaming naming);

// Whether `given` can name a slot at all as the system names them: on Linux a port path in the kernel's form
// (digits without leading zeros: "1-1.2"); on Windows any text, locations being the drivers' own.
bool isSlotName(std::string_view given, SlotNaming naming);
