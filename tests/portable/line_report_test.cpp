// The line's report worked out from the records of hand-made attempts: each station's counts, its units per
// hour, each slot's last unit and first-pass yield, the batch's rows, several journals read as one line,
// and finding a unit or an identity.

#include "line/journal_report.h"
#include "line/line_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr auto W = AttemptOutcome::Written;
constexpr auto F = AttemptOutcome::Failed;
constexpr auto I = AttemptOutcome::Interrupted;
constexpr auto P = AttemptOutcome::Pending;
constexpr auto R = AttemptOutcome::Released;

// An attempt of row `row` at `station`, in `slot`, to the unit of that serial ("" for none), begun at
// 07:MM:SS and ended two seconds later (unless it has no outcome yet).
Attempt attemptOf(std::size_t row, const std::string& station, const std::string& slot,
                  const std::string& serial, int minute, int second, AttemptOutcome outcome) {
    const auto at = [&](int secondOfHour) {
        char text[48];
        std::snprintf(text, sizeof(text), "2026-12-16T07:%02d:%02d.000Z", secondOfHour / 60,
                      secondOfHour % 60);
        return std::string(text);
    };
    Attempt attempt;
    attempt.claim = row;
    attempt.row = row;
    attempt.productKey = "a1B2c3";
    attempt.identity = "dev-" + std::to_string(row);
    attempt.unit = {"/dev/usb/lp0", slot, "04b8", "0202", serial};
    attempt.withoutSerial = serial.empty();
    attempt.station = station;
    attempt.started = at(minute * 60 + second);
    attempt.ended = outcome == P ? std::string() : at(minute * 60 + second + 2);
    attempt.outcome = outcome;
    attempt.reason = outcome == F ? "write-failed" : "";
    return attempt;
}

const StationReport& stationNamed(const BatchReport& batch, const std::string& name) {
    for (const StationReport& station : batch.stations) {
        if (station.name == name) {
            return station;
        }
    }
    ADD_FAILURE() << "no station " << name;
    static const StationReport none;
    return none;
}

const SlotReport& slotNamed(const StationReport& station, const std::string& name) {
    for (const SlotReport& slot : station.slots) {
        if (slot.slot == name) {
            return slot;
        }
    }
    ADD_FAILURE() << "no slot " << name << " at " << station.name;
    static const SlotReport none;
    return none;
}

} // namespace

// Slot 1-1: A written at once, B failed, C failed then written in 1-2, a unit without serial failed twice
// (two units: it cannot be known again). Slot 1-2: C's second attempt (not its first: no unit of 1-2's),
// D interrupted. Slot 1-3: E being written (no outcome yet: not counted).
TEST(LineReport, FirstPassYieldCountsEachUnitOnceInTheSlotOfItsFirstAttempt) {
    BatchRecords records;
    records.rows = 20;
    records.stations = {{"line-1", "pc-1", true}};
    records.attempts = {
        attemptOf(2, "line-1", "1-1", "A", 0, 0, W), attemptOf(3, "line-1", "1-1", "B", 1, 0, F),
        attemptOf(3, "line-1", "1-1", "C", 2, 0, F), attemptOf(3, "line-1", "1-2", "C", 3, 0, W),
        attemptOf(4, "line-1", "1-1", "", 4, 0, F),  attemptOf(4, "line-1", "1-1", "", 5, 0, F),
        attemptOf(4, "line-1", "1-2", "D", 6, 0, I), attemptOf(5, "line-1", "1-3", "E", 7, 0, P),
    };
    const BatchReport batch = batchReport(records);
    const StationReport& station = stationNamed(batch, "line-1");
    ASSERT_EQ(station.slots.size(), 3U);

    struct Expected {
        std::string slot;
        std::size_t units, firstPass, written;
        SlotState state;
        std::string serial;
    };
    for (const Expected& expected : std::vector<Expected>{{"1-1", 5, 1, 1, SlotState::Failed, ""},
                                                          {"1-2", 1, 0, 1, SlotState::Interrupted, "D"},
                                                          {"1-3", 0, 0, 0, SlotState::Writing, "E"}}) {
        SCOPED_TRACE(expected.slot);
        const SlotReport& slot = slotNamed(station, expected.slot);
        EXPECT_EQ(slot.units, expected.units);
        EXPECT_EQ(slot.firstPass, expected.firstPass);
        EXPECT_EQ(slot.written, expected.written);
        EXPECT_EQ(slot.state, expected.state);
        EXPECT_EQ(slot.unit.serial, expected.serial);
    }
    EXPECT_DOUBLE_EQ(slotNamed(station, "1-1").firstPassYield().value_or(-1), 0.2);
    EXPECT_DOUBLE_EQ(slotNamed(station, "1-2").firstPassYield().value_or(-1), 0.0);
    EXPECT_FALSE(slotNamed(station, "1-3").firstPassYield().has_value());
    EXPECT_EQ(slotNamed(station, "1-3").identity, "dev-5");
    EXPECT_EQ(slotNamed(station, "1-1").reason, "write-failed");
}

