/*
 * Makes FIFOs act as printer nodes for tests. A directory object creates them with matching sysfs
 * entries and can point the process's environment at them; a capture then collects on a background
 * thread what a program writes to one, while a stalled FIFO is filled until nothing more fits. The
 * capture's thread and its callers share one buffer under a mutex, and a pipe tells the thread to
 * stop.
 */
#include "tests/linux/fifo_printers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string temporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "pelimor-nodes.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

} // namespace

PrinterNodeDirectory::PrinterNodeDirectory(const std::string& parent) {
    if (parent.empty()) {
        base = temporaryDirectory();
        removeBase = true;
    } else {
        base = parent;
    }
    fs::create_directories(devUsb());
    fs::create_directories(sysfs());
}

PrinterNodeDirectory::~PrinterNodeDirectory() {
    if (environmentSet) {
        unsetenv("PELIMOR_DEV_USB_DIR");
        unsetenv("PELIMOR_SYSFS_USBMISC");
    }
    std::error_code ignored;
    // A parent passed in belongs to the caller and is left in place.
    if (removeBase) {
        fs::remove_all(base, ignored);
    }
}

std::string PrinterNodeDirectory::addNode(const std::string& name, int minor) {
    const std::string path = node(name);
    if (mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo " + path + " failed");
    }
    if (minor >= 0) {
        fs::create_directories(sysfs() + "/" + name);
        // For minor 10 the file holds "180:10", the major:minor form of a sysfs dev file.
        std::ofstream(sysfs() + "/" + name + "/dev") << "180:" << minor << "\n";
    }
    return path;
}

std::string PrinterNodeDirectory::addUnit(const std::string& name, unsigned minor, const FakeUnit& unit) {
    std::string reason;
    if (!layOutFakeUnit(sysfs(), name, minor, unit, reason)) {
        throw std::runtime_error("cannot lay out the unit of " + name + ": " + reason);
    }
    // The unit's sysfs entries are already laid out, so -1 keeps addNode from writing its own.
    return addNode(name, -1);
}

void PrinterNodeDirectory::removeNode(const std::string& name) {
    std::error_code ignored;
    fs::remove(node(name), ignored);
    removeFakeUnit(sysfs(), name);
    fs::remove_all(sysfs() + "/" + name, ignored);
}

void PrinterNodeDirectory::useInThisProcess() {
    setenv("PELIMOR_DEV_USB_DIR", devUsb().c_str(), 1);
    setenv("PELIMOR_SYSFS_USBMISC", sysfs().c_str(), 1);
    environmentSet = true;
}

FifoCapture::FifoCapture(const std::string& fifo) {
    // Non-blocking, because readLoop also calls read() after an interrupted poll, when there may
    // be nothing to read.
    descriptor = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0 || pipe2(stopPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot read " + fifo);
    }
    // Started last, since the thread uses both descriptors at once.
    reader = std::thread([this] { readLoop(); });
}

FifoCapture::~FifoCapture() {
    const char stop = 0;
    [[maybe_unused]] const ssize_t ignored = write(stopPipe[1], &stop, 1);
    // The thread must have ended before the descriptors it polls are closed.
    reader.join();
    close(stopPipe[0]);
    close(stopPipe[1]);
    close(descriptor);
}

void FifoCapture::readLoop() {
    std::array<pollfd, 2> watched{{{descriptor, POLLIN, 0}, {stopPipe[0], POLLIN, 0}}};
    std::array<std::uint8_t, 4096> chunk{};
    while (true) {
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            return;
        }
        // Checked before reading, so a stop request wins over bytes still waiting in the FIFO.
        if ((watched[1].revents & POLLIN) != 0) {
            return;
        }
        const ssize_t got = read(descriptor, chunk.data(), chunk.size());
        if (got > 0) {
            const std::lock_guard<std::mutex> guard(lock);
            received.insert(received.end(), chunk.begin(), chunk.begin() + got);
        }
    }
}

ByteBuffer FifoCapture::waitForBytes(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            // Reaching the limit is no error: the caller gets what has arrived, perhaps fewer
            // bytes than it asked for.
            if (received.size() >= count || std::chrono::steady_clock::now() >= deadline) {
                return received;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void FifoCapture::clear() {
    const std::lock_guard<std::mutex> guard(lock);
    received.clear();
}

StalledFifo::StalledFifo(const std::string& fifo) {
    descriptor = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error("cannot open " + fifo);
    }
    const std::vector<std::uint8_t> zeros(4096, 0);
    while (true) {
        const ssize_t put = write(descriptor, zeros.data(), zeros.size());
        // A full FIFO makes the non-blocking write return -1, which ends the filling.
        if (put <= 0) {
            break;
        }
        fillerBytes += static_cast<std::size_t>(put);
    }
    // Smaller pieces fill what a whole page no longer fits into.
    while (write(descriptor, zeros.data(), 1) == 1) {
        ++fillerBytes;
    }
}

StalledFifo::~StalledFifo() {
    close(descriptor);
}

ByteBuffer StalledFifo::drain() {
    ByteBuffer bytes;
    std::array<std::uint8_t, 4096> chunk{};
    while (true) {
        const ssize_t got = read(descriptor, chunk.data(), chunk.size());
        // This object holds the write end too, so an empty FIFO shows as -1 from the non-blocking
        // read, not as end-of-file.
        if (got <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
}
