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

// Nothing when the user may write to the node (or the node is not there at all).
std::optional<AccessProblem> accessProblem(const std::string& node);
