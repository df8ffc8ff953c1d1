#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The batch journal: an append-only record of every device attempt of a batch, durable record by record, so
// that a batch stopped anywhere (Ctrl+C, a crash, a power cut) goes on where it stood and someone can later
// tell which identity went out when. It never holds a secret.
//
// A text file, one record per line, fields separated by tabs: the record's kind, its time (UTC), then
// name=value pairs (values percent-escaped where they hold a tab, a line break, a percent sign or another
// control character). For example:
//   batch     2026-12-16T07:03:11.123Z  page=printer-alibaba  rows=500  list=9f3c0a1b2c3d4e5f  settings=...
//   session   2026-12-16T07:03:11.130Z  pid=4242  host=line-pc-3
//   writing   2026-12-16T07:03:15.402Z  row=2  productKey=a1B2c3  identity=dev-0001  device=/dev/usb/lp0
//   written   2026-12-16T07:03:15.431Z  row=2  productKey=a1B2c3  identity=dev-0001  device=/dev/usb/lp0
//   failed    ...                        row=3  ...  reason=send-failed
//   interrupted ...                      row=4  ...
// "writing" is made durable before the first byte goes to the device, the outcome after the last. An attempt
// whose outcome never came (the tool was stopped in between) is closed with "interrupted" when the batch goes
// on: whether that device received its frames is not known.

// What a batch is: the page written, the identity list's rows, and fingerprints of the list and of the values
// the batch shares (neither holds a secret). A journal belongs to one batch.
struct BatchIdentity {
    std::string page;
    std::size_t rows = 0;
    std::string listFingerprint;
    std::string settingsFingerprint;
    friend bool operator==(const BatchIdentity&, const BatchIdentity&) = default;
};

// Who is writing a journal: a process of some host.
struct JournalSession {
    std::string time;
    std::uint64_t pid = 0;
    std::string host;
};

enum class AttemptOutcome : std::uint8_t {
    Pending,     // "writing" without an outcome (yet)
    Written,     // every frame was written completely
    Failed,      // the device could not be opened or a frame did not go out whole
    Interrupted, // the tool stopped during the attempt; whether the device got it is not known
};

// One device attempt: which row went to which device, and how it ended.
struct Attempt {
    std::size_t row = 0; // the identity list's row (the header is row 1)
    std::string productKey;
    std::string identity; // DeviceName or ClientID, as sent
    std::string device;
    std::string started; // time of the "writing" record
    std::string ended;   // time of the outcome record; empty while pending
    AttemptOutcome outcome = AttemptOutcome::Pending;
    std::string reason; // why it failed
};

// Everything a journal says, read back.
struct JournalContents {
    std::optional<BatchIdentity> batch;
    std::vector<JournalSession> sessions;
    std::vector<Attempt> attempts; // in the order they began
    // The bytes that hold whole records; a record cut off by a power cut lies beyond.
    std::size_t wholeLength = 0;
    bool tornTail = false;

    // The last attempt, if it is still waiting for its outcome.
    const Attempt* pendingAttempt() const;
    // Whether the row has an attempt that was written.
    bool written(std::size_t row) const;
};

enum class JournalProblemKind : std::uint8_t {
    NotAJournal,    // the first record is not a batch record
    DamagedRecord,  // a record that is not the last one cannot be read
    OutcomeWithout, // an outcome for a row that has no attempt under way
    WrittenTwice,   // a row recorded as written twice
};

struct JournalProblem {
    JournalProblemKind kind = JournalProblemKind::DamagedRecord;
    std::size_t line = 0;
};

struct JournalReading {
    JournalContents contents;
    std::optional<JournalProblem> problem;
};

// Reads a journal's bytes. A last record without its line end, or one that cannot be read, was cut off
// while it was written: the contents end before it (tornTail). Anything wrong before the last record is a
// problem: such a journal is not continued.
JournalReading readJournal(std::string_view bytes);

// The lines of the records (each ending in a line break).
std::string batchRecord(const std::string& time, const BatchIdentity& batch);
std::string sessionRecord(const JournalSession& session);
std::string writingRecord(const std::string& time, const Attempt& attempt);
// The outcome record of an attempt: written, failed (with its reason) or interrupted.
std::string outcomeRecord(const std::string& time, const Attempt& attempt);

// The time now, as the journal writes it: UTC, milliseconds, e.g. 2026-12-16T07:03:11.123Z.
std::string journalTimeNow();

// A fingerprint of the texts (FNV-1a, 64 bits, in hex), each text ended by a zero byte so that no two
// different lists of texts run together into the same bytes.
std::string fingerprint(const std::vector<std::string>& texts);
