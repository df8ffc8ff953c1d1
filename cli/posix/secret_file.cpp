/*
 * Reads a small secret file whole, or says why it cannot. The file is opened first and its kind is
 * checked on the open descriptor, so the checks and the reading concern the same file even if the
 * path is replaced meanwhile. The descriptor's owner closes it on every return.
 */
#include "cli/secret_file.h"

#include "config/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

class Descriptor {
public:
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Two owners would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }

private:
    int fd;
};

} // namespace

std::variant<std::string, SecretFileProblem> readSecretFile(std::u16string_view path, std::size_t largest) {
    // Without blocking: opening a FIFO that nobody writes would wait for a writer.
    const Descriptor file(::open(toUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        return errno == ENOENT || errno == ENOTDIR ? SecretFileProblem::Missing
                                                   : SecretFileProblem::Unreadable;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return SecretFileProblem::Unreadable;
    }
    if (S_ISDIR(status.st_mode)) {
        return SecretFileProblem::Directory;
    }
    if (!S_ISREG(status.st_mode)) {
        return SecretFileProblem::NotARegularFile;
    }
    // One byte more than allowed: with largest 100, up to 101 bytes are read, and a count of 101
    // shows that the file is too large without reading the rest.
    std::string bytes(largest + 1, '\0');
    std::size_t got = 0;
    // A read may deliver less than asked for, so it goes on until the file ends or the buffer is
    // full.
    while (got < bytes.size()) {
        const ssize_t count = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return SecretFileProblem::Unreadable;
        }
        if (count == 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    if (got > largest) {
        return SecretFileProblem::TooLarge;
    }
    bytes.resize(got);
    return bytes;
}
