/*
 * Builds a directory tree for one pretend USB printer and takes it down again. The attribute files
 * come first and the links last, each step running only if the earlier ones worked. Nothing is
 * remembered between the two calls: removal finds the unit's directory by following the link in
 * the usbmisc directory.
 */
#include "tools/virtual-printer/fake_sysfs.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// <root>/sys/devices/pelimor/usb1, beside <root>/sys/class/usbmisc.
fs::path devicesOf(const fs::path& usbmisc) {
    // Two levels up from /t/sys/class/usbmisc is /t/sys, which gives /t/sys/devices/pelimor/usb1.
    // The path must not end in a slash, since the first step up would then only drop the slash.
    return usbmisc.parent_path().parent_path() / "devices" / "pelimor" / "usb1";
}

bool put(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

bool layOutFakeUnit(const std::string& usbmisc, const std::string& name, unsigned minor, const FakeUnit& unit,
                    std::string& reason) {
    std::error_code error;
    const fs::path device = devicesOf(usbmisc) / unit.slot;
    const fs::path interface = device / (unit.slot + ":1.0");
    const fs::path node = interface / "usbmisc" / name;
    fs::create_directories(node, error);
    fs::create_directories(usbmisc, error);
    bool made = !error;
    made = made && put(device / "idVendor", unit.vendorId + "\n") &&
           put(device / "idProduct", unit.productId + "\n");
    if (!unit.serial.empty()) {
        made = made && put(device / "serial", unit.serial + "\n");
    }
    if (!unit.manufacturer.empty()) {
        made = made && put(device / "manufacturer", unit.manufacturer + "\n");
    }
    if (!unit.product.empty()) {
        made = made && put(device / "product", unit.product + "\n");
    }
    made = made && put(interface / "ieee1284_id", unit.ieee1284 + "\n") &&
           put(node / "dev", "180:" + std::to_string(minor) + "\n");
    if (made) {
        // An existing link would make the creation below fail; remove_all on a link deletes the
        // link, not its target.
        fs::remove_all(usbmisc + "/" + name, error);
        fs::create_directory_symlink(fs::path("../../../" + unit.slot + ":1.0"), node / "device", error);
        // Kept now, because the next call overwrites the error code.
        made = !error;
        fs::create_directory_symlink(node, usbmisc + "/" + name, error);
        made = made && !error;
    }
    if (!made) {
        reason = error ? error.message() : "cannot write in " + device.string();
        removeFakeUnit(usbmisc, name);
    }
    return made;
}

void removeFakeUnit(const std::string& usbmisc, const std::string& name) {
    std::error_code error;
    const fs::path link = usbmisc + "/" + name;
    // Read before the link is deleted, as its target is the only way to the unit's directory.
    const fs::path node = fs::read_symlink(link, error);
    fs::remove_all(link, error);
    if (!node.empty()) {
        // node: .../<slot>/<slot>:1.0/usbmisc/lpN; the unit's directory is three up.
        fs::remove_all(node.parent_path().parent_path().parent_path(), error);
    }
}
