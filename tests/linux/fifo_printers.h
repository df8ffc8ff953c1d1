#pragma once

#include "device/byte_buffer.h"
#include "tools/virtual-printer/fake_sysfs.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// FIFOs standing in for the kernel's USB printer nodes, in a directory of the test's own that stands in
// for /dev/usb and for the kernel's sysfs entries (PELIMOR_DEV_USB_DIR, PELIMOR_SYSFS_USBMISC).
class PrinterNodeDirectory {
public:
    // Under `parent` (a new temporary directory when empty).
    explicit PrinterNodeDirectory(const std::string& parent = {});
    ~PrinterNodeDirectory();
    PrinterNodeDirectory(const PrinterNodeDirectory&) = delete;
    PrinterNodeDirectory& operator=(const PrinterNodeDirectory&) = delete;

    // Makes the FIFO NAME, and its sysfs entry giving MINOR unless minor is negative; returns its path.
    std::string addNode(const std::string& name, int minor);
    // Makes the FIFO NAME of a unit: its sysfs entries first (tools/virtual-printer/fake_sysfs.h), then the
    // node, as the kernel has them; returns its path.
    std::string addUnit(const std::string& name, unsigned minor, const FakeUnit& unit);
    void removeNode(const std::string& name);

    const std::string& root() const { return base; }
    std::string devUsb() const { return base + "/dev/usb"; }
    std::string sysfs() const { return base + "/sys/class/usbmisc"; }
    std::string node(const std::string& name) const { return devUsb() + "/" + name; }

    // Points this process's environment at the directory; the previous values come back with the object.
    void useInThisProcess();

private:
    std::string base;
    bool removeBase = false;
    bool environmentSet = false;
};

// Reads everything written to a FIFO, as a printer would. The FIFO is held open for reading and writing,
// so a writer can always open it and it never reaches end-of-file.
class FifoCapture {
public:
    explicit FifoCapture(const std::string& fifo);
    ~FifoCapture();
    FifoCapture(const FifoCapture&) = delete;
    FifoCapture& operator=(const FifoCapture&) = delete;

    // Waits until at least `count` bytes have arrived in all or `limit` has passed; returns all that arrived.
    ByteBuffer waitForBytes(std::size_t count, std::chrono::milliseconds limit) const;
    // What arrives within a short quiet period, for devices that must receive nothing.
    ByteBuffer quietBytes() const { return waitForBytes(1, std::chrono::milliseconds(300)); }
    void clear();

private:
    void readLoop();

    int descriptor = -1;
    int stopPipe[2] = {-1, -1};
    mutable std::mutex lock;
    ByteBuffer received;
    std::thread reader;
};

// A FIFO filled to capacity and never read: a write to it cannot complete, like a stalled printer's.
class StalledFifo {
public:
    explicit StalledFifo(const std::string& fifo);
    ~StalledFifo();
    StalledFifo(const StalledFifo&) = delete;
    StalledFifo& operator=(const StalledFifo&) = delete;

    std::size_t filled() const { return fillerBytes; }
    // Reads everything the FIFO holds now.
    ByteBuffer drain();

private:
    int descriptor = -1;
    std::size_t fillerBytes = 0;
};
