#pragma once

#include "device/byte_buffer.h"
#include "tests/linux/companion_process.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A virtual machine with the kernel's own usblp driver and USB printer gadgets (scripts/usb-vm), driven
// from the test through the guest's console: units with the facts the test gives, plugged into ports,
// unplugged, stalled, and the bytes each unit's device side read. The host's programs run inside it from
// the host's file system; a share directory of the test's own is at the same path on both sides.
//
// Every wait gives up after a generous limit (the guest runs under software emulation on a machine that may
// be busy); the VM ends itself after its own limit should the test die.

// What a unit says of itself over USB.
struct VmUnit {
    unsigned vendor = 0x04b8;
    unsigned product = 0x0e01;
    std::string serial; // empty: no USB serial number string
    std::string manufacturer;
    std::string model;
    std::string ieee1284; // the IEEE 1284 device ID
};

struct GuestCommand {
    int status = -1;
    std::string output; // standard output and error together
};

// A host program started in the guest, left running: its output, as the guest's shell saw it, in the share.
class GuestProgram {
public:
    GuestProgram(class UsbVm& vm, std::string name);
    // The next line of standard output not taken yet; nothing when none comes within `limit`.
    std::optional<std::string> nextLine(std::chrono::milliseconds limit);
    // Its exit code (128 + the signal) once it has ended; nothing when it still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);
    void signal(int number);
    std::string out() const;
    std::string err() const;
    int pid() const;

private:
    UsbVm& vm;
    std::string name;
    std::size_t taken = 0;
};

class UsbVm {
public:
    struct Options {
        int ports = 8;
        bool udev = false; // Debian's systemd-udevd runs in the guest
    };
    // Boots the VM; a test that cannot boot it fails with the reason (see ready()).
    explicit UsbVm(Options options);
    UsbVm() : UsbVm(Options{}) {}
    ~UsbVm();
    UsbVm(const UsbVm&) = delete;
    UsbVm& operator=(const UsbVm&) = delete;

    bool ready() const { return booted; }
    // The share: a directory of the test's own, read-write in the guest at the same path.
    const std::filesystem::path& share() const { return shareDirectory; }

    // Runs a command line in the guest's shell (busybox), in the share.
    GuestCommand run(const std::string& commandLine, std::chrono::seconds limit = std::chrono::seconds(180));

    // Makes unit `index` (1, 2, ...; not plugged yet).
    void add(int index, const VmUnit& unit);
    // Plugs unit `index` into port 0..ports-1 and returns its node (lpN) once usblp has bound it.
    // A stalled unit's device side never reads.
    std::string plug(int index, int port, bool stalled = false);
    // Unplugs it; returns once usblp has let it go.
    void unplug(int index);
    // Its device side stops reading, or reads again.
    void stall(int index);
    void resume(int index);
    // All the unit's device side has read since it was made.
    ByteBuffer bytes(int index) const;

    // Starts a host program (with its arguments) in the guest, in the share.
    std::unique_ptr<GuestProgram> start(const std::vector<std::string>& command);
    // Runs one to its end.
    ProcessRun runToEnd(const std::vector<std::string>& command,
                        std::chrono::milliseconds limit = std::chrono::minutes(3));

    // Everything the console showed, for a failure's message.
    std::string console() const;

private:
    // Keeps a line of the console (and shows it when PELIMOR_USB_VM_VERBOSE is set).
    void keep(const std::string& line);
    bool expectOk(const GuestCommand& result, const std::string& what);

    std::filesystem::path shareDirectory;
    int consoleInput = -1;
    std::unique_ptr<RunningProgram> machine;
    std::vector<std::string> consoleLines;
    bool booted = false;
    int commands = 0;
    int programs = 0;
};

// A word of a guest shell command line, quoted.
std::string shellQuoted(const std::string& word);
