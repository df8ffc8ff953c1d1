/*
 * Reads a whole secret file into memory, or says which problem prevents it. The checks are made on
 * the open handle rather than on the path, so they concern the very file that is then read.
 */
#include "cli/secret_file.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

// Closes the handle on every return path. Copying is deleted, since two owners would close it
// twice.
class Handle {
public:
    explicit Handle(HANDLE opened) : handle(opened) {}
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle; }

private:
    HANDLE handle;
};

} // namespace

std::variant<std::string, SecretFileProblem> readSecretFile(std::u16string_view path, std::size_t largest) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory too, so that the handle can tell it is one.
    const std::wstring widePath(path.begin(), path.end());
    const Handle file(::CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // Read straight after the failed open, before another call can change it.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SecretFileProblem::Missing
                                                                              : SecretFileProblem::Unreadable;
    }
    // A pipe or a character device (NUL, a console) is no file on a disk.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return SecretFileProblem::NotARegularFile;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information)) {
        return SecretFileProblem::Unreadable;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return SecretFileProblem::Directory;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return SecretFileProblem::NotARegularFile;
    }
    // One byte more than allowed, so that a longer file shows itself. With largest 4, a file of 4
    // bytes ends with got 4 and passes; one of 9 bytes stops at got 5 and is too large.
    std::string bytes(largest + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, MAXDWORD));
        if (!::ReadFile(file.get(), bytes.data() + got, wanted, &count, nullptr)) {
            return SecretFileProblem::Unreadable;
        }
        // A successful read of no bytes is the end of the file; an empty file therefore gives an
        // empty string.
        if (count == 0) {
            break;
        }
        got += count;
    }
    if (got > largest) {
        return SecretFileProblem::TooLarge;
    }
    bytes.resize(got);
    return bytes;
}
