/*
 * Answers questions about one fixed line report, and works out the events between two reports.
 * Each of the four whole-report answers has a slot of its own, which its printer fills on the
 * first call; later calls return a reference to the same text, good for as long as the object
 * lives. Answers about one serial or identity are built anew on each call, since they depend on
 * the argument.
 */
#include "cli/served_reading.h"

#include "cli/report_csv.h"
#include "cli/report_json.h"
#include "cli/report_metrics.h"

namespace {

// Spreadsheets take a downloaded CSV as UTF-8 by this mark alone.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

} // namespace

template <typename Render>
const std::string& ServedReading::rendered(Rendered& answer, Render render) const {
    // Threads that ask at the same moment wait for the one that renders. If render throws, the
    // flag stays unset and the next caller tries again.
    std::call_once(answer.once, [&] { answer.text = render(); });
    return answer.text;
}

const std::string& ServedReading::reportJson() const {
    return rendered(report_, [this] { return lineReportJson(line); });
}

const std::string& ServedReading::summaryJson() const {
    return rendered(summary, [this] { return lineSummaryJson(line); });
}

const std::string& ServedReading::attemptsCsv() const {
    return rendered(csv, [this] { return std::string(byteOrderMark) + lineReportCsv(line); });
}

const std::string& ServedReading::metrics() const {
    return rendered(openMetrics, [this] { return lineReportMetrics(line); });
}

std::string ServedReading::unitJson(std::string_view serial) const {
    return foundAttemptsJson(attemptsOfUnit(line, serial), "serial", serial);
}

std::string ServedReading::identityJson(std::string_view identity) const {
    return foundAttemptsJson(attemptsOfIdentity(line, identity), "identity", identity);
}

std::vector<LineEvent> attemptEvents(const LineReport& before, const LineReport& now) {
    std::vector<LineEvent> events;
    for (const ChangedAttempt& changed : changedAttempts(before, now)) {
        // One event for each record: an attempt that began and ended since was two.
        if (changed.began && changed.attempt->outcome != AttemptOutcome::Pending) {
            // A copy, so that the report keeps the real outcome; its end and reason are emptied,
            // as a pending attempt has neither yet.
            Attempt began = *changed.attempt;
            began.outcome = AttemptOutcome::Pending;
            began.ended.clear();
            began.reason.clear();
            events.push_back({"attempt", attemptEventJson(*changed.batch, began)});
        }
        events.push_back({"attempt", attemptEventJson(*changed.batch, *changed.attempt)});
    }
    return events;
}
