#include "line/journal_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const BatchIdentity batch{"printer-alibaba", 3, "0123456789abcdef", "fedcba9876543210"};

Attempt attempt(std::size_t row, std::string identity, AttemptOutcome outcome = AttemptOutcome::Pending,
                std::string reason = {}) {
    Attempt a;
    a.row = row;
    a.productKey = "a1B2c3";
    a.identity = std::move(identity);
    a.device = "/dev/usb/lp0";
    a.outcome = outcome;
    a.reason = std::move(reason);
    return a;
}

// A batch of three rows: the first written, the second failed and then written, the third under way.
std::vector<std::string> sampleRecords() {
    return {
        batchRecord("2026-12-16T07:00:00.000Z", batch),
        sessionRecord({"2026-12-16T07:00:00.001Z", 4242, "line-pc-3"}),
        writingRecord("2026-12-16T07:00:01.000Z", attempt(2, "dev-01")),
        outcomeRecord("2026-12-16T07:00:01.030Z", attempt(2, "dev-01", AttemptOutcome::Written)),
        writingRecord("2026-12-16T07:00:05.000Z", attempt(3, "dev-02")),
        outcomeRecord("2026-12-16T07:00:05.800Z",
                      attempt(3, "dev-02", AttemptOutcome::Failed, "send-failed")),
        writingRecord("2026-12-16T07:00:09.000Z", attempt(3, "dev-02")),
        outcomeRecord("2026-12-16T07:00:09.020Z", attempt(3, "dev-02", AttemptOutcome::Written)),
        writingRecord("2026-12-16T07:00:12.000Z", attempt(4, "dev-03")),
    };
}

std::string joined(const std::vector<std::string>& records, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += records[i];
    }
    return text;
}

TEST(Journal, RecordsReadBackAsTheyWereWritten) {
    const std::vector<std::string> records = sampleRecords();
    const JournalReading reading = readJournal(joined(records, records.size()));
    ASSERT_FALSE(reading.problem);
    const JournalContents& contents = reading.contents;
    ASSERT_TRUE(contents.batch);
    EXPECT_EQ(*contents.batch, batch);
    ASSERT_EQ(contents.sessions.size(), 1U);
    EXPECT_EQ(contents.sessions[0].pid, 4242U);
    EXPECT_EQ(contents.sessions[0].host, "line-pc-3");
    ASSERT_EQ(contents.attempts.size(), 4U);
    EXPECT_EQ(contents.attempts[0].outcome, AttemptOutcome::Written);
    EXPECT_EQ(contents.attempts[0].started, "2026-12-16T07:00:01.000Z");
    EXPECT_EQ(contents.attempts[0].ended, "2026-12-16T07:00:01.030Z");
    EXPECT_EQ(contents.attempts[1].outcome, AttemptOutcome::Failed);
    EXPECT_EQ(contents.attempts[1].reason, "send-failed");
    EXPECT_EQ(contents.attempts[2].outcome, AttemptOutcome::Written);
    EXPECT_TRUE(contents.written(2));
    EXPECT_TRUE(contents.written(3));
    EXPECT_FALSE(contents.written(4));
    ASSERT_NE(contents.pendingAttempt(), nullptr);
    EXPECT_EQ(contents.pendingAttempt()->row, 4U);
    EXPECT_EQ(contents.pendingAttempt()->identity, "dev-03");
    EXPECT_FALSE(contents.tornTail);
}

TEST(Journal, ValuesWithTabsLineBreaksAndPercentSignsStayOnTheirLine) {
    Attempt odd = attempt(2, "dev\t01\n%41 \xE6\x89\x93");
    odd.device = "/dev/usb/lp 0";
    const std::string text = batchRecord("t", batch) + writingRecord("t", odd);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    const JournalReading reading = readJournal(text);
    ASSERT_FALSE(reading.problem);
    ASSERT_EQ(reading.contents.attempts.size(), 1U);
    EXPECT_EQ(reading.contents.attempts[0].identity, odd.identity);
    EXPECT_EQ(reading.contents.attempts[0].device, odd.device);
}

