#pragma once

#include "device/unit_facts.h"

#include <string>

// The unit behind one of the kernel's USB printer nodes, as sysfs lays it out: <sysfs>/lpN/device leads to
// the USB interface usblp bound (holding ieee1284_id), whose parent is the USB device, named by its port
// path (the slot) and holding serial, idVendor, idProduct, manufacturer and product. The links are followed,
// so a tree of the same shape elsewhere (PELIMOR_SYSFS_USBMISC) works as well. An attribute that is missing,
// unreadable, empty, too long, not UTF-8 or holds a control character counts as unknown; a unit with neither
// a USB serial number nor one in its IEEE 1284 device ID is without a serial.
UnitFacts sysfsUnitFacts(const std::string& nodeName);
