/*
 * Turns the attempts of a batch into figures per station and slot, and answers questions on the
 * finished reports: which attempts concern a unit or an identity, what changed between two
 * reports, and how fast a station wrote over time. batchReport passes once over the attempts,
 * which must come in the order they began, and then closes the tallies by station. Its working
 * maps point into the attempts instead of copying them, so those are moved into the report last.
 * Times are kept as text and turned into milliseconds only where a span is needed.
 */
#include "line/line_report.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// The figure at `at` of `length` digits; nothing when those are not all digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t length) {
    int value = 0;
    // The caller must make sure that the range lies within the text; nothing here checks it.
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + length, value);
    // from_chars stops at the first character that does not fit and still reports success, so the
    // end is compared too: "7:" would give 7 with one character left over.
    if (error != std::errc() || end != first + length) {
        return std::nullopt;
    }
    return value;
}

// What a slot shows since its last attempt (the attempt and its outcome as the report takes it).
void showLastAttempt(SlotReport& slot, const Attempt& attempt, AttemptOutcome outcome) {
    slot.unit = attempt.unit;
    slot.identity = attempt.identity;
    slot.reason = attempt.reason;
    // An attempt under way has no end yet, so its start is shown.
    slot.since = attempt.ended.empty() ? attempt.started : attempt.ended;
    switch (outcome) {
    case AttemptOutcome::Pending:
        slot.state = SlotState::Writing;
        break;
    case AttemptOutcome::Written:
        slot.state = SlotState::Written;
        break;
    case AttemptOutcome::Failed:
    // A slot has no state of its own for a released claim and shows it as failed, though
    // countForStation does not count it as a failure.
    case AttemptOutcome::Released:
        slot.state = SlotState::Failed;
        break;
    case AttemptOutcome::Interrupted:
        slot.state = SlotState::Interrupted;
        break;
    }
}

// A slot while the attempts are counted: its counts, and its last attempt so far.
struct SlotTally {
    SlotReport report;
    // Points into the attempts of the records, which must stay in place until the tallies are
    // closed.
    const Attempt* last = nullptr;
    AttemptOutcome lastOutcome = AttemptOutcome::Pending;
};

// Counts the attempt for its station.
void countForStation(StationReport& station, const Attempt& attempt, AttemptOutcome outcome) {
    switch (outcome) {
    case AttemptOutcome::Written:
        ++station.written;
        break;
    case AttemptOutcome::Failed:
        ++station.failed;
        break;
    case AttemptOutcome::Interrupted:
        ++station.interrupted;
        break;
    case AttemptOutcome::Pending:
        ++station.underWay;
        break;
    case AttemptOutcome::Released:
        break;
    }
    // Takes the first start it meets, not the smallest, and so relies on the order of the
    // attempts.
    if (station.first.empty()) {
        station.first = attempt.started;
    }
    // Times of one fixed form sort as text in the order of time, and an empty end sorts before any
    // start, so an open attempt counts with its start.
    const std::string& latest = std::max(attempt.started, attempt.ended);
    if (latest > station.last) {
        station.last = latest;
    }
}

// Units per hour from the station's first attempt to its last written one.
std::optional<double> unitsPerHour(std::size_t written, const std::string& first,
                                   const std::string& lastWritten) {
    const std::optional<std::int64_t> from = recordMilliseconds(first);
    const std::optional<std::int64_t> to = recordMilliseconds(lastWritten);
    // One unit gives no pace, and an empty or unreadable time or a span of zero gives no rate. For
    // example, 30 units from 07:00 to 07:45 are 30 * 3,600,000 / 2,700,000 = 40 per hour.
    if (written < 2 || !from || !to || *to <= *from) {
        return std::nullopt;
    }
    return static_cast<double>(written) * 3'600'000.0 / static_cast<double>(*to - *from);
}

} // namespace

std::optional<double> SlotReport::firstPassYield() const {
    // No units means no yield, which is not the same as a yield of 0; with 18 of 20 it is 0.9.
    if (units == 0) {
        return std::nullopt;
    }
    return static_cast<double>(firstPass) / static_cast<double>(units);
}