// A power cut may end the file anywhere inside the record being appended: what is read is every whole record
// before it, and the rest is marked as torn.
TEST(Journal, AJournalCutAnywhereReadsUpToItsLastWholeRecord) {
    const std::vector<std::string> records = sampleRecords();
    const std::string full = joined(records, records.size());
    std::size_t wholeRecords = 0;
    std::size_t boundary = 0;
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        if (wholeRecords < records.size() && cut == boundary + records[wholeRecords].size()) {
            boundary = cut;
            ++wholeRecords;
        }
        SCOPED_TRACE(::testing::Message() << "cut after " << cut << " bytes");
        const JournalReading reading = readJournal(std::string_view(full).substr(0, cut));
        ASSERT_FALSE(reading.problem) << static_cast<int>(reading.problem->kind);
        EXPECT_EQ(reading.contents.wholeLength, boundary);
        EXPECT_EQ(reading.contents.tornTail, cut != boundary);
        EXPECT_EQ(readJournal(full.substr(0, boundary)).contents.attempts.size(),
                  reading.contents.attempts.size());
    }
    // Blocks the file system gave the file but the data never reached: zeros at the end.
    const JournalReading zeros = readJournal(full + std::string(512, '\0'));
    EXPECT_FALSE(zeros.problem);
    EXPECT_TRUE(zeros.contents.tornTail);
    EXPECT_EQ(zeros.contents.wholeLength, full.size());
}

TEST(Journal, DamageBeforeTheLastRecordIsAProblemNotATornTail) {
    const std::vector<std::string> records = sampleRecords();
    struct Case {
        const char* name;
        std::string text;
        JournalProblemKind kind;
        std::size_t line;
    };
    const std::vector<Case> cases{
        {"a damaged record inside",
         joined(records, 3) + "writ\0ng\n"s + joined(records, 3).substr(records[0].size()),
         JournalProblemKind::DamagedRecord, 4},
        {"not a journal", "ProductKey,DeviceName,DeviceSecret\na,b,c\n", JournalProblemKind::NotAJournal, 1},
        {"one line of something else", "ProductKey,DeviceName", JournalProblemKind::NotAJournal, 1},
        {"an outcome without its attempt",
         records[0] + outcomeRecord("t", attempt(2, "d", AttemptOutcome::Written)),
         JournalProblemKind::OutcomeWithout, 2},
        {"an outcome for another row",
         joined(records, 3) + outcomeRecord("t", attempt(5, "d", AttemptOutcome::Failed)),
         JournalProblemKind::OutcomeWithout, 4},
        {"a row written twice",
         joined(records, 4) + writingRecord("t", attempt(2, "dev-01")) +
             outcomeRecord("t", attempt(2, "dev-01", AttemptOutcome::Written)),
         JournalProblemKind::WrittenTwice, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalReading reading = readJournal(c.text);
        ASSERT_TRUE(reading.problem);
        EXPECT_EQ(reading.problem->kind, c.kind);
        EXPECT_EQ(reading.problem->line, c.line);
    }
}

TEST(Journal, AnInterruptedAttemptIsClosedAndItsRowIsNotWritten) {
    const std::vector<std::string> records = sampleRecords();
    const std::string text = joined(records, records.size()) +
                             outcomeRecord("t", attempt(4, "dev-03", AttemptOutcome::Interrupted));
    const JournalReading reading = readJournal(text);
    ASSERT_FALSE(reading.problem);
    EXPECT_EQ(reading.contents.pendingAttempt(), nullptr);
    EXPECT_EQ(reading.contents.attempts.back().outcome, AttemptOutcome::Interrupted);
    EXPECT_FALSE(reading.contents.written(4));
}

TEST(Journal, FingerprintsTellListsApartAndTimesAreUtcWithMilliseconds) {
    EXPECT_EQ(fingerprint({"ab", "c"}), fingerprint({"ab", "c"}));
    EXPECT_NE(fingerprint({"ab", "c"}), fingerprint({"a", "bc"}));
    EXPECT_NE(fingerprint({"ab", "c"}), fingerprint({"ab", "c", ""}));
    EXPECT_EQ(fingerprint({}).size(), 16U);

    const std::string now = journalTimeNow();
    ASSERT_EQ(now.size(), 24U) << now;
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], '.');
    EXPECT_EQ(now.back(), 'Z');
}

} // namespace
