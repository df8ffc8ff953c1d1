#include "device/posix/printer_nodes.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Minors beyond this are left out, as the Wine mapping (which names its devices by four digits) does.
constexpr unsigned largestMinor = 9999;

std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// A decimal number of at most nine digits (more cannot be a minor we take).
std::optional<unsigned> decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// The digits of a name lpN; nothing for any other name.
std::optional<std::string_view> lpNumber(std::string_view name) {
    if (!name.starts_with("lp") || name.size() == 2) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return digits;
}

// MINOR of the MAJOR:MINOR line in the node's sysfs entry.
std::optional<unsigned> sysfsMinor(const std::string& sysfs, const std::string& name) {
    std::ifstream file(sysfs + "/" + name + "/dev");
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !decimal(std::string_view(line).substr(0, colon))) {
        return std::nullopt;
    }
    return decimal(std::string_view(line).substr(colon + 1));
}

// The minor number: from sysfs, else from the node itself when it is a character device, else from its name.
std::optional<unsigned> minorOf(const std::string& sysfs, const std::string& name, const struct stat& status,
                                std::string_view digits) {
    if (const auto fromSysfs = sysfsMinor(sysfs, name)) {
        return fromSysfs;
    }
    if (S_ISCHR(status.st_mode)) {
        return static_cast<unsigned>(minor(status.st_rdev));
    }
    return decimal(digits);
}

std::string modeText(mode_t mode) {
    std::string text = "?---------";
    if (S_ISCHR(mode)) {
        text[0] = 'c';
    } else if (S_ISBLK(mode)) {
        text[0] = 'b';
    } else if (S_ISFIFO(mode)) {
        text[0] = 'p';
    } else if (S_ISREG(mode)) {
        text[0] = '-';
    } else if (S_ISLNK(mode)) {
        text[0] = 'l';
    } else if (S_ISSOCK(mode)) {
        text[0] = 's';
    }
    constexpr std::array<mode_t, 9> bits{S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                                         S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    constexpr std::string_view letters = "rwxrwxrwx";
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if ((mode & bits[i]) != 0) {
            text[i + 1] = letters[i];
        }
    }
    if ((mode & S_ISUID) != 0) {
        text[3] = (mode & S_IXUSR) != 0 ? 's' : 'S';
    }
    if ((mode & S_ISGID) != 0) {
        text[6] = (mode & S_IXGRP) != 0 ? 's' : 'S';
    }
    if ((mode & S_ISVTX) != 0) {
        text[9] = (mode & S_IXOTH) != 0 ? 't' : 'T';
    }
    return text;
}

std::string userName() {
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr) {
        return entry->pw_name;
    }
    return environmentOr("USER", "");
}

// Whether the user database puts the user in the group (whatever this session's groups are).
bool listedInGroup(const std::string& user, gid_t group) {
    const passwd* entry = getpwnam(user.c_str());
    if (entry == nullptr) {
        return false;
    }
    const gid_t primary = entry->pw_gid;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
            return false;
        }
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// What a printer's node may be: the kernel's character device, or a FIFO standing in for it.
bool isDeviceNode(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

AccessProblem notADevice(const std::string& node, mode_t mode) {
    AccessProblem problem;
    problem.remedy = AccessProblem::Remedy::NotADevice;
    problem.node = node;
    problem.mode = modeText(mode);
    return problem;
}

} // namespace

std::string printerNodeDirectory() {
    return environmentOr("PELIMOR_DEV_USB_DIR", "/dev/usb");
}

std::string sysfsUsbmiscDirectory() {
    return environmentOr("PELIMOR_SYSFS_USBMISC", "/sys/class/usbmisc");
}

std::vector<PrinterNode> usbPrinterNodes() {
    const std::string directory = printerNodeDirectory();
    const std::string sysfs = sysfsUsbmiscDirectory();
    std::vector<PrinterNode> nodes;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        const auto digits = lpNumber(name);
        struct stat status {};
        // Present (links followed) and not a directory.
        if (!digits || stat(entry.path().c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
            continue;
        }
        const auto minorNumber = minorOf(sysfs, name, status, *digits);
        if (minorNumber && *minorNumber <= largestMinor) {
            nodes.push_back({entry.path().string(), *minorNumber});
        }
    }
    std::sort(nodes.begin(), nodes.end(), [](const PrinterNode& a, const PrinterNode& b) {
        return a.minor != b.minor ? a.minor < b.minor : a.path < b.path;
    });
    return nodes;
}

std::optional<AccessProblem> accessProblem(const std::string& node) {
    struct stat status {};
    if (lstat(node.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (!isDeviceNode(status.st_mode)) {
        return notADevice(node, status.st_mode);
    }
    if (faccessat(AT_FDCWD, node.c_str(), W_OK, AT_EACCESS) == 0) {
        return std::nullopt;
    }
    AccessProblem problem;
    problem.node = node;
    problem.mode = modeText(status.st_mode);
    const group* owner = getgrgid(status.st_gid);
    problem.group = owner != nullptr ? owner->gr_name : "UNKNOWN";
    problem.user = userName();
    const bool groupMayWrite = (status.st_mode & S_IWGRP) != 0;
    if (!groupMayWrite || owner == nullptr || problem.group == "root") {
        problem.remedy = AccessProblem::Remedy::AskForRule;
    } else if (listedInGroup(problem.user, status.st_gid)) {
        problem.remedy = AccessProblem::Remedy::LogInAgain;
    } else {
        problem.remedy = AccessProblem::Remedy::JoinGroup;
    }
    return problem;
}

NodeOpening openPrinterNode(const std::string& node) {
    NodeOpening opening;
    const int descriptor = ::open(node.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (descriptor < 0) {
        opening.error = errno;
        // Why, when it is the node's kind or its rights (a link is refused here as ELOOP); nothing when it
        // is only absent or not ready, as an unread FIFO.
        opening.problem = accessProblem(node);
        return opening;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !isDeviceNode(status.st_mode)) {
        opening.error = ENODEV;
        ::close(descriptor);
        opening.problem = notADevice(node, status.st_mode);
        return opening;
    }
    opening.descriptor = descriptor;
    return opening;
}