// Units per hour run from a station's first attempt to its last written one, once two are written.
TEST(LineReport, UnitsPerHourRunFromTheFirstAttemptToTheLastWrittenOne) {
    struct Case {
        std::vector<Attempt> attempts;
        std::optional<double> unitsPerHour;
    };
    const std::vector<Case> cases{
        {{attemptOf(2, "s", "1-1", "A", 0, 0, W)}, std::nullopt},
        // three written, the last ending at 07:05:58: 3 units in 358 s
        {{attemptOf(2, "s", "1-1", "A", 0, 0, W), attemptOf(3, "s", "1-1", "B", 3, 0, W),
          attemptOf(4, "s", "1-1", "C", 5, 56, W), attemptOf(5, "s", "1-1", "D", 9, 0, F)},
         3 * 3600.0 / 358},
        // an attempt still under way after them changes nothing
        {{attemptOf(2, "s", "1-1", "A", 0, 0, W), attemptOf(3, "s", "1-1", "B", 0, 58, W),
          attemptOf(4, "s", "1-1", "C", 30, 0, P)},
         2 * 3600.0 / 60},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        BatchRecords records;
        records.rows = 10;
        records.stations = {{"s", "s", true}};
        records.attempts = cases[i].attempts;
        const std::optional<double> got = stationNamed(batchReport(records), "s").unitsPerHour;
        ASSERT_EQ(got.has_value(), cases[i].unitsPerHour.has_value());
        if (got) {
            EXPECT_NEAR(*got, *cases[i].unitsPerHour, 1e-9);
        }
    }
}

// An attempt without outcome is under way at a station that runs, interrupted at one that does not; a row is
// counted once however many attempts it had; a released claim is neither.
TEST(LineReport, StationsAndTheBatchCountRowsAndAttemptsByOutcome) {
    BatchRecords records;
    records.rows = 10;
    records.stations = {{"line-1", "pc-1", true}, {"line-2", "pc-2", false}};
    records.attempts = {
        attemptOf(2, "line-1", "1-1", "A", 0, 0, F), attemptOf(2, "line-1", "1-1", "B", 1, 0, W),
        attemptOf(3, "line-2", "2-1", "C", 1, 0, W), attemptOf(4, "line-1", "1-2", "D", 2, 0, P),
        attemptOf(5, "line-2", "2-1", "E", 2, 0, P), attemptOf(6, "line-2", "2-2", "F", 3, 0, R),
        attemptOf(7, "line-2", "2-2", "G", 4, 0, I)};
    records.setAside = {
        {7, 7, "a1B2c3", "dev-7", "line-2", {"/dev/usb/lp1", "2-2", "04b8", "0202", "G"}, "", false},
        {5, 5, "a1B2c3", "dev-5", "line-2", {"/dev/usb/lp0", "2-1", "04b8", "0202", "E"}, "", false}};
    const BatchReport batch = batchReport(records);
    EXPECT_EQ(batch.written, 2U);
    EXPECT_EQ(batch.underWay, 1U);
    EXPECT_EQ(batch.setAside, 2U);
    EXPECT_EQ(batch.free, 5U);
    EXPECT_EQ(batch.attempts.size(), 7U);

    const StationReport& one = stationNamed(batch, "line-1");
    EXPECT_TRUE(one.running);
    EXPECT_EQ(one.host, "pc-1");
    EXPECT_EQ(
        std::vector<std::size_t>({one.written, one.failed, one.interrupted, one.underWay, one.setAside}),
        std::vector<std::size_t>({1, 1, 0, 1, 0}));
    EXPECT_EQ(one.first, "2026-12-16T07:00:00.000Z");
    EXPECT_EQ(one.last, "2026-12-16T07:02:00.000Z");
    const StationReport& two = stationNamed(batch, "line-2");
    EXPECT_FALSE(two.running);
    EXPECT_EQ(
        std::vector<std::size_t>({two.written, two.failed, two.interrupted, two.underWay, two.setAside}),
        std::vector<std::size_t>({1, 0, 2, 0, 2}));
    EXPECT_EQ(two.last, "2026-12-16T07:04:02.000Z");
}

