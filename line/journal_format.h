#pragma once

#include "line/line_unit.h"
#include "line/listed_identity.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The batch journal's records, shared by the writer and the reader: an append-only record of every device
// attempt of a batch, durable record by record, so that a batch stopped anywhere (Ctrl+C, a crash, a power
// cut) goes on where it stood and someone can later tell which identity went out when. It never holds a
// secret.
//
// A text file, one record per line, fields separated by tabs: the record's kind, its time (UTC), then
// name=value pairs (values percent-escaped where they hold a tab, a line break, a percent sign or another
// control character), and last a check. For example (each tab shown as two spaces or more; a record too
// long for a line goes on, indented, on the next; tests/portable/journal_example_test.cpp reads it back):
// clang-format off
//   batch    2026-12-16T07:03:11.123Z  format=2  page=printer-alibaba  rows=500  last=501
//              list=9f3c2a17b04e6d85  settings=2ce5173aeebb3b8e  check=be228d7e
//   session  2026-12-16T07:03:11.130Z  pid=4242  host=line-pc-3  version=16.0  check=a17d07ce
//   writing  2026-12-16T07:03:15.402Z  claim=1  row=2  productKey=a1B2c3  identity=dev-0001
//              device=/dev/usb/lp0  slot=1-1.3  usb=04b8:0202  serial=X5Q1004211  check=e46a152b
//   written  2026-12-16T07:03:15.431Z  claim=1  row=2  productKey=a1B2c3  identity=dev-0001
//              device=/dev/usb/lp0  slot=1-1.3  usb=04b8:0202  serial=X5Q1004211  check=5d714ab4
//   writing  2026-12-16T07:03:16.010Z  claim=2  row=3  productKey=a1B2c3  identity=dev-0002
//              device=/dev/usb/lp1  slot=1-1.4  usb=04b8:0202  noSerial=1  check=8c3ce6aa
//   failed   2026-12-16T07:03:16.815Z  claim=2  row=3  productKey=a1B2c3  identity=dev-0002
//              device=/dev/usb/lp1  slot=1-1.4  usb=04b8:0202  noSerial=1  reason=write-failed
//              check=f178587a
//   writing  2026-12-16T07:03:21.220Z  claim=3  row=4  productKey=a1B2c3  identity=dev-0003
//              device=/dev/usb/lp0  slot=1-1.3  usb=04b8:0202  serial=X5Q1004212  check=753227a3
//   session  2026-12-16T07:05:02.004Z  pid=4377  host=line-pc-3  version=16.0  check=cc1cd5cb
//   interrupted  2026-12-16T07:05:02.006Z  claim=3  row=4  productKey=a1B2c3  identity=dev-0003
//              device=/dev/usb/lp0  slot=1-1.3  usb=04b8:0202  serial=X5Q1004212  check=6d5faea1
// clang-format on
// A unit without a serial is marked noSerial=1; again=1 marks a unit given its own interrupted identity
// again.
// "writing" is made durable before the first byte goes to the device, the outcome after the last. An attempt
// whose outcome never came (the tool was stopped in between) is closed with "interrupted" when the batch goes
// on: whether that device received its frames is not known.
//
// The check is a CRC-32C of the record's bytes before its check field, continued from the check of the
// record before it: a record damaged anywhere, left out, added or moved is found where it stands, not only a
// record cut off at the end. Fields a reader does not know are skipped, so that records can gain fields.
// Format 1, the journal of earlier versions, has neither the format, last, claim, check and version fields,
// and one attempt at a time; it is still read, and a batch goes on in it in its own format. A session record
// names the version of the program that made the run's records since that field came; older ones do not.

inline constexpr int newestJournalFormat = 2;

