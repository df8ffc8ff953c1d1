#include "line/journal_file.h"

#include "config/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace {

std::string systemReason() {
    return std::strerror(errno);
}

std::string nativePath(std::u16string_view path) {
    return toUtf8(path);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a new directory entry durable, so that a journal made just before a power cut is still found.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::optional<std::string> readWhole(int fd) {
    std::string text;
    std::array<char, 65536> chunk{};
    off_t offset = 0;
    while (true) {
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
        offset += got;
    }
}

// Whether the path names a symbolic link (which the journal's operations do not follow).
bool isSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

class PosixJournalFile : public JournalFile {
public:
    PosixJournalFile(int descriptor, std::string where, bool madeNow)
        : fd(descriptor), path(std::move(where)), made(madeNow) {}
    ~PosixJournalFile() override { ::close(fd); }
    PosixJournalFile(const PosixJournalFile&) = delete;
    PosixJournalFile& operator=(const PosixJournalFile&) = delete;

    std::optional<std::string> readAll(std::string& reason) override {
        std::optional<std::string> text = readWhole(fd);
        if (text) {
            length = text->size();
        } else {
            reason = systemReason();
        }
        return text;
    }

    bool truncateTo(std::size_t size, std::string& reason) override {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::fsync(fd) != 0) {
            reason = systemReason();
            return false;
        }
        length = size;
        return true;
    }

    bool stillAtPath() override {
        struct stat named {};
        struct stat held {};
        return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
               named.st_ino == held.st_ino;
    }

    void removeIfMadeEmpty() override {
        struct stat held {};
        if (made && ::fstat(fd, &held) == 0 && held.st_size == 0 && stillAtPath() &&
            ::unlink(path.c_str()) == 0) {
            syncDirectory(directoryOf(path));
        }
    }

    bool append(std::string_view record, std::string& reason) override {
        std::size_t done = 0;
        int error = 0;
        while (done < record.size()) {
            const ssize_t wrote =
                ::pwrite(fd, record.data() + done, record.size() - done, static_cast<off_t>(length + done));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                error = wrote < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        if (done == record.size()) {
            if (::fsync(fd) == 0) {
                length += record.size();
                return true;
            }
            error = errno;
        }
        // Nothing of a record that did not go out whole may stay: the next record would follow it.
        reason = std::strerror(error);
        if (::ftruncate(fd, static_cast<off_t>(length)) == 0) {
            ::fsync(fd);
        }
        return false;
    }

private:
    int fd;
    std::string path;
    bool made;              // this opening made the file
    std::size_t length = 0; // where the next record goes: the end of what was read or written
};

} // namespace

JournalOpening openJournalFile(std::u16string_view path) {
    JournalOpening opening;
    const std::string native = nativePath(path);
    // Made only where the name leads; a symbolic link planted in its place is not followed.
    int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        made = fd >= 0;
    }
    if (fd < 0) {
        opening.reason = systemReason();
        if (errno == ELOOP && isSymbolicLink(native)) {
            opening.failure = JournalOpenFailure::SymbolicLink;
        }
        return opening;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        opening.failure = JournalOpenFailure::NotARegularFile;
        return opening;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        opening.failure = JournalOpenFailure::Held;
        struct flock holder {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0) {
            opening.holderPid = static_cast<std::uint64_t>(holder.l_pid);
        }
        ::close(fd);
        return opening;
    }
    if (made) {
        syncDirectory(directoryOf(native));
    }
    opening.file = std::make_unique<PosixJournalFile>(fd, native, made);
    return opening;
}

JournalReadout readJournalFile(std::u16string_view path) {
    JournalReadout readout;
    const std::string native = nativePath(path);
    // As the batch takes it: a symbolic link in the journal's place is not followed. Without blocking:
    // opening a FIFO that nobody writes would wait for a writer.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        readout.reason = systemReason();
        if (errno == ELOOP && isSymbolicLink(native)) {
            readout.failure = JournalOpenFailure::SymbolicLink;
        }
        return readout;
    }
    // Only a regular file is read: a FIFO or a device could hold the reading up or feed it without end.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        readout.reason = systemReason();
        ::close(fd);
        return readout;
    }
    if (!S_ISREG(status.st_mode)) {
        readout.failure = JournalOpenFailure::NotARegularFile;
        ::close(fd);
        return readout;
    }
    readout.bytes = readWhole(fd);
    if (!readout.bytes) {
        readout.reason = systemReason();
    }
    struct flock holder {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    readout.held = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
    ::close(fd);
    return readout;
}
