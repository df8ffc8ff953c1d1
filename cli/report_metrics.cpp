/*
 * Renders a report as three OpenMetrics families: a counter of ended attempts, a gauge of rows
 * under way and a histogram of claim-to-outcome times. The format wants a family's lines together
 * below its TYPE and HELP, so each family grows in a string of its own while the batches are
 * walked, and the three are joined at the end. Within a batch the attempts are first tallied in
 * sorted maps and then written out, which gives the lines a stable order.
 */
#include "cli/report_metrics.h"

#include "cli/report_json.h"

#include <array>
#include <cstdio>
#include <map>
#include <tuple>

namespace {

// The bounds of the histogram's buckets, in seconds: a unit takes about a second; a stalled one its time
// limit.
struct Bound {
    double seconds;
    std::string_view text; // as OpenMetrics writes the number
};
// The text must name the same number as the seconds beside it, since one is compared and the other
// is written as the "le" label. Keep the bounds ascending. The "+Inf" bucket is not listed,
// because lineReportMetrics adds it from the count.
constexpr std::array<Bound, 9> secondsBounds{{{0.1, "0.1"},
                                              {0.25, "0.25"},
                                              {0.5, "0.5"},
                                              {1, "1.0"},
                                              {2, "2.0"},
                                              {5, "5.0"},
                                              {10, "10.0"},
                                              {30, "30.0"},
                                              {60, "60.0"}}};

// A label's value: backslash, double quote and line feed escaped.
std::string labelValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Once a pair has been written, out is longer than its opening brace, and a comma goes before the
// next. Values are escaped but names are not, so names must already be valid label names.
std::string labels(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    std::string out = "{";
    for (const auto& [name, value] : pairs) {
        if (out.size() > 1) {
            out += ',';
        }
        out += std::string(name) + "=\"" + labelValue(value) + "\"";
    }
    return out + "}";
}

// Three decimals lose nothing here, as the summed times are whole milliseconds.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

struct Histogram {
    std::array<std::uint64_t, secondsBounds.size()> below{};
    std::uint64_t count = 0;
    double sum = 0;
};

} // namespace

std::string lineReportMetrics(const LineReport& report) {
    std::string attempts =
        "# TYPE pelimor_attempts counter\n"
        "# HELP pelimor_attempts Attempts that have an outcome, by station, slot and outcome.\n";
    std::string underWay = "# TYPE pelimor_under_way gauge\n"
                           "# HELP pelimor_under_way Rows being written now, by station.\n";
    std::string times = "# TYPE pelimor_claim_to_outcome_seconds histogram\n"
                        "# HELP pelimor_claim_to_outcome_seconds Time from a unit's claim to its outcome.\n"
                        "# UNIT pelimor_claim_to_outcome_seconds seconds\n";
    for (const BatchReport& batch : report.batches) {
        const std::string number_ = std::to_string(batch.number);
        // The tallies start anew for each batch, because the batch is one of the labels.
        std::map<std::tuple<std::string, std::string, std::string_view>, std::uint64_t> ended;
        std::map<std::string, Histogram> histograms;
        for (const Attempt& attempt : batch.attempts) {
            // Rows under way reach the gauge through the stations' own counts further down.
            if (attempt.outcome == AttemptOutcome::Pending) {
                continue;
            }
            ++ended[{attempt.station, attempt.unit.slot, attemptOutcomeWord(attempt.outcome)}];
            const std::optional<std::int64_t> from = recordMilliseconds(attempt.started);
            const std::optional<std::int64_t> to = recordMilliseconds(attempt.ended);
            // An attempt with an unreadable time, or an end before its start, is counted in the
            // attempts but left out of the histogram, so the two totals may differ. A negative
            // time would land in all the buckets and lower the sum.
            if (from && to && *to >= *from) {
                Histogram& histogram = histograms[attempt.station];
                const double seconds = static_cast<double>(*to - *from) / 1000.0;
                for (std::size_t index = 0; index < secondsBounds.size(); ++index) {
                    // Buckets are cumulative, as the format requires: 1.5 seconds adds one to the
                    // buckets for 2, 5, 10, 30 and 60, and none to those up to 1.
                    histogram.below[index] += seconds <= secondsBounds[index].seconds ? 1 : 0;
                }
                ++histogram.count;
                histogram.sum += seconds;
            }
        }
        for (const auto& [key, count] : ended) {
            const auto& [station, slot, outcome] = key;
            // Samples of a counter carry the suffix _total, while its TYPE and HELP lines name the
            // family without it.
            attempts += "pelimor_attempts_total" +
                        labels({{"batch", number_},
                                {"page", batch.page},
                                {"station", station},
                                {"slot", slot},
                                {"outcome", outcome}}) +
                        " " + std::to_string(count) + "\n";
        }
        // Stations with nothing under way still get a line, with 0.
        for (const StationReport& station : batch.stations) {
            underWay += "pelimor_under_way" +
                        labels({{"batch", number_}, {"page", batch.page}, {"station", station.name}}) + " " +
                        std::to_string(station.underWay) + "\n";
        }
        for (const auto& [name, histogram] : histograms) {
            const std::string& station =
                name; // a lambda may not capture a structured binding (clang before 16)
            const auto bucket = [&](std::string_view bound, std::uint64_t count) {
                times +=
                    "pelimor_claim_to_outcome_seconds_bucket" +
                    labels({{"batch", number_}, {"page", batch.page}, {"station", station}, {"le", bound}}) +
                    " " + std::to_string(count) + "\n";
            };
            for (std::size_t index = 0; index < secondsBounds.size(); ++index) {
                bucket(secondsBounds[index].text, histogram.below[index]);
            }
            // This bucket must equal the count; times over the last bound of 60 seconds show up in
            // no other bucket.
            bucket("+Inf", histogram.count);
            const std::string which =
                labels({{"batch", number_}, {"page", batch.page}, {"station", station}});
            times += "pelimor_claim_to_outcome_seconds_count" + which + " " +
                     std::to_string(histogram.count) + "\n";
            times += "pelimor_claim_to_outcome_seconds_sum" + which + " " + number(histogram.sum) + "\n";
        }
    }
    // Nothing may follow the EOF line, so a new family goes before it.
    return attempts + underWay + times + "# EOF\n";
}
