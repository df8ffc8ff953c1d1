#pragma once

#include "line/journal_format.h"

#include <cstddef>
#include <vector>

// What a batch's record says, for a report: how many identities were written, how many attempts failed or
// were interrupted, how many identities remain, and every attempt.
struct BatchSummary {
    BatchIdentity batch;
    std::size_t sessions = 0;
    std::size_t written = 0;        // distinct rows written
    std::size_t failedAttempts = 0; // attempts that failed (their rows may have been written later)
    std::size_t interrupted = 0;    // attempts whose outcome is not known
    std::size_t remaining = 0;      // rows not written
    std::vector<Attempt> attempts;  // every attempt, in the order they began
    // The identities set aside for their units (setAsideAttempts): the last attempt of each.
    std::vector<Attempt> setAside;
};

// The summary of a journal's contents (which have their batch record).
BatchSummary summarise(const JournalContents& contents);

// The attempts (indexes, in order) whose identities are set aside for their units: identities not written
// whose last attempt went to a unit with a serial and was interrupted, or gave that unit its interrupted
// identity again (and failed). Whether such a unit carries the identity is not known, so it goes to no other
// unit: only that unit gets it, when it comes back. An attempt of a unit without a serial is not set aside,
// since its unit cannot be known again: its identity goes to the next unit, as it always did.
std::vector<std::size_t> setAsideAttempts(const JournalContents& contents);
