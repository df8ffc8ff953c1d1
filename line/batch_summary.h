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
};

// The summary of a journal's contents (which have their batch record).
BatchSummary summarise(const JournalContents& contents);
