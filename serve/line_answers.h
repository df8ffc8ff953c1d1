#pragma once

#include <string>
#include <string_view>

// What the server answers from: one reading of the line's records, rendered by the front end that reads
// them. A reading never changes; the next reading is a new one. Called from the server's threads at once.
class LineAnswers {
public:
    virtual ~LineAnswers() = default;

    // The report as `report --json` gives it: batches, stations, slots, set-aside claims and attempts.
    virtual const std::string& reportJson() const = 0;
    // The same without the attempts, and with each station's units per hour over time: what the page draws.
    virtual const std::string& summaryJson() const = 0;
    // One row per attempt, as `report --csv` gives it (with its byte order mark).
    virtual const std::string& attemptsCsv() const = 0;
    // The line's counts in the OpenMetrics text format.
    virtual const std::string& metrics() const = 0;
    // Every attempt of the unit with this serial, or of this identity, as `report --unit/--identity --json`.
    virtual std::string unitJson(std::string_view serial) const = 0;
    virtual std::string identityJson(std::string_view identity) const = 0;
};
