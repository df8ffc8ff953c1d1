#include "line/posix/posix_station.h"

#include "config/text.h"
#include "device/linux_printer_link.h"
#include "device/printer_nodes.h"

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

// How often the nodes present are looked at while a batch waits for one to come or go.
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

extern "C" void requestStop(int) {
    stopRequest = 1;
}

class PosixStation final : public Station {
public:
    std::vector<PresentDevice> presentDevices() override {
        std::vector<PresentDevice> present;
        for (const PrinterNode& node : usbPrinterNodes()) {
            present.push_back({displayTextOf(node.path), accessProblem(node.path), node.path, {}});
        }
        return present;
    }

    DeviceOpening openDevice(const PresentDevice& device) override {
        DeviceOpening opening;
        auto connection = std::make_unique<NodeConnection>();
        if (connection->link.open(device.native)) {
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
        // A stop request's signal ends the sleep early (nanosleep is never restarted).
        const auto wait = std::clamp(limit, std::chrono::milliseconds(0), pollInterval);
        const std::chrono::seconds seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        const timespec duration{static_cast<std::time_t>(seconds.count()),
                                static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
        ::nanosleep(&duration, nullptr);
    }

    void catchStopRequests() override {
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
};

} // namespace

std::unique_ptr<Station> makePosixStation() {
    return std::make_unique<PosixStation>();
}
