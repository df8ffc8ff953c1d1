#pragma once

#include "line/journal_format.h"
#include "line/line_report.h"

#include <vector>

// The line as the journals of its stations tell it (line/line_report.h).

struct StationJournal {
    JournalContents contents; // with its batch record
    bool held = false;        // a batch works on it now
};

// One journal's batch: its station is the computer of its runs (the one of its last run running while a
// batch holds the journal); its set-aside claims are the journal's own (setAsideAttempts).
BatchRecords journalBatchRecords(JournalContents contents, bool held);

// Several journals (one per station) as one line: journals of the same list and the same values are one
// batch, whose attempts are put in the order they began. Batches are numbered from 1 in the order their
// first journal comes.
LineReport journalLineReport(std::vector<StationJournal> journals);
