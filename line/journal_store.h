#pragma once

#include "line/batch_summary.h"
#include "line/claim_store.h"
#include "line/journal_format.h"
#include "line/listed_identity.h"
#include "line/station.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The claim store of a single station: the batch journal (line/journal_format.h) in a file the station holds
// for the batch alone. The next identity is the list's first row not written yet; a claim is a "writing"
// record, its settlement the outcome record. What it holds in memory is indexed by row, so that a claim and
// a settlement cost the same however long the list and the journal are.

// The batch a journal is opened for, and the version of the program that opens it ("16.0"), which each
// run's session record names (the front end knows its version; this library does not).
struct BatchDescription {
    BatchIdentity identity;                 // page, rows, fingerprints and last row
    std::vector<ListedIdentity> identities; // the list's identities, in the order of their rows
    std::string programVersion = {};        // not part of what the batch is: never compared
};

enum class JournalRefusal : std::uint8_t {
    CannotOpen,      // reason: the system's words
    NotARegularFile, //
    SymbolicLink,    //
    Held,            // holder: who holds it
    NotAJournal,     //
    Damaged,         // line: where (a record that cannot be read, fails its check, or does not follow)
    Foreign,         // line: a record of a row the list does not have, or not of that row's identity
    NewerFormat,     // written by a later version
    OtherPage,       // page: the journal's page
    OtherList,       //
    OtherSettings,   //
    CannotWrite,     // reason: the system's words
};

// Who holds a journal: the process the system names, and the journal's last session if it is that process's
// (or the system does not say).
struct JournalHolder {
    std::optional<std::uint64_t> pid;
    std::optional<JournalSession> session;
};

struct JournalStoreOpening {
    std::unique_ptr<ClaimStore> store; // set when the batch can go on in the journal
    std::optional<JournalRefusal> refusal;
    std::string reason;
    std::size_t line = 0;
    std::string page;
    JournalHolder holder;
    bool tornTailDropped = false; // a record cut off when the tool stopped while writing it was dropped
};

// Takes the journal for the batch: made with its batch record when it is new, checked to be this batch's
// when it is not; a torn last record is dropped, a session record added, and an attempt the last run left
// without outcome settled as interrupted (ClaimStore::interrupted).
JournalStoreOpening openJournalStore(Station& station, std::u16string_view path,
                                     const BatchDescription& batch);

// A journal read without taking it, also while a batch holds it.
struct JournalRead {
    std::optional<JournalContents> contents; // with its batch record
    bool held = false;                       // a batch works on it now
    std::optional<JournalRefusal> refusal; // CannotOpen, NotARegularFile, SymbolicLink, NotAJournal, Damaged,
                                           // Foreign, NewerFormat
    std::string reason;
    std::size_t line = 0;
};

JournalRead readJournalRecords(Station& station, std::u16string_view path);

// A journal summarised without taking it, also while a batch holds it.
struct JournalReport {
    std::optional<BatchSummary> summary;
    std::optional<JournalRefusal> refusal; // as JournalRead's
    std::string reason;
    std::size_t line = 0;
};

JournalReport readJournalReport(Station& station, std::u16string_view path);