// What a batch is: the page written, the identity list's rows, and fingerprints of the list and of the values
// the batch shares (neither holds a secret). A journal belongs to one batch.
struct BatchIdentity {
    std::string page;
    std::size_t rows = 0;
    std::string listFingerprint;
    std::string settingsFingerprint;
    std::size_t lastRow = 0; // the list's last row; 0 in a format 1 journal, which does not record it
    friend bool operator==(const BatchIdentity&, const BatchIdentity&) = default;
};

// Who is writing a journal: a process of some host, and the version of the program it runs.
struct JournalSession {
    std::string time;
    std::uint64_t pid = 0;
    std::string host;
    std::string version = {}; // "16.0"; empty where the record does not say (older records, format 1)
};

enum class AttemptOutcome : std::uint8_t {
    Pending,     // "writing" without an outcome (yet)
    Written,     // every frame was written completely
    Failed,      // a frame did not go out whole (in format 1 also: the device could not be opened)
    Interrupted, // the tool stopped during the attempt; whether the device got it is not known
    Released,    // interrupted, and its identity released by a person for other units (a pool's only)
};

// One device attempt: which row went to which device, and how it ended.
struct Attempt {
    std::uint64_t claim = 0; // its claim's number, from 1 in the order attempts began
    std::size_t row = 0;     // the identity list's row (the header is row 1)
    std::string productKey;
    std::string identity; // DeviceName or ClientID, as sent
    // The unit: its device, and where it was attached, its USB vendor and product, its serial number.
    // Records of earlier versions name only the device; since then a unit without a serial is marked so.
    LineUnit unit;
    bool withoutSerial = false;
    bool again = false;  // its unit's own interrupted identity, handed to it again
    std::string station; // the computer of the run that made it (its session's host)
    std::string version; // the program version of the run that made it (its session's), when it says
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
    int format = newestJournalFormat;
    std::uint32_t lastCheck = 0; // the check of the last whole record (format 2), which the next continues

    // The first attempt still waiting for its outcome; nothing when none is.
    const Attempt* pendingAttempt() const;
    // The attempts waiting for their outcomes, by index into attempts.
    std::vector<std::size_t> pending;
    // Whether the row has an attempt that was written.
    bool written(std::size_t row) const { return writtenRows.contains(row); }
    // How many distinct rows were written.
    std::size_t writtenCount() const { return writtenRows.size(); }

    std::unordered_set<std::size_t> writtenRows;
};

enum class JournalProblemKind : std::uint8_t {
    NotAJournal,    // the first record is not a batch record
    DamagedRecord,  // a record that is not the last one cannot be read, or fails its check
    OutcomeWithout, // an outcome for a claim (a row) that has no attempt under way, or an attempt begun for
                    // an identity that has one under way
    WrittenTwice,   // a row recorded as written twice
    ForeignRecord,  // a row the list does not have, or an identity that is not that row's
    NewerFormat,    // written by a later version, in a format this one does not know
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
// problem: such a journal is not continued. With the batch's list (its identities in the order of their
// rows), every attempt must name a row of the list and that row's identity.
JournalReading readJournal(std::string_view bytes, const std::vector<ListedIdentity>* list = nullptr);

// Makes the records of one journal (each ending in a line break), each continuing the check of the record
// before it.
class JournalWriter {
public:
    explicit JournalWriter(int format = newestJournalFormat, std::uint32_t lastCheck = 0)
        : version(format), chain(lastCheck) {}

    std::string batch(const std::string& time, const BatchIdentity& batch) const;
    std::string session(const JournalSession& session) const;
    std::string writing(const std::string& time, const Attempt& attempt) const;
    // The outcome record of an attempt: written, failed (with its reason) or interrupted.
    std::string outcome(const std::string& time, const Attempt& attempt) const;

    // The record, made by this writer, is in the journal now: the next record continues from it.
    void appended(std::string_view record);

    int format() const { return version; }

private:
    int version;
    std::uint32_t chain;
};

// A time as the journal writes it: UTC, milliseconds, e.g. 2026-12-16T07:03:11.123Z.
std::string journalTime(std::chrono::system_clock::time_point time);
