#pragma once

#include "line/line_report.h"
#include "serve/event_log.h"
#include "serve/line_answers.h"

#include <mutex>
#include <string>
#include <vector>

// One reading of the line's records as the server answers from it: each answer rendered once, when first
// asked for, by the printers the report command uses.
class ServedReading : public LineAnswers {
public:
    explicit ServedReading(LineReport report) : line(std::move(report)) {}

    const LineReport& report() const { return line; }

    const std::string& reportJson() const override;
    const std::string& summaryJson() const override;
    const std::string& attemptsCsv() const override;
    const std::string& metrics() const override;
    std::string unitJson(std::string_view serial) const override;
    std::string identityJson(std::string_view identity) const override;

private:
    struct Rendered {
        std::once_flag once;
        std::string text;
    };
    template <typename Render>
    const std::string& rendered(Rendered& answer, Render render) const;

    LineReport line;
    mutable Rendered report_, summary, csv, openMetrics;
};

// The live page's events from one reading to the next: an "attempt" event for each record since (an attempt
// began, an attempt ended), attempts in the order they began, each with the attempt as the report gives it
// then and its batch.
std::vector<LineEvent> attemptEvents(const LineReport& before, const LineReport& now);
