#pragma once

#include <memory>
#include <string>
#include <string_view>

// How a Linux station learns that printer nodes came or went, so that an idle batch sleeps until then
// rather than looking every so often.
//   udev     a libudev monitor on the subsystem usbmisc: it reports a node once udev has finished with it
//            (its permissions set), which is when it can be opened. Only where udev runs (its control
//            socket /run/udev/control exists), for the system's own /dev/usb, in a build with libudev.
//   inotify  the node directory itself: where no udev runs (containers, CI) and for any other directory
//            (PELIMOR_DEV_USB_DIR, the tests'), and its parent, for the directory made (anew): the kernel
//            removes /dev/usb with the last printer and makes it again for the next.
enum class DeviceWatchKind { Udev, Inotify };

DeviceWatchKind chooseDeviceWatch(std::string_view nodeDirectory, bool udevRunning, bool builtWithUdev);
// The choice for this computer and build.
DeviceWatchKind chooseDeviceWatch(std::string_view nodeDirectory);

class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    // Readable when something came or went; -1 when nothing can be watched (then the station looks now and
    // then).
    virtual int descriptor() const = 0;
    // Takes in what it reported.
    virtual void drain() = 0;
    virtual DeviceWatchKind kind() const = 0;
};

// Set up before the first look at the devices present, so that nothing that comes after it is missed.
std::unique_ptr<DeviceWatch> watchDevices(const std::string& nodeDirectory);
