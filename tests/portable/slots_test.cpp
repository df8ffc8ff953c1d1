// Slots as each system names them: the kernel's port paths exactly, Windows locations letter case aside and
// their numbers as numbers.

#include "line/slots.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct SlotCase {
    std::string_view given;
    std::string_view slot;
    bool same;
};

TEST(Slots, AWindowsLocationIsComparedLetterCaseAsideAndItsNumbersAsNumbers) {
    constexpr SlotCase cases[]{
        {"Port_#0001.Hub_#0004", "Port_#0001.Hub_#0004", true},
        {"port_#0001.hub_#0004", "Port_#0001.Hub_#0004", true},
        {"Port_#1.Hub_#4", "Port_#0001.Hub_#0004", true},
        {"PORT_#01.HUB_#004", "Port_#0001.Hub_#0004", true},
        {"Port_#0001.Hub_#0040", "Port_#0001.Hub_#0004", false},
        {"Port_#0010.Hub_#0004", "Port_#0001.Hub_#0004", false},
        {"Port_#0001.Hub_#0004", "Port_#0001.Hub_#0004.", false},
        {"Port_#0001", "Port_#0001.Hub_#0004", false},
        {"Port#0001.Hub#0004", "Port_#0001.Hub_#0004", false},
        {"usbroot(0)#usb(1)#usb(04)", "USBROOT(0)#USB(1)#USB(4)", true},
        {"PCIROOT(0)#PCI(1c00)#USBROOT(0)", "PCIROOT(0)#PCI(1C00)#USBROOT(0)", true},
        // A number beside letters is hexadecimal here: its zeros are not padding.
        {"PCIROOT(0)#PCI(1C0)#USBROOT(0)", "PCIROOT(0)#PCI(1C00)#USBROOT(0)", false},
        {"1-1.2", "1-1.2", true},
        {"", "Port_#0001.Hub_#0004", false},
        {"Port_#0001.Hub_#0004", "", false},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " / " + std::string(c.slot));
        EXPECT_EQ(sameSlot(c.given, c.slot, SlotNaming::WindowsLocation), c.same);
    }
}

// The kernel writes each port number one way: what it wrote is compared exactly, and a port path is never
// read as a decimal fraction (1-1.2 and 1-1.20 are two sockets).
TEST(Slots, AKernelPortPathIsComparedExactly) {
    constexpr SlotCase cases[]{
        {"1-1.2", "1-1.2", true},
        {"1-1.2", "1-1.20", false},
        {"1-1.20", "1-1.2", false},
        {"1-1.02", "1-1.2", false},
        {"1-1", "1-1.1", false},
        {"3-2.4.1", "3-2.4.1", true},
        {"Port_#1.Hub_#4", "1-1.4", false},
        {"", "", false},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " / " + std::string(c.slot));
        EXPECT_EQ(sameSlot(c.given, c.slot, SlotNaming::KernelPortPath), c.same);
    }
}

// On Linux a slot that the kernel never names (leading zeros, another system's location) is said to be
// wrong at once, instead of leaving every unit alone; a Windows location is the driver's own text.
TEST(Slots, OnLinuxOnlyThePortPathsTheKernelWritesNameSlots) {
    for (const std::string_view slot : {"1-1", "1-1.2", "2-10.3.4", "10-1"}) {
        EXPECT_TRUE(isSlotName(slot, SlotNaming::KernelPortPath)) << slot;
    }
    for (const std::string_view slot : {"1-01.2", "01-1", "1-1.", "1-", "-1", "1.1", "1-1.2a", "usb1",
                                        "Port_#0001.Hub_#0004", "1-0.2", ""}) {
        EXPECT_FALSE(isSlotName(slot, SlotNaming::KernelPortPath)) << slot;
    }
    for (const std::string_view slot : {"Port_#0001.Hub_#0004", "1-1.2", "PCIROOT(0)#USB(1)"}) {
        EXPECT_TRUE(isSlotName(slot, SlotNaming::WindowsLocation)) << slot;
    }
}

} // namespace
