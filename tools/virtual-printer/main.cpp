// pelimor-virtual-printer: a stand-in USB printer for trying the tool without hardware on Linux. What it
// does and its options: help_text.cpp (`pelimor-virtual-printer --help`).

#include "tools/virtual-printer/frame_decoder.h"
#include "tools/virtual-printer/fake_sysfs.h"
#include "tools/virtual-printer/frame_description.h"
#include "tools/virtual-printer/help_text.h"

#include "config/text.h"
#include "pelimor/version.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A frame still unfinished after this long without new bytes is shown as it is.
constexpr int idleFlushMilliseconds = 200;

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) {
    stopRequested = 1;
}

struct Options {
    std::string fifo;
    std::optional<std::string> capture;
    bool unixTime = false;
    std::optional<FakeUnit> unit; // the unit behind the node, when any of its options is given
};

void print(std::FILE* to, std::u16string_view text) {
    std::fputs(toUtf8(text).c_str(), to);
}

// Four hexadecimal digits, as sysfs writes a vendor or product.
bool isUsbId(std::string_view text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// A slot as Linux names a USB device: bus, dash, ports separated by dots ("1-1.3").
bool isPortPath(std::string_view text) {
    const std::size_t dash = text.find('-');
    return dash != std::string_view::npos && dash > 0 && dash + 1 < text.size() && text.back() != '.' &&
           std::all_of(text.begin(), text.end(),
                       [](char c) {
                           return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
                       }) &&
           text.find("..") == std::string_view::npos && text.find('-', dash + 1) == std::string_view::npos;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--capture" && i + 1 < argc) {
            options.capture = argv[++i];
        } else if (argument == "--unix-time") {
            options.unixTime = true;
        } else if ((argument == "--serial" || argument == "--slot" || argument == "--vendor" ||
                    argument == "--product" || argument == "--ieee1284") &&
                   i + 1 < argc) {
            FakeUnit& unit = options.unit ? *options.unit : options.unit.emplace();
            const std::string value = argv[++i];
            // Written into text files, one value a line: a line break would add lines of its own.
            if (value.find_first_of("\n\r") != std::string::npos ||
                (argument == "--slot" && !isPortPath(value)) ||
                ((argument == "--vendor" || argument == "--product") && !isUsbId(value))) {
                return std::nullopt;
            }
            (argument == "--serial"    ? unit.serial
             : argument == "--slot"    ? unit.slot
             : argument == "--vendor"  ? unit.vendorId
             : argument == "--product" ? unit.productId
                                       : unit.ieee1284) = value;
        } else if (argument == "--help" || argument == "-h") {
            print(stdout, virtualPrinterHelp());
            std::exit(0);
        } else if (argument == "--version") {
            print(stdout, u"pelimor-virtual-printer " + std::u16string(pelimorVersion) + u"\n");
            std::exit(0);
        } else if (!argument.starts_with("-") && options.fifo.empty()) {
            options.fifo = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.fifo.empty()) {
        return std::nullopt;
    }
    return options;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "pelimor-virtual-printer: %s: %s\n", printableText(what).c_str(),
                 std::strerror(errno));
    std::exit(1);
}

void refuse(const std::string& why) {
    std::fprintf(stderr, "pelimor-virtual-printer: %s\n", printableText(why).c_str());
    std::exit(1);
}

// Refuses a file the frames must not go to: a symbolic link, a file of another kind, one of another user.
void checkOwnFile(const struct stat& status, const std::string& path, mode_t kind,
                  std::string_view kindName) {
    if (S_ISLNK(status.st_mode)) {
        refuse("refusing " + path + ": it is a symbolic link");
    }
    if ((status.st_mode & S_IFMT) != kind) {
        refuse("refusing " + path + ": it is not a " + std::string(kindName));
    }
    if (status.st_uid != geteuid()) {
        refuse("refusing " + path + ": it belongs to another user");
    }
}

// Opens the FIFO or regular file `path` (made with `flags` holding O_CREAT) for the user alone.
int openOwnFile(const std::string& path, int flags, mode_t kind, std::string_view kindName) {
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    if (existed) {
        checkOwnFile(before, path, kind, kindName);
    }
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("cannot open " + path);
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        fail("cannot look at " + path);
    }
    checkOwnFile(opened, path, kind, kindName);
    if (existed && (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)) {
        refuse("refusing " + path + ": it was replaced while it was opened");
    }
    if ((opened.st_mode & (S_IRWXG | S_IRWXO)) != 0 && fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        fail("cannot make " + path + " readable by its owner only");
    }
    return fd;
}

struct Fifo {
    int fd = -1;
    bool made = false; // made for this run
};

// A node appears only once it can be written, as a usblp node does: a FIFO of its own is made under a
// name no program looks for, opened for reading, and only then given its name. A writer that finds the node
// the moment it appears never meets a FIFO that nobody reads (a printer another program holds). A FIFO
// that is there already (one the user made) is opened as it is, and stays.
Fifo openFifo(const std::string& path) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) != 0) {
        const std::size_t slash = path.find_last_of('/');
        const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string hidden = directory + "." + name + "." + std::to_string(getpid()) + ".new";
        if (mkfifo(hidden.c_str(), S_IRUSR | S_IWUSR) != 0) {
            fail("cannot make the FIFO " + path);
        }
        const int fd = openOwnFile(hidden, O_RDWR, S_IFIFO, "FIFO");
        if (renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            return {fd, true};
        }
        const int error = errno;
        unlink(hidden.c_str());
        close(fd);
        if (error != EEXIST) {
            errno = error;
            fail("cannot make the FIFO " + path);
        }
        // Made by someone else meanwhile: that one is used.
    }
    return {openOwnFile(path, O_RDWR, S_IFIFO, "FIFO"), false};
}