// Two stations' journals of one list are one batch, a third station's of another list a batch of its own;
// the attempts of one batch come in the order they began, whichever journal holds them.
TEST(LineReport, JournalsOfOneListAreOneBatchWithAStationEach) {
    const auto journalOf = [](const std::string& host, const std::string& list,
                              std::vector<Attempt> attempts) {
        StationJournal journal;
        journal.contents.batch = BatchIdentity{"printer-alibaba", 10, list, "settings", 11};
        journal.contents.sessions = {{"2026-12-16T06:59:00.000Z", 4242, host, "16.0"}};
        journal.contents.attempts = std::move(attempts);
        for (std::size_t i = 0; i < journal.contents.attempts.size(); ++i) {
            journal.contents.attempts[i].claim = i + 1;
            if (journal.contents.attempts[i].outcome == AttemptOutcome::Written) {
                journal.contents.writtenRows.insert(journal.contents.attempts[i].row);
            }
        }
        journal.held = host == "pc-1";
        return journal;
    };
    const LineReport line = journalLineReport({
        journalOf("pc-1", "list-a",
                  {attemptOf(2, "pc-1", "1-1", "A", 0, 0, W), attemptOf(4, "pc-1", "1-1", "B", 5, 0, I)}),
        journalOf("pc-2", "list-a", {attemptOf(3, "pc-2", "1-1", "C", 1, 0, W)}),
        journalOf("pc-3", "list-b", {attemptOf(2, "pc-3", "1-1", "D", 2, 0, F)}),
    });
    ASSERT_EQ(line.batches.size(), 2U);
    const BatchReport& shared = line.batches[0];
    EXPECT_EQ(shared.number, 1);
    EXPECT_EQ(shared.written, 2U);
    ASSERT_EQ(shared.stations.size(), 2U);
    EXPECT_TRUE(stationNamed(shared, "pc-1").running);
    EXPECT_FALSE(stationNamed(shared, "pc-2").running);
    std::vector<std::string> order;
    for (const Attempt& attempt : shared.attempts) {
        order.push_back(attempt.unit.serial);
    }
    EXPECT_EQ(order, std::vector<std::string>({"A", "C", "B"}));
    // B's identity is set aside for its unit: the journal's rule.
    ASSERT_EQ(shared.setAsideClaims.size(), 1U);
    EXPECT_EQ(shared.setAsideClaims[0].unit.serial, "B");
    EXPECT_EQ(shared.setAsideClaims[0].station, "pc-1");
    EXPECT_EQ(shared.setAside, 1U);
    EXPECT_EQ(shared.free, 7U);
    EXPECT_EQ(line.batches[1].number, 2);
    EXPECT_EQ(line.batches[1].written, 0U);
    EXPECT_EQ(stationNamed(line.batches[1], "pc-3").failed, 1U);
}

TEST(LineReport, AUnitOrAnIdentityIsFoundInEveryBatch) {
    LineReport line;
    BatchRecords first;
    first.number = 4;
    first.attempts = {attemptOf(2, "s", "1-1", "X5Q1-0042", 0, 0, F),
                      attemptOf(3, "s", "1-1", "X5Q1-0043", 1, 0, W)};
    BatchRecords second;
    second.number = 5;
    second.attempts = {attemptOf(2, "t", "1-2", "X5Q1-0042", 2, 0, W)};
    line.batches = {batchReport(first), batchReport(second)};

    const std::vector<FoundAttempt> unit = attemptsOfUnit(line, "X5Q1-0042");
    ASSERT_EQ(unit.size(), 2U);
    EXPECT_EQ(unit[0].batch, 4);
    EXPECT_EQ(unit[0].attempt.outcome, AttemptOutcome::Failed);
    EXPECT_EQ(unit[1].batch, 5);
    EXPECT_EQ(unit[1].attempt.unit.slot, "1-2");
    EXPECT_EQ(attemptsOfIdentity(line, "dev-3").size(), 1U);
    EXPECT_EQ(attemptsOfIdentity(line, "dev-2").size(), 2U);
    EXPECT_TRUE(attemptsOfUnit(line, "X5Q1-004").empty());
    EXPECT_TRUE(attemptsOfIdentity(line, "dev-9").empty());
}

TEST(LineReport, RecordTimesAreReadToTheMillisecond) {
    EXPECT_EQ(recordMilliseconds("1970-01-01T00:00:00.000Z"), 0);
    EXPECT_EQ(recordMilliseconds("1970-01-02T00:00:01.250Z"), 86'401'250);
    EXPECT_EQ(*recordMilliseconds("2026-12-16T07:03:11.123Z") -
                  *recordMilliseconds("2026-12-15T07:03:11.122Z"),
              86'400'001);
    for (const char* bad :
         {"", "2026-12-16T07:03:11Z", "2026-13-16T07:03:11.123Z", "2026-02-30T07:03:11.123Z",
          "2026-12-16 07:03:11.123Z", "2026-12-16T24:03:11.123Z", "2026-12-16T07:03:1x.123Z"}) {
        EXPECT_FALSE(recordMilliseconds(bad).has_value()) << bad;
    }
}
