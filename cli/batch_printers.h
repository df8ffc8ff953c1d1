#pragma once

#include "cli/cli_system.h"
#include "line/batch_events.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the command line makes of a batch's events: lines for the operator (the text printer) and one JSON
// object per event for a script (the JSON printer). With --json both run, the operator's lines going to
// standard error and the batch's end said in JSON alone.

// How a batch ends, however it came to end: the exit code, the JSON outcome, the message, the details (the
// list's problems, one a line) and how far it got.
struct BatchConclusion {
    int exitCode = 0;
    std::u16string outcome;
    std::u16string message;
    std::vector<std::u16string> details;
    std::optional<BatchProgress> progress;
};

// Where a batch keeps its record, as messages name it: its journal, or the pool of several stations (where,
// the batch's number there once the pool is opened, and this station's name).
struct BatchRecordPlace {
    std::u16string journal;
    bool pool = false;
    std::u16string poolPlace;
    std::int64_t poolBatch = 0;
    std::u16string station;
};

// The exit code of a batch that ended so (cli/exit_codes.h).
int batchExitCode(const BatchEnd& end, bool pool);

class BatchPrinter : public BatchObserver {
public:
    // A line for the operator that no event carries (a dropped torn record, ignored columns).
    virtual void say(std::u16string_view line) = 0;
    virtual void conclude(const BatchConclusion& conclusion) = 0;
};

// The printers of a batch of the page for the command line's choices; `place` names the batch's record in
// messages (its pool's batch number may be filled in later, once the pool is opened).
std::unique_ptr<BatchPrinter> makeBatchPrinter(CliSystem& system, UiLanguage language, bool json,
                                               std::shared_ptr<const BatchRecordPlace> place, PageKind page);
