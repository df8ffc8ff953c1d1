#pragma once

#include <string>

// A stand-in for the kernel's sysfs entries of a usblp printer (device/posix/sysfs_units.h), laid out as the
// kernel lays them out, links included, under a directory of its own (PELIMOR_SYSFS_USBMISC, never /sys):
//   <root>/sys/devices/pelimor/usb1/<slot>/                    serial idVendor idProduct manufacturer product
//   <root>/sys/devices/pelimor/usb1/<slot>/<slot>:1.0/         ieee1284_id
//   <root>/sys/devices/pelimor/usb1/<slot>/<slot>:1.0/usbmisc/lpN/   dev, device -> ../../../<slot>:1.0
//   <usbmisc>/lpN -> that node directory
// where <usbmisc> is <root>/sys/class/usbmisc. The virtual printer and the tests lay them out before the node
// appears, as the kernel has them before udev makes the node.
struct FakeUnit {
    std::string slot = "1-1";
    std::string vendorId = "0000";
    std::string productId = "0001";
    std::string serial;   // none written when empty
    std::string ieee1284; // usblp's cached device ID; empty as when it could not be read
    std::string manufacturer;
    std::string product;
};

// Lays out the unit behind the node NAME (lpN) of this minor number; false with the reason when it cannot.
bool layOutFakeUnit(const std::string& usbmisc, const std::string& name, unsigned minor, const FakeUnit& unit,
                    std::string& reason);
// Removes what layOutFakeUnit made for the node.
void removeFakeUnit(const std::string& usbmisc, const std::string& name);