std::optional<std::int64_t> recordMilliseconds(std::string_view time) {
    // 2026-12-16T07:03:11.123Z
    if (time.size() != 24 || time[4] != '-' || time[7] != '-' || time[10] != 'T' || time[13] != ':' ||
        time[16] != ':' || time[19] != '.' || time[23] != 'Z') {
        return std::nullopt;
    }
    const auto year = digits(time, 0, 4);
    const auto month = digits(time, 5, 2);
    const auto day = digits(time, 8, 2);
    const auto hour = digits(time, 11, 2);
    const auto minute = digits(time, 14, 2);
    const auto second = digits(time, 17, 2);
    const auto millisecond = digits(time, 20, 3);
    // Second 60 is let through for leap seconds and counts as the start of the next minute. Month
    // and day are left to the calendar check below.
    if (!year || !month || !day || !hour || !minute || !second || !millisecond || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses days that the calendar does not have, such as 30 February.
    if (!date.ok()) {
        return std::nullopt;
    }
    const auto days = std::chrono::sys_days(date).time_since_epoch();
    // For 07:03:11.123 the time of day is ((7 * 60 + 3) * 60 + 11) * 1000 + 123 = 25,391,123 ms,
    // added to the milliseconds of the whole days since 1970.
    return std::chrono::duration_cast<std::chrono::milliseconds>(days).count() +
           ((*hour * 60 + *minute) * 60 + *second) * std::int64_t{1000} + *millisecond;
}

BatchReport batchReport(BatchRecords records) {
    BatchReport report;
    report.number = records.number;
    report.page = std::move(records.page);
    report.rows = records.rows;
    report.registered = std::move(records.registered);
    report.registeredBy = std::move(records.registeredBy);

    std::map<std::string, StationReport> stations;
    // The stations come before the attempts, because whether a station runs decides how its
    // attempts without outcome are read. The map also puts the report's stations in order of name.
    for (StationRecord& record : records.stations) {
        StationReport& station = stations[record.name];
        station.name = std::move(record.name);
        station.host = std::move(record.host);
        station.running = record.running;
    }
    std::map<std::string, std::map<std::string, SlotTally>> slots; // by station, then slot
    std::map<std::string, const std::string*> lastWritten;         // by station: when it ended
    std::unordered_set<std::string> unitsSeen;                     // by unit key
    std::unordered_set<std::size_t> rowsWritten;
    std::unordered_set<std::size_t> rowsUnderWay;
    unitsSeen.reserve(records.attempts.size());
    rowsWritten.reserve(std::min(records.rows, records.attempts.size()));
    for (const Attempt& attempt : records.attempts) {
        StationReport& station = stations[attempt.station];
        // An attempt may name a station that has no record; it then gets an entry under that name.
        if (station.name.empty()) {
            station.name = attempt.station;
        }
        // A write without outcome at a station that no longer runs was cut off.
        const AttemptOutcome outcome = attempt.outcome == AttemptOutcome::Pending && !station.running
                                           ? AttemptOutcome::Interrupted
                                           : attempt.outcome;
        countForStation(station, attempt, outcome);
        SlotTally& slot = slots[attempt.station][attempt.unit.slot];
        // Overwritten at each attempt, so the last one in order stays.
        slot.last = &attempt;
        slot.lastOutcome = outcome;
        // A unit counts for the slot of its first attempt once that attempt has its outcome; a unit without
        // a serial cannot be known again, so each of its attempts is a unit of its own.
        const std::optional<std::string> key = attempt.unit.key();
        // A pending attempt does not enter the unit as seen; it is counted later with its outcome.
        // A unit that fails in slot A and is then written in slot B adds a unit without first pass
        // to A, and to B a written one but no unit.
        if (outcome != AttemptOutcome::Pending && (!key || unitsSeen.insert(*key).second)) {
            ++slot.report.units;
            slot.report.firstPass += outcome == AttemptOutcome::Written ? 1 : 0;
        }
        if (outcome == AttemptOutcome::Written) {
            ++slot.report.written;
            // A set, because several attempts may concern the same row and it must count once.
            rowsWritten.insert(attempt.row);
            const std::string*& ended = lastWritten[attempt.station];
            // Attempts are ordered by their start, so the last in order need not be the last to
            // end; the latest end is sought here. A new entry in the map starts as null.
            if (ended == nullptr || attempt.ended > *ended) {
                ended = &attempt.ended;
            }
        } else if (outcome == AttemptOutcome::Pending) {
            rowsUnderWay.insert(attempt.row);
        }
    }
    // A station known only from a set-aside claim gets an entry here as well.
    for (const SetAsideClaim& claim : records.setAside) {
        ++stations[claim.station].setAside;
        stations[claim.station].name = claim.station;
    }
    for (auto& [name, station] : stations) {
        // Null for a station that has written nothing; the empty time passed on then gives no
        // rate.
        const std::string* ended = lastWritten[name];
        station.unitsPerHour = unitsPerHour(station.written, station.first, ended ? *ended : std::string());
        for (auto& [slotName, slot] : slots[name]) {
            slot.report.slot = slotName;
            // last is never null here, as a tally is created only in the loop above, which sets it
            // at once.
            showLastAttempt(slot.report, *slot.last, slot.lastOutcome);
            station.slots.push_back(std::move(slot.report));
        }
        report.stations.push_back(std::move(station));
    }
    // A row that is both written and under way counts as written only.
    for (const std::size_t row : rowsWritten) {
        rowsUnderWay.erase(row);
    }
    report.written = rowsWritten.size();
    report.underWay = rowsUnderWay.size();
    report.setAside = records.setAside.size();
    const std::size_t taken = report.written + report.underWay + report.setAside;
    // The numbers are unsigned, so what is taken is capped at the rows: 10 rows with 11 taken give
    // 0 free and not a huge number.
    report.free = report.rows - std::min(report.rows, taken);
    report.setAsideClaims = std::move(records.setAside);
    report.attempts = std::move(records.attempts);
    return report;
}

namespace {

// Goes through every attempt of every batch and gives the hits in the order of the report.
template <typename Matches>
std::vector<FoundAttempt> attemptsWhere(const LineReport& report, Matches matches) {
    std::vector<FoundAttempt> found;
    for (const BatchReport& batch : report.batches) {
        for (const Attempt& attempt : batch.attempts) {
            if (matches(attempt)) {
                found.push_back({batch.number, batch.page, attempt});
            }
        }
    }
    return found;
}

} // namespace

// The serial must match exactly. An empty one finds the attempts whose unit has an empty serial.
std::vector<FoundAttempt> attemptsOfUnit(const LineReport& report, std::string_view serial) {
    return attemptsWhere(report, [&](const Attempt& attempt) { return attempt.unit.serial == serial; });
}

std::vector<FoundAttempt> attemptsOfIdentity(const LineReport& report, std::string_view identity) {
    return attemptsWhere(report, [&](const Attempt& attempt) { return attempt.identity == identity; });
}

namespace {

// The station is part of the key because claim numbers start at 1 in each journal. The zero
// characters keep the parts apart: without them batch 1 with page "2x" and batch 12 with page "x"
// would look the same.
std::string attemptKey(const BatchReport& batch, const Attempt& attempt) {
    return std::to_string(batch.number) + '\0' + batch.page + '\0' + attempt.station + '\0' +
           std::to_string(attempt.claim);
}

} // namespace

// The result points into the later report, which must outlive it. Attempts found only in the
// earlier report are not mentioned.
std::vector<ChangedAttempt> changedAttempts(const LineReport& before, const LineReport& now) {
    std::unordered_map<std::string, const Attempt*> known;
    for (const BatchReport& batch : before.batches) {
        for (const Attempt& attempt : batch.attempts) {
            known.emplace(attemptKey(batch, attempt), &attempt);
        }
    }
    std::vector<ChangedAttempt> changed;
    for (const BatchReport& batch : now.batches) {
        for (const Attempt& attempt : batch.attempts) {
            const auto found = known.find(attemptKey(batch, attempt));
            if (found == known.end()) {
                changed.push_back({&batch, &attempt, true});
            } else if (found->second->outcome != attempt.outcome || found->second->ended != attempt.ended) {
                changed.push_back({&batch, &attempt, false});
            }
        }
    }
    return changed;
}

std::vector<RatePoint> unitsPerHourOver(const BatchReport& batch, std::string_view station,
                                        std::size_t steps) {
    // The span is taken over all stations of the batch, so the curves of its stations share the
    // same steps and can be laid side by side.
    std::optional<std::int64_t> first;
    std::int64_t last = 0;
    for (const Attempt& attempt : batch.attempts) {
        for (const std::string* time : {&attempt.started, &attempt.ended}) {
            if (const std::optional<std::int64_t> at = recordMilliseconds(*time)) {
                first = std::min(first.value_or(*at), *at);
                last = std::max(last, *at);
            }
        }
    }
    if (!first || steps == 0) {
        return {};
    }
    constexpr std::int64_t minute = 60'000;
    // One more than the difference, so that the last moment falls inside the last step.
    const std::int64_t span = last - *first + 1;
    // Rounded up, so there are no more points than asked for, and no step is shorter than a
    // minute. Five minutes in 10 steps would be 30,001 ms each; the step becomes 60,000 and the
    // 300,001 ms of the span give 6 points.
    const std::int64_t step =
        std::max(minute, (span + static_cast<std::int64_t>(steps) - 1) / static_cast<std::int64_t>(steps));
    std::vector<std::size_t> written(static_cast<std::size_t>((span + step - 1) / step), 0);
    for (const Attempt& attempt : batch.attempts) {
        const std::optional<std::int64_t> at = recordMilliseconds(attempt.ended);
        if (attempt.station == station && attempt.outcome == AttemptOutcome::Written && at) {
            // The index stays in range because each end that can be read was part of the span
            // above.
            ++written[static_cast<std::size_t>((*at - *first) / step)];
        }
    }
    std::vector<RatePoint> points;
    // Scales a count per step to an hour: with steps of a minute the factor is 60, so 3 units in
    // one step show as 180.
    const double perHour = 3'600'000.0 / static_cast<double>(step);
    for (std::size_t index = 0; index < written.size(); ++index) {
        // Each point stands at the middle of its step, and steps without a written unit give a
        // point of 0.
        points.push_back({*first + static_cast<std::int64_t>(index) * step + step / 2,
                          static_cast<double>(written[index]) * perHour});
    }
    return points;
}
