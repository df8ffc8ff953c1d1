#pragma once

// Stand-ins for a production line on Linux: USB printer nodes that come and go (FIFOs in a directory that
// stands in for /dev/usb, with the kernel's sysfs entries beside them), and pelimor-cli run as a process of
// its own whose output is read line by line as it comes.

#include "device/byte_buffer.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A printer node: a FIFO whose every byte is kept, or, stalled, a full FIFO that takes nothing more.
class FakePrinter {
public:
    FakePrinter(const std::filesystem::path& devices, const std::filesystem::path& sysfs, int minor, bool stalled);
    ~FakePrinter();
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    std::string path() const { return node.string(); }
    // What arrived so far.
    ByteBuffer received() const;

private:
    void readLoop();

    std::filesystem::path node;
    std::filesystem::path sysfsEntry;
    int fd = -1;
    int stopPipe[2] = {-1, -1};
    mutable std::mutex lock;
    ByteBuffer bytes;
    std::thread reader;
};

// The directories that stand in for /dev/usb and /sys/class/usbmisc, and the printers plugged in.
class FakeLine {
public:
    FakeLine();
    ~FakeLine();

    const std::filesystem::path& root() const { return directory; }
    std::filesystem::path devices() const { return directory / "dev" / "usb"; }
    std::filesystem::path sysfs() const { return directory / "sys" / "class" / "usbmisc"; }

    FakePrinter& plug(int minor, bool stalled = false);
    void unplug(int minor);

private:
    std::filesystem::path directory;
    std::map<int, std::unique_ptr<FakePrinter>> printers;
};

// pelimor-cli, started with its arguments in the fake line's environment.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& arguments, const FakeLine& line);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return child; }
    // The next line of standard output not yet taken; nothing when none comes within `limit` (or the
    // program ended without one).
    std::optional<std::string> nextLine(std::chrono::milliseconds limit);
    // Everything the program wrote to standard output and standard error so far.
    std::string output() const;
    std::string errors() const;

    void signal(int number) const;
    // Waits for the program's end; its exit status (128 + the signal for a program ended by one).
    std::optional<int> wait(std::chrono::milliseconds limit);

private:
    void readLoop(int fd, std::string& into, bool lines);

    pid_t child = -1;
    int exitStatus = -1;
    bool ended = false;
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::string out;
    std::string err;
    std::vector<std::string> pendingLines;
    std::string partial;
    bool outClosed = false;
    std::thread outReader;
    std::thread errReader;
};

// The pelimor-cli of this build.
std::string cliProgram();
// A file's whole content; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);
