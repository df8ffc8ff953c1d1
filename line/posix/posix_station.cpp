#include "line/posix/posix_station.h"

#include "config/text.h"
#include "device/posix/linux_printer_link.h"
#include "device/posix/printer_nodes.h"
#include "device/posix/sysfs_units.h"
#include "line/posix/device_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// How often the nodes present are looked at while a batch waits, where nothing can tell it of arrivals.
constexpr std::chrono::milliseconds pollInterval{100};

bool isFifo(const std::string& node) {
    struct stat status {};
    return ::stat(node.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

class NodeConnection final : public DeviceConnection {
public:
    bool write(const ByteBuffer& frame) override { return link.write(frame); }

    LinuxPrinterLink link;
};

volatile std::sig_atomic_t stopRequest = 0;
// The writing end of the station's wake-up pipe, for the signal handler: a stop request ends the wait.
volatile std::sig_atomic_t stopWakeDescriptor = -1;

void wakeThrough(int descriptor) {
    if (descriptor >= 0) {
        const char byte = 1;
        // Full (a wake-up is already waiting) or not: either way the wait ends.
        [[maybe_unused]] const ssize_t ignored = ::write(descriptor, &byte, 1);
    }
}

extern "C" void requestStop(int) {
    const int saved = errno;
    stopRequest = 1;
    wakeThrough(stopWakeDescriptor);
    errno = saved;
}

// The node's name in its directory (lpN), which its sysfs entry is named by.
std::string nodeName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameUnit(const UnitFacts& a, const UnitFacts& b) {
    return a.slot == b.slot && a.vendorId == b.vendorId && a.productId == b.productId && a.serial == b.serial;
}

class PosixStation final : public Station {
public:
    PosixStation() {
        if (::pipe2(wakePipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            wakePipe = {-1, -1};
        }
    }
    ~PosixStation() override {
        if (stopWakeDescriptor == wakePipe[1]) {
            stopWakeDescriptor = -1;
        }
        for (const int descriptor : wakePipe) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
    }
    PosixStation(const PosixStation&) = delete;
    PosixStation& operator=(const PosixStation&) = delete;

    std::vector<PresentDevice> presentDevices() override {
        // Watched from before the first look, so that what comes right after it is not missed.
        if (!watch) {
            watch = watchDevices(printerNodeDirectory());
        }
        std::vector<PresentDevice> present;
        for (const PrinterNode& node : usbPrinterNodes()) {
            present.push_back({displayTextOf(node.path), accessProblem(node.path), node.path,
                               sysfsUnitFacts(nodeName(node.path))});
        }
        return present;
    }

    DeviceOpening openDevice(const PresentDevice& device) override {
        DeviceOpening opening;
        auto connection = std::make_unique<NodeConnection>();
        if (connection->link.open(device.native)) {
            // The node may have gone to another unit since it was listed (one detached, another attached
            // and given its name): only the unit listed is written to.
            if (!sameUnit(sysfsUnitFacts(nodeName(device.native)), device.unit)) {
                opening.problem = OpenProblem::Gone;
                opening.reason = "another unit took its place";
                return opening;
            }
            opening.connection = std::move(connection);
            return opening;
        }
        const int error = connection->link.openError();
        opening.reason = std::strerror(error);
        const std::optional<AccessProblem>& refusal = connection->link.accessRefused();
        if (refusal && refusal->remedy == AccessProblem::Remedy::NotADevice) {
            opening.problem = OpenProblem::NotADevice;
            opening.access = refusal;
            return opening;
        }
        switch (error) {
        case EBUSY:
            opening.problem = OpenProblem::Busy;
            break;
        case ENXIO:
            // A FIFO that nobody reads stands for a printer another program holds; a node without its
            // device is one that went.
            opening.problem = isFifo(device.native) ? OpenProblem::Busy : OpenProblem::Gone;
            break;
        case ENOENT:
        case ENODEV:
            opening.problem = OpenProblem::Gone;
            break;
        case EACCES:
        case EPERM:
            opening.problem = OpenProblem::Permission;
            opening.access = connection->link.accessRefused();
            break;
        default:
            opening.problem = OpenProblem::Other;
            break;
        }
        return opening;
    }

    void waitForDevices(std::chrono::milliseconds limit) override {
        if (stopRequested()) {
            return;
        }
        if (!watch) {
            watch = watchDevices(printerNodeDirectory());
        }
        // Until the devices change, a worker wakes the batch, a stop request's signal comes (its handler
        // writes to the wake-up pipe, and interrupts poll), or the limit passes. Where nothing tells of
        // arrivals, the nodes are looked at now and then.
        const int watched = watch->descriptor();
        const auto wait =
            std::clamp(limit, std::chrono::milliseconds(0), watched >= 0 ? limit : pollInterval);
        std::array<pollfd, 2> waits{{{wakePipe[0], POLLIN, 0}, {watched, POLLIN, 0}}};
        const int ready = ::poll(waits.data(), waits.size(), static_cast<int>(wait.count()));
        if (ready <= 0) {
            return;
        }
        if ((waits[0].revents & POLLIN) != 0) {
            std::array<char, 64> bytes{};
            while (::read(wakePipe[0], bytes.data(), bytes.size()) > 0) {
            }
        }
        if ((waits[1].revents & POLLIN) != 0) {
            watch->drain();
        }
    }

    void wakeUp() override { wakeThrough(wakePipe[1]); }

    void catchStopRequests() override {
        stopWakeDescriptor = wakePipe[1];
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaction(signal, &action, nullptr);
        }
    }
    bool stopRequested() const override { return stopRequest != 0; }

    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point utcNow() const override { return std::chrono::system_clock::now(); }

    JournalOpening openJournal(std::u16string_view path) override { return openJournalFile(path); }
    JournalReadout readJournal(std::u16string_view path) override { return readJournalFile(path); }

    std::uint64_t processId() const override { return static_cast<std::uint64_t>(::getpid()); }
    std::string hostName() const override {
        std::array<char, 256> name{};
        if (::gethostname(name.data(), name.size() - 1) != 0) {
            return {};
        }
        return name.data();
    }

private:
    std::array<int, 2> wakePipe{-1, -1};
    std::unique_ptr<DeviceWatch> watch;
};

} // namespace

std::unique_ptr<Station> makePosixStation() {
    return std::make_unique<PosixStation>();
}
