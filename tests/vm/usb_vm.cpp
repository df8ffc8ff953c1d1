/*
 * Boots a virtual machine through a helper program and drives the shell inside it. Commands go in
 * through a FIFO that serves as the guest's console, and their output and status come back as
 * marked console lines. Programs started in the guest are followed through files in a directory
 * shared with it, which are polled. Nothing can be run until the constructor has seen the ready
 * mark, and the objects for guest programs refer to the machine, so they must not outlive it.
 */
#include "tests/vm/usb_vm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Booting takes some 10 s under software emulation on an idle machine, several times that on a busy one.
constexpr auto bootLimit = std::chrono::minutes(4);
// The VM ends itself after this, whatever the test does.
constexpr int machineSeconds = 900;

// A file that is missing or cannot be opened reads as empty text, so callers may ask before the
// guest has written it.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The mask keeps the value to 16 bits, so four digits and the end mark fit the buffer: 0x4b8 gives
// "04b8".
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04x", value & 0xffffu);
    return text;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

// Nothing is special to the shell between single quotes except the quote itself, which is written
// by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'. An empty word
// becomes '' and so still counts as an argument.
std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

UsbVm::UsbVm(Options options) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/pelimor-usb-vm.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "cannot make the share: " << std::strerror(errno);
        return;
    }
    // Set before the later steps can fail, so that the destructor knows of the directory whichever
    // way the constructor returns.
    shareDirectory = pattern;
    const fs::path fifo = shareDirectory / ".console";
    // Read and write: opening never waits for the other side, and the console never sees an end.
    if (::mkfifo(fifo.c_str(), 0600) != 0 || (consoleInput = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC)) < 0) {
        ADD_FAILURE() << "cannot make the console's FIFO: " << std::strerror(errno);
        return;
    }
    std::vector<std::string> arguments{"control",
                                       "--console",
                                       fifo.string(),
                                       "--share",
                                       pattern,
                                       "--ports",
                                       std::to_string(options.ports),
                                       "--timeout",
                                       std::to_string(machineSeconds)};
    if (options.udev) {
        arguments.emplace_back("--udev");
    }
    machine = std::make_unique<RunningProgram>(PELIMOR_USB_VM, arguments);
    // One deadline covers the whole boot; a guest that keeps printing does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + bootLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Time passes between the loop's check and this point, so what is left can be zero or
        // negative; at least 1 ms is asked for.
        const std::optional<std::string> line = machine->nextLine(std::max(left, 1ms));
        if (!line) {
            if (machine->wait(0ms)) {
                break; // it ended without booting
            }
            continue;
        }
        // Kept before the marks are checked, so the failure message below shows the console up to
        // its last line.
        keep(*line);
        if (line->find("@@usb-vm-ready") != std::string::npos) {
            booted = true;
            return;
        }
        if (line->find("@@usb-vm-failed") != std::string::npos) {
            break;
        }
    }
    ADD_FAILURE() << "the VM did not boot (scripts/usb-vm control):\n" << console() << machine->err();
}

UsbVm::~UsbVm() {
    if (machine) {
        // Only a booted guest has a shell to take the command. The result of the write is not
        // needed, since the wait below shows whether the machine ended, and SIGTERM follows if it
        // did not.
        if (booted) {
            const std::string line = "poweroff -f\n" + std::string(16, '\n');
            [[maybe_unused]] const ssize_t sent = ::write(consoleInput, line.data(), line.size());
        }
        if (!machine->wait(30s)) {
            machine->signal(SIGTERM); // timeout hands it on to qemu
            machine->wait(10s);
        }
        machine.reset();
    }
    if (consoleInput >= 0) {
        ::close(consoleInput);
    }
    // A failed test leaves the share in place, so that the programs' output and the units' bytes
    // can be looked at afterwards.
    if (!shareDirectory.empty() && !::testing::Test::HasFailure()) {
        std::error_code ignored;
        fs::remove_all(shareDirectory, ignored);
    } else if (!shareDirectory.empty()) {
        std::printf("[   INFO   ] the VM's share is kept: %s\n", shareDirectory.c_str());
    }
}

void UsbVm::keep(const std::string& line) {
    consoleLines.push_back(trimmed(line));
    if (std::getenv("PELIMOR_USB_VM_VERBOSE") != nullptr) {
        std::printf("[ console  ] %s\n", consoleLines.back().c_str());
        std::fflush(stdout);
    }
}

std::string UsbVm::console() const {
    std::string text;
    for (const std::string& line : consoleLines) {
        text += line + "\n";
    }
    return text;
}

// Sends one line to the guest's shell and reads the console until its end mark. A third command
// that prints "ok" and succeeds comes back as "@@o 3 ok" and "@@done 3 0". The number keeps late
// lines of a command that overran its limit from being taken for those of the next one. The
// parentheses run the command in a subshell, so a cd or exit in it does not touch the console's
// shell, and $? is saved before sed replaces it.
GuestCommand UsbVm::run(const std::string& commandLine, std::chrono::seconds limit) {
    GuestCommand result;
    if (!booted) {
        result.output = "the VM is not running";
        return result;
    }
    const std::string tag = std::to_string(++commands);
    const std::string output = "/tmp/command-" + tag;
    // The guest's serial port hands on the last few bytes of what came only when more comes (or after a
    // receive timeout that may not come): empty lines after the command push it through.
    const std::string line = "(" + commandLine + ") >" + output + " 2>&1; s=$?; sed 's/^/@@o " + tag +
                             " /' " + output + "; echo \"@@done " + tag + " $s\"\n" + std::string(16, '\n');
    // A short write counts as a failure too, as the guest would then have only part of the line.
    if (::write(consoleInput, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        result.output = std::string("cannot write to the console: ") + std::strerror(errno);
        return result;
    }
    const std::string outputMark = "@@o " + tag + " ";
    const std::string doneMark = "@@done " + tag + " ";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting in steps of a second lets the loop notice that the machine ended, or that the
        // limit passed, while the guest is silent.
        const std::optional<std::string> said = machine->nextLine(1s);
        if (!said) {
            if (machine->wait(0ms)) {
                result.output = "the VM ended";
                return result;
            }
            continue;
        }
        keep(*said);
        const std::string text = consoleLines.back();
        // Output is tested first, so a command that itself prints "@@done 3 0" has that line taken
        // as output and does not end the loop.
        if (const std::size_t at = text.find(outputMark); at != std::string::npos) {
            result.output += text.substr(at + outputMark.size()) + "\n";
        } else if (const std::size_t done = text.find(doneMark); done != std::string::npos) {
            result.status = std::atoi(text.c_str() + done + doneMark.size());
            return result;
        }
    }
    // What was collected so far stays in front of this note, and the command may still be running
    // in the guest.
    result.output += "(no end within the limit)";
    return result;
}

