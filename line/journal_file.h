#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A batch journal on disk, held by one process at a time. Every append is durable (on the disk, not only in
// the system's cache) when it returns, and an append either adds the whole record or leaves the file as it
// was. The journal holds no secret; it is made readable to others, as a record of the line's work. A failure
// comes with the system's words for it ("No space left on device", "Read-only file system").
class JournalFile {
public:
    virtual ~JournalFile() = default;

    // The whole file.
    virtual std::optional<std::string> readAll(std::string& reason) = 0;
    // Cuts the file to `length` bytes (a record cut off by a power cut goes), durably.
    virtual bool truncateTo(std::size_t length, std::string& reason) = 0;
    // Adds the record at the end and waits until it is on the disk. On failure nothing of it stays.
    virtual bool append(std::string_view record, std::string& reason) = 0;
    // Whether the journal's path still leads to this file: false once it was deleted, moved away or replaced.
    virtual bool stillAtPath() = 0;
    // Removes the file again if this opening made it and it is still empty: a first start that could not
    // write its first record leaves no empty journal behind.
    virtual void removeIfMadeEmpty() = 0;
};

enum class JournalOpenFailure : std::uint8_t {
    CannotOpen, // it cannot be made or opened (see the system's reason)
    NotARegularFile,
    SymbolicLink, // the path names a symbolic link, which is not followed
    Held,         // another process holds it
};

struct JournalOpening {
    std::unique_ptr<JournalFile> file;
    JournalOpenFailure failure = JournalOpenFailure::CannotOpen;
    std::string reason;                     // the system's words, when it cannot be opened
    std::optional<std::uint64_t> holderPid; // the process that holds it, where the system tells
};

// A journal read whole without holding it (a report, also while a batch holds it).
struct JournalReadout {
    std::optional<std::string> bytes;
    bool held = false;                                           // a process holds it for a batch now
    JournalOpenFailure failure = JournalOpenFailure::CannotOpen; // when there are no bytes
    std::string reason;
};

// This system's journal files, as its station offers them (line/station.h).
// Opens the journal for this process alone, making it when it does not exist.
JournalOpening openJournalFile(std::u16string_view path);
// Reads it without holding it, as openJournalFile would find it (a symbolic link is not followed either).
JournalReadout readJournalFile(std::u16string_view path);
