/*
 * Collects what sysfs knows about the USB unit behind a printer node. The node's device link is
 * resolved to the interface directory, whose parent supplies the slot, ids, names and serial. Each
 * attribute is read with a size limit and then passed through the checks of unit_attributes, so
 * whatever fails them ends up as an empty string.
 */
#include "device/posix/sysfs_units.h"

#include "device/posix/printer_nodes.h"
#include "device/unit_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// At most `longest` bytes of a regular file (a sysfs attribute); nothing when it is not one, cannot be read
// or is longer. Opened without blocking, so that a FIFO put in a fake tree cannot hold the batch up.
std::optional<std::string> attribute(const fs::path& file, std::size_t longest) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::optional<std::string> text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // The spare byte reveals an overlong file: with longest 16, a seventeenth byte read means
        // it is refused, not cut short.
        std::string bytes(longest + 1, '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                break;
            }
            got += static_cast<std::size_t>(read);
        }
        if (got <= longest) {
            bytes.resize(got);
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

std::string text(const fs::path& directory, const char* name) {
    // One byte more than the text limit leaves room for the line feed that ends a sysfs attribute;
    // checkedUnitText trims it.
    const std::optional<std::string> raw = attribute(directory / name, longestUnitText + 1);
    return raw ? checkedUnitText(*raw).value_or(std::string()) : std::string();
}

} // namespace

UnitFacts sysfsUnitFacts(const std::string& nodeName) {
    UnitFacts facts;
    std::error_code error;
    // The links must be resolved before parent_path is taken, since that only drops the last path
    // component: on the unresolved path it would give the lpN directory, not the USB device.
    const fs::path usbInterface =
        fs::canonical(fs::path(sysfsUsbmiscDirectory()) / nodeName / "device", error);
    if (error) {
        return facts;
    }
    const fs::path usbDevice = usbInterface.parent_path();
    if (const std::string slot = usbDevice.filename().string(); isUsbPortPath(slot)) {
        facts.slot = slot;
    }
    if (const std::optional<std::string> vendor = attribute(usbDevice / "idVendor", 16)) {
        facts.vendorId = checkedUsbId(*vendor).value_or(std::string());
    }
    if (const std::optional<std::string> product = attribute(usbDevice / "idProduct", 16)) {
        facts.productId = checkedUsbId(*product).value_or(std::string());
    }
    facts.manufacturer = text(usbDevice, "manufacturer");
    facts.productName = text(usbDevice, "product");
    facts.serial = text(usbDevice, "serial");
    // Provisional: it is set again below when the USB serial is empty.
    facts.serialSource = UnitFacts::SerialSource::Usb;
    if (facts.serial.empty()) {
        // This attribute belongs to the interface directory, not to the device above it.
        const std::optional<std::string> deviceId = attribute(usbInterface / "ieee1284_id", longestDeviceId);
        facts.serial = deviceId ? serialOfDeviceId(*deviceId) : std::string();
        facts.serialSource =
            facts.serial.empty() ? UnitFacts::SerialSource::None : UnitFacts::SerialSource::Ieee1284;
    }
    return facts;
}
