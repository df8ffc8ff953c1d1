#include "line/journal_file.h"

#include "line/windows/system_reason.h"

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace {

std::wstring widePath(std::u16string_view path) {
    return std::wstring(path.begin(), path.end());
}

std::optional<std::string> readWhole(HANDLE file) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 65536> chunk{};
    while (true) {
        DWORD got = 0;
        if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk.data(), got);
    }
}

bool moveTo(HANDLE file, std::size_t offset) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
}

// The volume and file index that tell one file from another, as the system gives them for a handle.
std::optional<std::pair<DWORD, ULONGLONG>> fileIdentity(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    return std::pair{information.dwVolumeSerialNumber,
                     (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

class WindowsJournalFile : public JournalFile {
public:
    WindowsJournalFile(HANDLE opened, std::wstring where, bool madeNow)
        : file(opened), path(std::move(where)), made(madeNow) {}
    ~WindowsJournalFile() override {
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
        }
    }
    WindowsJournalFile(const WindowsJournalFile&) = delete;
    WindowsJournalFile& operator=(const WindowsJournalFile&) = delete;

    std::optional<std::string> readAll(std::string& reason) override {
        std::optional<std::string> text = readWhole(file);
        if (text) {
            length = text->size();
        } else {
            reason = systemReason(::GetLastError());
        }
        return text;
    }

    bool truncateTo(std::size_t size, std::string& reason) override {
        if (!moveTo(file, size) || !::SetEndOfFile(file) || !::FlushFileBuffers(file)) {
            reason = systemReason(::GetLastError());
            return false;
        }
        length = size;
        return true;
    }

    bool append(std::string_view record, std::string& reason) override {
        DWORD wrote = 0;
        const bool whole =
            record.size() <= MAXDWORD && moveTo(file, length) &&
            ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &wrote, nullptr) &&
            wrote == record.size() && ::FlushFileBuffers(file);
        if (whole) {
            length += record.size();
            return true;
        }
        reason = systemReason(::GetLastError());
        // Nothing of a record that did not go out whole may stay: the next record would follow it.
        if (moveTo(file, length) && ::SetEndOfFile(file)) {
            ::FlushFileBuffers(file);
        }
        return false;
    }

    bool stillAtPath() override {
        // Asking for no access at all shares with every handle, the batch's own included.
        const HANDLE named =
            ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (named == INVALID_HANDLE_VALUE) {
            return false;
        }
        const auto namedIdentity = fileIdentity(named);
        ::CloseHandle(named);
        return namedIdentity && namedIdentity == fileIdentity(file);
    }

    void removeIfMadeEmpty() override {
        LARGE_INTEGER size{};
        if (!made || !::GetFileSizeEx(file, &size) || size.QuadPart != 0 || !stillAtPath()) {
            return;
        }
        // The handle shares no deletion: the file goes once it is closed.
        ::CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        ::DeleteFileW(path.c_str());
    }

private:
    HANDLE file;
    std::wstring path;
    bool made;
    std::size_t length = 0;
};

} // namespace

JournalOpening openJournalFile(std::u16string_view path) {
    JournalOpening opening;
    // Others may read it (a report while the batch runs), but no other process may write to it.
    const std::wstring wide = widePath(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool made = file != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (file == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION) {
            opening.failure = JournalOpenFailure::Held;
        } else {
            opening.reason = systemReason(::GetLastError());
        }
        return opening;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        opening.failure = JournalOpenFailure::NotARegularFile;
        return opening;
    }
    opening.file = std::make_unique<WindowsJournalFile>(file, wide, made);
    return opening;
}

JournalReadout readJournalFile(std::u16string_view path) {
    JournalReadout readout;
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        readout.reason = systemReason(::GetLastError());
        return readout;
    }
    // A pipe would hold the reading up, a character device (NUL, a console) is no journal.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        readout.failure = JournalOpenFailure::NotARegularFile;
        ::CloseHandle(file);
        return readout;
    }
    readout.bytes = readWhole(file);
    if (!readout.bytes) {
        readout.reason = systemReason(::GetLastError());
    }
    ::CloseHandle(file);
    // A batch holds its journal open for writing and lets others only read: an open that would not let it
    // write is refused while it does.
    const HANDLE alone = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alone == INVALID_HANDLE_VALUE) {
        readout.held = ::GetLastError() == ERROR_SHARING_VIOLATION;
    } else {
        ::CloseHandle(alone);
    }
    return readout;
}
