#pragma once

#include "line/line_report.h"

#include <string>
#include <vector>

// The line's report as one JSON object (without its line end): action "report", outcome "done", and per
// batch its counts, stations with their slots, set-aside claims and every attempt. A unit is given by its
// device, slot, vendorId and productId where known, and its serial, or noSerial where it has none.
std::string lineReportJson(const LineReport& report);

// The same without the attempts, and with each station's units per hour over the batch's time ("rate", pairs
// of milliseconds since 1970 and units per hour): what a page draws.
std::string lineSummaryJson(const LineReport& report);

// One attempt as it stands alone: as in the report, with its batch's number (a pool's) and page.
std::string attemptEventJson(const BatchReport& batch, const Attempt& attempt);

// What the records say of one unit (by its serial) or one identity: action "report", outcome "found" or
// "not-found", the serial or identity sought, and the attempts.
std::string foundAttemptsJson(const std::vector<FoundAttempt>& found, std::string_view soughtField,
                              std::string_view sought);

// An attempt's outcome as the JSON and the CSV name it.
std::string_view attemptOutcomeWord(AttemptOutcome outcome);
