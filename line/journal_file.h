#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A batch journal on disk, held by one process at a time. Every append is durable (on the disk, not only in
// the system's cache) when it returns, and an append either adds the whole record or leaves the file as it
// was. The journal holds no secret; it is made readable to others, as a record of the line's work.
class JournalFile {
public:
    virtual ~JournalFile() = default;

    // The whole file.
    virtual std::optional<std::string> readAll() = 0;
    // Cuts the file to `length` bytes (a record cut off by a power cut goes), durably.
    virtual bool truncateTo(std::size_t length) = 0;
    // Adds the record at the end and waits until it is on the disk. On failure nothing of it stays.
    virtual bool append(std::string_view record) = 0;
};

enum class JournalOpenFailure : std::uint8_t {
    CannotOpen, // it cannot be made or opened (see the system's reason)
    NotARegularFile,
    Held, // another process holds it
};

struct JournalOpening {
    std::unique_ptr<JournalFile> file;
    JournalOpenFailure failure = JournalOpenFailure::CannotOpen;
    std::string reason;                     // the system's words, when it cannot be opened
    std::optional<std::uint64_t> holderPid; // the process that holds it, where the system tells
};

// Opens the journal for this process alone, making it when it does not exist.
JournalOpening openJournalFile(std::u16string_view path);
// Opens it to read only, also while a batch holds it.
std::optional<std::string> readJournalFile(std::u16string_view path, std::string& reason);

// This process and the computer it runs on, to name the holder of a journal.
std::uint64_t currentProcessId();
std::string hostName();
