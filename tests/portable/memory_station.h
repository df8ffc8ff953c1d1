#pragma once

#include "line/claim_store.h"
#include "line/station.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A station in memory, for the tests of the engine and of the command line: devices that keep every frame
// written to them, a clock that moves only while the batch waits, an operator who acts (attaches, detaches,
// presses Ctrl+C) during those waits, and journal files in memory that can be made to fail, deleted or
// replaced (or, for the command line's tests, the system's own journal files).
class MemoryStation final : public Station {
public:
    // --- The devices.
    std::vector<PresentDevice> present{{u"/dev/usb/lp0", std::nullopt, {}, {}}};
    bool openable = true;                           // false: no device opens (Permission when it has access)
    std::map<std::u16string, OpenProblem> refusing; // devices that do not open, and why
    int failingWrite = 0;                           // the write that fails, counted from 1; 0: none
    int opens = 0;                                  // calls to openDevice
    bool isOpen = false;                            // a device is open
    int openNow = 0;                                // devices open now
    std::vector<ByteBuffer> frames;                 // every frame written, in order
    std::vector<std::u16string> frameDevices;       // the device each frame went to
    // Writes run on the batch's workers: frames and frameDevices are kept under this lock (read them once
    // the batch has ended). A write blocks while `holdWrites` is set, so that a test sees several at once.
    void holdWrites(bool hold);
    int writesAtOnce = 0;                       // the most writes that were under way together
    std::function<void(MemoryStation&)> onList; // what changes right after a look at the devices present
    std::function<void(MemoryStation&)> onWait; // what the operator does while the batch waits

    // --- Stop requests and waits.
    bool catchingStops = false;
    bool stop = false;        // a stop request (Ctrl+C); counts once stop requests are caught
    int waits = 0;            // calls to waitForDevices
    int waitsBeforeStop = -1; // the operator presses Ctrl+C during the wait after this many; -1: never
    std::chrono::milliseconds elapsed{0}; // the time the station's clock has moved on

    // --- Journal files: in memory by path, or the system's own ones.
    struct File {
        std::string bytes;
        bool held = false;                   // another process holds it
        std::optional<std::uint64_t> holder; // and says which
        bool symbolicLink = false;
        int appendsBeforeFailure = -1; // appends that still succeed; -1: all do
        std::string failure = "No space left on device";
    };
    bool journalsOnDisk = false;
    std::optional<std::string> diskFull; // files made from now on can take no record, for this reason
    std::map<std::u16string, std::shared_ptr<File>> files;
    std::string fileText(const std::u16string& path) const; // a file in memory; empty when there is none

    std::uint64_t pid = 4242;
    std::string host = "line-pc-3";

    // Station.
    std::vector<PresentDevice> presentDevices() override;
    DeviceOpening openDevice(const PresentDevice& device) override;
    // While a device is open (its write under way on a worker) the wait lasts until the batch is woken,
    // without the clock moving or the operator acting, as the wait for a write of a real station ends when
    // the write does; such a wait is not counted.
    void waitForDevices(std::chrono::milliseconds limit) override;
    void wakeUp() override;
    void catchStopRequests() override { catchingStops = true; }
    bool stopRequested() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
    std::chrono::system_clock::time_point utcNow() const override;
    JournalOpening openJournal(std::u16string_view path) override;
    JournalReadout readJournal(std::u16string_view path) override;
    std::uint64_t processId() const override { return pid; }
    std::string hostName() const override { return host; }

    // What the workers share with the batch's thread.
    struct Sync {
        std::mutex lock;
        std::condition_variable changed;
        bool woken = false;
        bool holding = false;
        int writing = 0;
    };
    std::unique_ptr<Sync> sync = std::make_unique<Sync>();

private:
    static constexpr int waitLimit = 10000;
    bool waitedTooLong = false;
};

// A unit known only by its device's path: without a serial, attached where nobody says.
inline LineUnit unitAt(std::string device) {
    LineUnit unit;
    unit.device = std::move(device);
    return unit;
}

// A unit with a serial number, attached at a slot, of the vendor and product 04b8:0202 unless told otherwise.
inline LineUnit unitWithSerial(std::string device, std::string serial, std::string slot = "1-1.1",
                               std::string productId = "0202") {
    return {std::move(device), std::move(slot), "04b8", std::move(productId), std::move(serial)};
}

// A device present with the unit behind it.
inline PresentDevice deviceOf(const LineUnit& unit) {
    PresentDevice device{std::u16string(unit.device.begin(), unit.device.end()), std::nullopt, {}, {}};
    device.unit.slot = unit.slot;
    device.unit.vendorId = unit.vendorId;
    device.unit.productId = unit.productId;
    device.unit.serial = unit.serial;
    device.unit.serialSource =
        unit.serial.empty() ? UnitFacts::SerialSource::None : UnitFacts::SerialSource::Usb;
    return device;
}
