#pragma once

#include "device/access_problem.h"
#include "device/byte_buffer.h"
#include "device/unit_facts.h"
#include "line/journal_file.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the production line needs of the computer it runs on, in one object: the devices (the device source),
// the clock, stop requests and the waits they end, the journal files and their lock, and who this process is.
// The program gives the engine this system's station (line/posix, line/windows); tests give it one in memory.

// A device present, as the device source lists it.
struct PresentDevice {
    std::u16string path; // how the operator and the journal name it: /dev/usb/lp0, \\?\usb#...
    std::optional<AccessProblem> access; // set when the user may not write to it
    std::string native; // the system's own name, should it not be text (the node's path bytes)
    UnitFacts unit;     // the physical unit behind it, as far as the system tells
};

// Why a device that is present could not be opened.
enum class OpenProblem : std::uint8_t {
    Busy,       // another program holds it (a FIFO: nothing reads it)
    Permission, // the user may not write to it (access says what to do about it)
    Gone,       // it went between the listing and the open
    NotADevice, // a file or a link stands in a device's place and is never written to (access says which)
    Other,      // see the system's words
};

// A device opened for writing; it is closed when the object goes.
class DeviceConnection {
public:
    virtual ~DeviceConnection() = default;
    // Writes the whole frame; true only when the system reports every byte written in time.
    virtual bool write(const ByteBuffer& frame) = 0;
};

struct DeviceOpening {
    std::unique_ptr<DeviceConnection> connection; // set when it was opened
    OpenProblem problem = OpenProblem::Other;
    std::optional<AccessProblem> access; // Permission: what to do about it
    std::string reason;                  // the system's words
};

class Station {
public:
    virtual ~Station() = default;

    // --- The device source.
    // The devices present, in the system's order (a single write goes to the first).
    virtual std::vector<PresentDevice> presentDevices() = 0;
    // Opens exactly this device, as the listing named it; never another one that took its place in the order.
    virtual DeviceOpening openDevice(const PresentDevice& device) = 0;
    // Returns once the devices present may have changed, a stop is requested, or `limit` has passed,
    // whichever comes first, or wakeUp is called. A station that only polls returns after its polling
    // interval (at most about 100 ms); one told of arrivals and removals returns when told.
    virtual void waitForDevices(std::chrono::milliseconds limit) = 0;
    // Ends the wait for devices under way, or the next one if none is: called from any thread (a worker whose
    // write has ended), at any time.
    virtual void wakeUp() = 0;

    // --- Stop requests (Ctrl+C, a request to end the program).
    // From now on a stop request only asks the batch to stop at its next step, and ends any wait.
    virtual void catchStopRequests() = 0;
    virtual bool stopRequested() const = 0;

    // --- The clock.
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0; // for waits and retries
    virtual std::chrono::system_clock::time_point utcNow() const = 0;       // for the journal's records

    // --- Journal files (line/journal_file.h).
    virtual JournalOpening openJournal(std::u16string_view path) = 0;
    virtual JournalReadout readJournal(std::u16string_view path) = 0;

    // --- This process and the computer it runs on, to name the holder of a journal.
    virtual std::uint64_t processId() const = 0;
    virtual std::string hostName() const = 0;
};
