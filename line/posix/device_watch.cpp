#include "line/posix/device_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#ifdef PELIMOR_HAVE_LIBUDEV
#include <libudev.h>
#endif

namespace {

constexpr std::string_view systemNodeDirectory = "/dev/usb";

class InotifyWatch final : public DeviceWatch {
public:
    explicit InotifyWatch(std::string nodeDirectory)
        : directory(std::move(nodeDirectory)), fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        arm();
    }
    ~InotifyWatch() override {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    int descriptor() const override { return fd >= 0 && (watch >= 0 || parentWatch >= 0) ? fd : -1; }
    DeviceWatchKind kind() const override { return DeviceWatchKind::Inotify; }

    void drain() override {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        bool rearm = false;
        while (true) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            for (ssize_t offset = 0; offset < got;) {
                inotify_event event{};
                std::copy_n(buffer.data() + offset, sizeof(event), reinterpret_cast<char*>(&event));
                // The directory went, or its parent changed (the directory may have been made anew):
                // watched anew.
                rearm =
                    rearm || event.wd == parentWatch ||
                    (event.wd == watch && (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
        if (rearm) {
            arm();
        }
    }

private:
    // The directory itself, and its parent for the directory made anew. The parent is watched all along:
    // the kernel takes /dev/usb away with the last printer, and while something still holds a node of it
    // open (a unit pulled out during a write), the directory's own watch learns that it went only once that
    // is closed, by when a new /dev/usb with the next printer may have come.
    void arm() {
        if (fd < 0) {
            return;
        }
        if (parentWatch < 0) {
            const std::size_t slash = directory.find_last_of('/');
            const std::string parent =
                slash == std::string::npos ? "." : (slash == 0 ? "/" : directory.substr(0, slash));
            parentWatch = ::inotify_add_watch(fd, parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        }
        const int previous = watch;
        watch = ::inotify_add_watch(fd, directory.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        // The same directory gives the same watch again; a directory made anew, another one.
        if (previous >= 0 && previous != watch) {
            ::inotify_rm_watch(fd, previous);
        }
    }

    std::string directory;
    int fd;
    int watch = -1;
    int parentWatch = -1;
};

#ifdef PELIMOR_HAVE_LIBUDEV
class UdevWatch final : public DeviceWatch {
public:
    UdevWatch() : context(::udev_new()) {
        if (context != nullptr) {
            monitor = ::udev_monitor_new_from_netlink(context, "udev");
        }
        if (monitor != nullptr &&
            (::udev_monitor_filter_add_match_subsystem_devtype(monitor, "usbmisc", nullptr) < 0 ||
             ::udev_monitor_enable_receiving(monitor) < 0)) {
            monitor = ::udev_monitor_unref(monitor);
        }
    }
    ~UdevWatch() override {
        if (monitor != nullptr) {
            ::udev_monitor_unref(monitor);
        }
        if (context != nullptr) {
            ::udev_unref(context);
        }
    }
    UdevWatch(const UdevWatch&) = delete;
    UdevWatch& operator=(const UdevWatch&) = delete;

    bool ready() const { return monitor != nullptr; }
    int descriptor() const override { return monitor != nullptr ? ::udev_monitor_get_fd(monitor) : -1; }
    DeviceWatchKind kind() const override { return DeviceWatchKind::Udev; }
    void drain() override {
        // The monitor's socket does not block: every event waiting is taken, none is looked into (the
        // batch looks at the nodes present once it wakes).
        while (udev_device* device = ::udev_monitor_receive_device(monitor)) {
            ::udev_device_unref(device);
        }
    }

private:
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};
#endif

} // namespace

DeviceWatchKind chooseDeviceWatch(std::string_view nodeDirectory, bool udevRunning, bool builtWithUdev) {
    return builtWithUdev && udevRunning && nodeDirectory == systemNodeDirectory ? DeviceWatchKind::Udev
                                                                                : DeviceWatchKind::Inotify;
}

DeviceWatchKind chooseDeviceWatch(std::string_view nodeDirectory) {
#ifdef PELIMOR_HAVE_LIBUDEV
    constexpr bool builtWithUdev = true;
#else
    constexpr bool builtWithUdev = false;
#endif
    return chooseDeviceWatch(nodeDirectory, ::access("/run/udev/control", F_OK) == 0, builtWithUdev);
}

std::unique_ptr<DeviceWatch> watchDevices(const std::string& nodeDirectory) {
#ifdef PELIMOR_HAVE_LIBUDEV
    if (chooseDeviceWatch(nodeDirectory) == DeviceWatchKind::Udev) {
        auto udev = std::make_unique<UdevWatch>();
        if (udev->ready()) {
            return udev;
        }
    }
#endif
    return std::make_unique<InotifyWatch>(nodeDirectory);
}