// Records a failure without ending the test; the returned value lets a caller stop, as start does.
bool UsbVm::expectOk(const GuestCommand& result, const std::string& what) {
    EXPECT_EQ(result.status, 0) << what << ":\n" << result.output;
    return result.status == 0;
}

// An empty serial is sent as "-", while the other empty texts go as '' so that the words after
// them keep their places.
void UsbVm::add(int index, const VmUnit& unit) {
    expectOk(run("unit add " + std::to_string(index) + " " + hex4(unit.vendor) + " " + hex4(unit.product) +
                 " " + shellQuoted(unit.serial.empty() ? "-" : unit.serial) + " " +
                 shellQuoted(unit.manufacturer) + " " + shellQuoted(unit.model) + " " +
                 shellQuoted(unit.ieee1284)),
             "unit add " + std::to_string(index));
}

// Returns what the guest's command printed, without the line end. After a failure, which is
// recorded, that is whatever text the command left.
std::string UsbVm::plug(int index, int port, bool stalled) {
    const GuestCommand result =
        run("unit plug " + std::to_string(index) + " " + std::to_string(port) + (stalled ? " stalled" : ""));
    expectOk(result, "unit plug " + std::to_string(index));
    return trimmed(result.output);
}

void UsbVm::unplug(int index) {
    expectOk(run("unit unplug " + std::to_string(index)), "unit unplug " + std::to_string(index));
}

void UsbVm::stall(int index) {
    expectOk(run("unit stall " + std::to_string(index)), "unit stall " + std::to_string(index));
}

void UsbVm::resume(int index) {
    expectOk(run("unit resume " + std::to_string(index)), "unit resume " + std::to_string(index));
}

// Read straight from the share, with no command to the guest; empty as long as there is no such
// file.
ByteBuffer UsbVm::bytes(int index) const {
    const std::string text = fileText(shareDirectory / "units" / (std::to_string(index) + ".bytes"));
    return ByteBuffer(text.begin(), text.end());
}

// The counter gives each program its own name, and with it its own files in the share. The command
// needs at least one word, since its first is used in the message.
std::unique_ptr<GuestProgram> UsbVm::start(const std::vector<std::string>& command) {
    const std::string name = "program-" + std::to_string(++programs);
    std::string line = "spawn " + name;
    for (const std::string& word : command) {
        line += " " + shellQuoted(word);
    }
    if (!expectOk(run(line), "starting " + command.front())) {
        return nullptr;
    }
    return std::make_unique<GuestProgram>(*this, name);
}

ProcessRun UsbVm::runToEnd(const std::vector<std::string>& command, std::chrono::milliseconds limit) {
    ProcessRun result;
    const std::unique_ptr<GuestProgram> program = start(command);
    if (!program) {
        return result;
    }
    const std::optional<int> status = program->wait(limit);
    EXPECT_TRUE(status) << command.front() << " did not end in the VM";
    // -1 stands for a program that did not end in time; its output up to then is still returned,
    // and it is not stopped.
    result.exitCode = status.value_or(-1);
    result.out = program->out();
    result.err = program->err();
    return result;
}

GuestProgram::GuestProgram(UsbVm& machine, std::string programName)
    : vm(machine), name(std::move(programName)) {}

std::string GuestProgram::out() const {
    return fileText(vm.share() / (name + ".out"));
}

std::string GuestProgram::err() const {
    return fileText(vm.share() / (name + ".err"));
}

int GuestProgram::pid() const {
    return std::atoi(fileText(vm.share() / (name + ".pid")).c_str());
}

// The guest's shell writes these files through the share; they are looked at until what is waited for is
// there, or the limit has passed.
std::optional<std::string> GuestProgram::nextLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const std::string text = out();
        // taken is the offset just past the last line handed out. With "ab\ncd" the first call
        // returns "ab" and sets it to 3; "cd" is held back until its line end arrives.
        const std::size_t end = text.find('\n', taken);
        if (end != std::string::npos) {
            std::string line = text.substr(taken, end - taken);
            taken = end + 1;
            return line;
        }
        // Checked after looking, so a limit of zero still finds a line that is already there.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The program counts as ended once its status file exists. The file is not removed here, so asking
// again gives the answer at once.
std::optional<int> GuestProgram::wait(std::chrono::milliseconds limit) {
    const fs::path status = vm.share() / (name + ".status");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(status)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::atoi(fileText(status).c_str());
}

// The pid belongs to the guest, so the signal is sent by a kill run there, which needs the console
// to be working.
void GuestProgram::signal(int number) {
    const GuestCommand result = vm.run("kill -" + std::to_string(number) + " " + std::to_string(pid()));
    EXPECT_EQ(result.status, 0) << "kill: " << result.output;
}
