/*
 * Builds FIFOs with matching sysfs-style entries in a temporary directory, and runs a program
 * whose environment points at them. Background threads drain each printer that isn't stalled and
 * both output pipes of the child, appending to buffers that callers copy out under a lock. Every
 * thread is joined before its owner is gone: a printer's is woken through a stop pipe, a child's
 * ends when its output pipe closes. The line has to exist first, since printers and processes take
 * their paths from it.
 */
#include "tests/linux/batch_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

void check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what + ": " + std::strerror(errno));
    }
}

} // namespace

FakePrinter::FakePrinter(const fs::path& devices, const fs::path& sysfs, int minor, bool stalled)
    : node(devices / ("lp" + std::to_string(minor))), sysfsEntry(sysfs / ("lp" + std::to_string(minor))) {
    check(::mkfifo(node.c_str(), 0600) == 0, "mkfifo " + node.string());
    // Held open for reading and writing: a writer never finds it without a reader, and it never ends.
    fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    check(fd >= 0, "open " + node.string());
    // With O_NONBLOCK a full FIFO makes write return -1 instead of blocking, which ends the loop.
    // No reader thread is started, so it stays full.
    if (stalled) {
        const std::array<char, 4096> filler{};
        while (::write(fd, filler.data(), filler.size()) > 0) {
        }
    }
    // The entry appears only once the FIFO is open and, if stalled, full. Minor 3 gives a "dev"
    // file reading "180:3".
    fs::create_directories(sysfsEntry);
    std::ofstream(sysfsEntry / "dev") << "180:" << minor << "\n";
    if (!stalled) {
        check(::pipe2(stopPipe, O_CLOEXEC) == 0, "pipe");
        reader = std::thread([this] { readLoop(); });
    }
}

FakePrinter::~FakePrinter() {
    // Only a printer that isn't stalled has a thread and a stop pipe. The byte ends a poll that
    // has no timeout, and the join comes before the descriptors that the loop uses are closed.
    if (reader.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t wrote = ::write(stopPipe[1], &stop, 1);
        reader.join();
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
    }
    ::close(fd);
    std::error_code ignored;
    fs::remove(node, ignored);
    fs::remove_all(sysfsEntry, ignored);
}

ByteBuffer FakePrinter::received() const {
    const std::lock_guard guard(lock);
    return bytes;
}

void FakePrinter::readLoop() {
    std::array<std::uint8_t, 4096> chunk{};
    while (true) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        // After EINTR, revents are still zero, so control falls through to a read that cannot
        // block and then polls again.
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            return;
        }
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got > 0) {
            const std::lock_guard guard(lock);
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        }
    }
}

FakeLine::FakeLine() {
    std::string pattern = (fs::temp_directory_path() / "pelimor-line.XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    directory = pattern;
    fs::create_directories(devices());
    fs::create_directories(sysfs());
}

FakeLine::~FakeLine() {
    // Printers go first, so their threads have ended and their FIFOs are closed before the tree is
    // removed.
    printers.clear();
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

FakePrinter& FakeLine::plug(int minor, bool stalled) {
    // The old printer must go before the new one is built: mkfifo fails on an existing node, and a
    // later destructor would delete the new printer's files. The returned reference lasts until
    // this minor is unplugged or plugged again.
    printers.erase(minor);
    auto printer = std::make_unique<FakePrinter>(devices(), sysfs(), minor, stalled);
    FakePrinter& plugged = *printer;
    printers[minor] = std::move(printer);
    return plugged;
}

void FakeLine::unplug(int minor) {
    printers.erase(minor);
}

CliProcess::CliProcess(const std::vector<std::string>& arguments, const FakeLine& line) {
    int outPipe[2];
    int errPipe[2];
    check(::pipe2(outPipe, O_CLOEXEC) == 0 && ::pipe2(errPipe, O_CLOEXEC) == 0, "pipe");
    const std::string program = cliProgram();
    const std::string devices = "PELIMOR_DEV_USB_DIR=" + line.devices().string();
    const std::string sysfs = "PELIMOR_SYSFS_USBMISC=" + line.sysfs().string();
    child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // The child gets only these variables, plus ASAN_OPTIONS if set, and nothing else from the
        // parent's environment.
        std::vector<std::string> environment{devices, sysfs, "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
        if (const char* options = std::getenv("ASAN_OPTIONS")) {
            environment.push_back(std::string("ASAN_OPTIONS=") + options);
        }
        std::vector<char*> envp;
        // Pointers are taken only after the last push_back, because growth of the vector could
        // move the strings.
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails. _Exit skips the exit handlers and stream buffers copied
        // from the parent, and wait() then reports 127.
        std::_Exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outReader = std::thread([this, fd = outPipe[0]] { readLoop(fd, out, true); });
    errReader = std::thread([this, fd = errPipe[0]] { readLoop(fd, err, false); });
}

CliProcess::~CliProcess() {
    if (!ended) {
        signal(SIGKILL);
        wait(std::chrono::seconds(10));
    }
    outReader.join();
    errReader.join();
}

void CliProcess::readLoop(int fd, std::string& into, bool lines) {
    std::array<char, 4096> chunk{};
    while (true) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Locked only after the blocking read, so callers are never held up by a silent child.
        const std::lock_guard guard(lock);
        if (got <= 0) {
            if (lines) {
                outClosed = true;
                arrived.notify_all();
            }
            break;
        }
        into.append(chunk.data(), static_cast<std::size_t>(got));
        if (lines) {
            partial.append(chunk.data(), static_cast<std::size_t>(got));
            std::size_t end = 0;
            // A chunk "ab\ncd" queues "ab" and leaves "cd" in partial for the next read. A last
            // line without a newline shows in output() but is never queued.
            while ((end = partial.find('\n')) != std::string::npos) {
                pendingLines.push_back(partial.substr(0, end));
                partial.erase(0, end + 1);
            }
            arrived.notify_all();
        }
    }
    ::close(fd);
}

std::optional<std::string> CliProcess::nextLine(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock);
    arrived.wait_for(guard, limit, [this] { return !pendingLines.empty() || outClosed; });
    // Tests the queue, not outClosed, so lines queued before the program ended can still be taken
    // afterwards.
    if (pendingLines.empty()) {
        return std::nullopt;
    }
    std::string line = std::move(pendingLines.front());
    pendingLines.erase(pendingLines.begin());
    return line;
}

std::string CliProcess::output() const {
    const std::lock_guard guard(lock);
    return out;
}

std::string CliProcess::errors() const {
    const std::lock_guard guard(lock);
    return err;
}

void CliProcess::signal(int number) const {
    // Once reaped, the pid may belong to another process, so nothing is sent.
    if (!ended) {
        ::kill(child, number);
    }
}

std::optional<int> CliProcess::wait(std::chrono::milliseconds limit) {
    // A child can be reaped only once, so later calls return the stored status.
    if (ended) {
        return exitStatus;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            ended = true;
            // Exit code 6 gives 6; death by SIGKILL (9) gives 128 + 9 = 137.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitStatus;
        }
        // Checked after waitpid, so even a zero limit looks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string cliProgram() {
    return PELIMOR_CLI_PROGRAM;
}

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