// A FIFO made for this run goes with it, so that a program looking for printers finds it no more; only while
// the name still leads to that FIFO.
void removeMadeFifo(const std::string& path, const Fifo& fifo) {
    struct stat opened {};
    struct stat named {};
    if (fifo.made && fstat(fifo.fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        unlink(path.c_str());
    }
}

// Non-blocking, so that a FIFO put in the file's place cannot hold the program up.
int openCapture(const std::string& path) {
    return openOwnFile(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK, S_IFREG, "regular file");
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string timeStamp(bool unixTime) {
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
    const long long micros = sinceEpoch.count();
    std::array<char, 64> text{};
    if (unixTime) {
        std::snprintf(text.data(), text.size(), "%lld.%06lld", micros / 1000000, micros % 1000000);
        return text.data();
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::size_t length = std::strftime(text.data(), text.size(), "%H:%M:%S", &local);
    std::snprintf(text.data() + length, text.size() - length, ".%03lld", (micros / 1000) % 1000);
    return text.data();
}

void show(const std::vector<DecodedFrame>& frames, bool unixTime) {
    for (const DecodedFrame& frame : frames) {
        const std::string line = timeStamp(unixTime) + "  " + describeFrame(frame);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

// Lays out the unit's sysfs entries for the node; never in the kernel's own sysfs.
std::optional<std::string> layOutUnit(const Options& options) {
    const char* usbmisc = std::getenv("PELIMOR_SYSFS_USBMISC");
    if (usbmisc == nullptr || *usbmisc == '\0' || std::string_view(usbmisc).starts_with("/sys/")) {
        refuse("--serial, --slot, --vendor, --product and --ieee1284 lay out a unit under "
               "PELIMOR_SYSFS_USBMISC, "
               "which names a directory of your own (the kernel's /sys is never written to)");
    }
    const std::string name = options.fifo.substr(options.fifo.find_last_of('/') + 1);
    if (!name.starts_with("lp") || name.size() < 3 || name.size() > 6 ||
        !std::all_of(name.begin() + 2, name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        refuse("a unit is laid out for a node named lpN, not " + name);
    }
    std::string reason;
    if (!layOutFakeUnit(usbmisc, name, static_cast<unsigned>(std::stoul(name.substr(2))), *options.unit,
                        reason)) {
        refuse("cannot lay out the unit under " + std::string(usbmisc) + ": " + reason);
    }
    return name;
}

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        print(stderr, u"usage: " + virtualPrinterSynopsis() + u"\n");
        return 2;
    }
    // Before the node appears: a writer may find it at once, and whoever attached it may detach it at once.
    installStopHandlers();
    const std::optional<std::string> unitNode = options->unit ? layOutUnit(*options) : std::nullopt;
    const Fifo made = openFifo(options->fifo);
    const int fifo = made.fd;
    const int capture = options->capture ? openCapture(*options->capture) : -1;
    std::printf("Virtual printer reading %s; every frame written to it is shown below.\n",
                printableText(options->fifo).c_str());
    std::fflush(stdout);

    FrameDecoder decoder;
    std::array<std::uint8_t, 65536> chunk{};
    // Shows the bytes of one read of at most `most` bytes; how many there were.
    const auto take = [&](std::size_t most) -> std::size_t {
        const ssize_t got = read(fifo, chunk.data(), std::min(most, chunk.size()));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                return 0;
            }
            fail("cannot read the FIFO");
        }
        const auto size = static_cast<std::size_t>(got);
        if (capture >= 0 && !writeAll(capture, chunk.data(), size)) {
            fail("cannot write the capture file");
        }
        show(decoder.feed(std::span(chunk.data(), size)), options->unixTime);
        return size;
    };
    while (stopRequested == 0) {
        pollfd watched{fifo, POLLIN, 0};
        const int timeout = decoder.pendingSize() > 0 ? idleFlushMilliseconds : -1;
        const int ready = poll(&watched, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot wait for the FIFO");
        }
        if (ready == 0) {
            show(decoder.finish(), options->unixTime);
            continue;
        }
        take(chunk.size());
    }
    // No writer finds the FIFO any more. What one put in it before the stop counts as written for that
    // writer: it is shown too. Only what is there now, so that a writer that goes on cannot keep the program
    // from ending; without blocking, as the FIFO, open for writing here as well, never reaches its end.
    removeMadeFifo(options->fifo, made);
    if (unitNode) {
        removeFakeUnit(std::getenv("PELIMOR_SYSFS_USBMISC"), *unitNode);
    }
    int waiting = 0;
    if (ioctl(fifo, FIONREAD, &waiting) == 0 && waiting > 0 &&
        fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) | O_NONBLOCK) == 0) {
        auto left = static_cast<std::size_t>(waiting);
        while (left > 0) {
            const std::size_t taken = take(left);
            if (taken == 0) {
                break;
            }
            left -= taken;
        }
    }
    show(decoder.finish(), options->unixTime);
    return 0;
}
