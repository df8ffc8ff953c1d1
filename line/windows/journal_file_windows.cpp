/*
 * Keeps the journal on a Windows disk through one handle that stays open for reading and writing
 * as long as the journal object lives. Opening refuses a file that another writer holds and
 * anything that is not on a disk; the object then reads the content, cuts it and adds records
 * behind it. These steps share one remembered length, which is where the next record goes. A
 * separate read path opens the file just long enough to copy its bytes, and two small functions
 * tell which process and computer this is.
 */
#include "line/journal_file.h"

#include <windows.h>

#include <array>
#include <string>

namespace {

// Must be called before any other system call can replace the last error. "Access is denied.\r\n"
// comes back as "Access is denied"; when the system has no text for the code, the result is the
// number, such as "error 5".
std::string systemReason() {
    const DWORD error = ::GetLastError();
    std::array<char, 512> text{};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::string reason(text.data(), length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(error) : reason;
}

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

class WindowsJournalFile : public JournalFile {
public:
    // Takes ownership of the handle, which the destructor closes; copying is deleted so that it is
    // not closed twice.
    explicit WindowsJournalFile(HANDLE opened) : file(opened) {}
    ~WindowsJournalFile() override { ::CloseHandle(file); }
    WindowsJournalFile(const WindowsJournalFile&) = delete;
    WindowsJournalFile& operator=(const WindowsJournalFile&) = delete;

    // Sets the length that append writes at, so it has to run before the first append to a journal
    // with content: until then the length is 0.
    std::optional<std::string> readAll() override {
        std::optional<std::string> text = readWhole(file);
        if (text) {
            length = text->size();
        }
        return text;
    }

    bool truncateTo(std::size_t size) override {
        // SetEndOfFile cuts at the file pointer, hence the move first. The length changes only
        // after the cut has been flushed.
        if (!moveTo(file, size) || !::SetEndOfFile(file) || !::FlushFileBuffers(file)) {
            return false;
        }
        length = size;
        return true;
    }

    bool append(std::string_view record) override {
        DWORD wrote = 0;
        // With length 100, a record of 40 bytes goes to offset 100 and the length becomes 140. If
        // only 25 bytes are written, the length stays 100 and the file is cut back to it. The size
        // check comes first because WriteFile takes a 32-bit count.
        const bool whole =
            record.size() <= MAXDWORD && moveTo(file, length) &&
            ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &wrote, nullptr) &&
            wrote == record.size() && ::FlushFileBuffers(file);
        if (whole) {
            length += record.size();
            return true;
        }
        // Nothing of a record that did not go out whole may stay: the next record would follow it.
        if (moveTo(file, length) && ::SetEndOfFile(file)) {
            ::FlushFileBuffers(file);
        }
        return false;
    }

private:
    HANDLE file;
    std::size_t length = 0;
};

} // namespace

JournalOpening openJournalFile(std::u16string_view path) {
    JournalOpening opening;
    // Others may read it (a report while the batch runs), but no other process may write to it.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION) {
            opening.failure = JournalOpenFailure::Held;
        } else {
            opening.reason = systemReason();
        }
        return opening;
    }
    // Names such as NUL open successfully too, so the kind is checked on the handle.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        opening.failure = JournalOpenFailure::NotARegularFile;
        return opening;
    }
    opening.file = std::make_unique<WindowsJournalFile>(file);
    return opening;
}

std::optional<std::string> readJournalFile(std::u16string_view path, std::string& reason) {
    // Sharing must include writing, or the open would fail while a batch has the journal open for
    // writing.
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemReason();
        return std::nullopt;
    }
    std::optional<std::string> text = readWhole(file);
    // The reason is taken before CloseHandle, which could change the last error.
    if (!text) {
        reason = systemReason();
    }
    ::CloseHandle(file);
    return text;
}

std::uint64_t currentProcessId() {
    return ::GetCurrentProcessId();
}

std::string hostName() {
    // The extra element is for the terminating null, which the returned size leaves out.
    std::array<char, MAX_COMPUTERNAME_LENGTH + 1> name{};
    DWORD size = static_cast<DWORD>(name.size());
    if (!::GetComputerNameA(name.data(), &size)) {
        return {};
    }
    return std::string(name.data(), size);
}
