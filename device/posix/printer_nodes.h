#pragma once

#include "device/access_problem.h"

#include <optional>
#include <string>
#include <vector>

// The USB printer-class device nodes the Linux kernel offers (/dev/usb/lpN, made by the usblp driver), in
// the kernel's order: by minor number, so lp2 comes before lp10. The same nodes, in the same order, that
// scripts/lib/devices.sh maps into a Wine prefix for the Windows program. The environment variables
// PELIMOR_DEV_USB_DIR (default /dev/usb) and PELIMOR_SYSFS_USBMISC (default /sys/class/usbmisc, where
// lpN/dev holds MAJOR:MINOR) point at other directories.

struct PrinterNode {
    std::string path;
    unsigned minor = 0;
};

std::vector<PrinterNode> usbPrinterNodes();

// Where the nodes and their sysfs entries are: PELIMOR_DEV_USB_DIR or /dev/usb, PELIMOR_SYSFS_USBMISC or
// /sys/class/usbmisc.
std::string printerNodeDirectory();
std::string sysfsUsbmiscDirectory();

// Nothing when the node is a device the user may write to (or the node is not there at all). Only a
// character device, or a FIFO standing in for one, is a device: a regular file or a symbolic link in its
// place is NotADevice (the link is not followed).
std::optional<AccessProblem> accessProblem(const std::string& node);

// The node opened for writing, without blocking and without following a symbolic link. The descriptor is
// kept only when it turns out to be a device (checked on the descriptor itself, so that nothing put in the
// node's place meanwhile is written to); otherwise it is -1, with the problem when one is known.
struct NodeOpening {
    int descriptor = -1;
    std::optional<AccessProblem> problem;
    int error = 0; // the system's error number when it could not be opened
};
NodeOpening openPrinterNode(const std::string& node);
