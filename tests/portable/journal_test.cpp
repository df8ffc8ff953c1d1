/*
 * Exercises the journal's text format without touching a disk: journals are built as strings,
 * mostly through JournalWriter, and handed to readJournal, whose contents or reported problem are
 * then compared with what went in. In the newest format a record's check continues from the record
 * before it, so the writer must be told of each appended record before the next one is made.
 * Records does that bookkeeping and also numbers the claims, and sample() uses it to make the
 * nine-record journal that several tests cut, damage or extend. Damage before the last record must
 * be reported with its line, while a broken last record is only a torn tail. The last test covers
 * the fingerprints and the time stamps.
 */
#include "line/fingerprint.h"
#include "line/journal_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Three rows with 4 as the last one: the header holds row 1, so the rows of the list are 2, 3 and
// 4. Attempts in these tests must stay in that range unless they are meant to be refused as
// foreign.
const BatchIdentity batch{"printer-alibaba", 3, "0123456789abcdef", "fedcba9876543210", 4};

// Pads to two digits, so at(5) gives 2026-12-16T07:00:05.000Z and at(12) gives
// 2026-12-16T07:00:12.000Z. Keep the argument between 0 and 59, since nothing carries over into
// the minutes.
std::string at(int second) {
    return "2026-12-16T07:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".000Z";
}

// Leaves the claim number unset: Records fills it in, and a test that drives a JournalWriter
// itself must set it. The device is the same for every attempt made here, so attempts differ by
// row, identity, outcome and reason.
Attempt attempt(std::size_t row, std::string identity, AttemptOutcome outcome = AttemptOutcome::Pending,
                std::string reason = {}) {
    Attempt a;
    a.row = row;
    a.productKey = "a1B2c3";
    a.identity = std::move(identity);
    a.unit.device = "/dev/usb/lp0";
    a.outcome = outcome;
    a.reason = std::move(reason);
    return a;
}

// Records as a batch appends them, each continuing the check of the one before.
class Records {
public:
    // Starts a new journal, with no earlier check to continue from. Format 1 writes records
    // without checks, which lets a test join its texts freely.
    explicit Records(int format = newestJournalFormat) : writer(format) {}

    // Must come first in a journal that is meant to be read, since the reader takes a first line
    // of another kind for something that is not a journal.
    Records& batchRecord(const BatchIdentity& identity = batch) { return add(writer.batch(at(0), identity)); }
    // Gives no program version, so journals built here read back with an empty one; a test about
    // versions has to call the writer itself.
    Records& session(std::uint64_t pid = 4242) { return add(writer.session({at(1), pid, "line-pc-3"})); }
    // An attempt begins as the next claim; its outcome names the claim under way for its row.
    Records& writing(Attempt a, int second = 2) {
        // Claims count up from 1 over the whole journal, not per row. In sample() row 2 gets claim
        // 1, row 3 gets claim 2 and, on its retry, claim 3, and row 4 gets claim 4. The map keeps
        // only the newest claim of a row, so the retry's outcome settles the retry.
        a.claim = ++claims;
        open[a.row] = a.claim;
        return add(writer.writing(at(second), a));
    }
    Records& outcome(Attempt a, int second = 3) {
        // A row that was never begun still gets a claim number: the latest one given, or 1 when
        // there is none. That lets a test write a well-formed outcome that belongs to no attempt,
        // or to another row's attempt. Entries stay in the map after an outcome, so a second
        // outcome for the same row would name the same claim again.
        const auto found = open.find(a.row);
        a.claim = found != open.end() ? found->second : std::max<std::uint64_t>(claims, 1);
        return add(writer.outcome(at(second), a));
    }

    // Joins the first count records. The default is larger than any journal, and the minimum with
    // the number of lines turns it into all of them.
    std::string text(std::size_t count = SIZE_MAX) const {
        std::string joined;
        for (std::size_t i = 0; i < std::min(count, lines.size()); ++i) {
            joined += lines[i];
        }
        return joined;
    }

    // Open to the tests, which need single records to replace, swap or measure. Changing a line
    // here does not renew its check or those after it.
    std::vector<std::string> lines;

private:
    Records& add(std::string record) {
        // The writer has to see the record before the next one is made, because the next check
        // continues from it. It also has to come before the move below, which leaves the string
        // without a usable value.
        writer.appended(record);
        lines.push_back(std::move(record));
        return *this;
    }

    JournalWriter writer;
    std::uint64_t claims = 0;
    std::map<std::size_t, std::uint64_t> open;
};

// A batch of three rows: the first written, the second failed and then written, the third under way.
Records sample(int format = newestJournalFormat) {
    // Nine records in all: the batch, one session, and seven for four attempts. The order matters
    // to the tests that pick records by index: 2 and 3 are the writing and outcome of row 2, and 8
    // is the attempt on row 4 that has no outcome.
    Records records(format);
    records.batchRecord()
        .session()
        .writing(attempt(2, "dev-01"))
        .outcome(attempt(2, "dev-01", AttemptOutcome::Written))
        .writing(attempt(3, "dev-02"), 5)
        .outcome(attempt(3, "dev-02", AttemptOutcome::Failed, "write-failed"), 6)
        .writing(attempt(3, "dev-02"), 9)
        .outcome(attempt(3, "dev-02", AttemptOutcome::Written), 10)
        .writing(attempt(4, "dev-03"), 12);
    return records;
}

TEST(Journal, RecordsReadBackAsTheyWereWritten) {
    // Both formats must give the same contents, apart from the last row.
    for (const int format : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        const JournalReading reading = readJournal(sample(format).text());
        ASSERT_FALSE(reading.problem) << reading.problem->line;
        const JournalContents& contents = reading.contents;
        EXPECT_EQ(contents.format, format);
        ASSERT_TRUE(contents.batch);
        BatchIdentity expected = batch;
        expected.lastRow = format == 1 ? 0 : batch.lastRow; // format 1 does not record it
        EXPECT_EQ(*contents.batch, expected);
        ASSERT_EQ(contents.sessions.size(), 1U);
        EXPECT_EQ(contents.sessions[0].pid, 4242U);
        EXPECT_EQ(contents.sessions[0].host, "line-pc-3");
        // Three rows but four attempts: the retry of row 3 is an attempt of its own and does not
        // replace the failed one.
        ASSERT_EQ(contents.attempts.size(), 4U);
        EXPECT_EQ(contents.attempts[0].outcome, AttemptOutcome::Written);
        EXPECT_EQ(contents.attempts[0].started, at(2));
        EXPECT_EQ(contents.attempts[0].ended, at(3));
        EXPECT_EQ(contents.attempts[1].outcome, AttemptOutcome::Failed);
        EXPECT_EQ(contents.attempts[1].reason, "write-failed");
        EXPECT_EQ(contents.attempts[2].outcome, AttemptOutcome::Written);
        EXPECT_TRUE(contents.written(2));
        // One failed attempt does not count against a row once a later one is written, so row 3 is
        // written and the count is 2, not 3.
        EXPECT_TRUE(contents.written(3));
        EXPECT_FALSE(contents.written(4));
        EXPECT_EQ(contents.writtenCount(), 2U);
        ASSERT_NE(contents.pendingAttempt(), nullptr);
        EXPECT_EQ(contents.pendingAttempt()->row, 4U);
        EXPECT_EQ(contents.pendingAttempt()->identity, "dev-03");
        EXPECT_FALSE(contents.tornTail);
    }
}

// What an earlier version wrote (format 1, without checks) is read as it was, and a batch goes on in it in
// the same format.
TEST(Journal, AJournalOfTheFirstFormatIsReadAndContinuedInItsOwnFormat) {
    // Spelled out by hand rather than made with JournalWriter(1), so that a change to the writer
    // cannot quietly change what the reader is tested against.
    const std::string earlier =
        "batch\t2026-12-16T07:03:11.123Z\tpage=printer-alibaba\trows=3\t"
        "list=0123456789abcdef\tsettings=fedcba9876543210\n"
        "session\t2026-12-16T07:03:11.130Z\tpid=13160\thost=line-pc-3\n"
        "writing\t2026-12-16T07:03:15.402Z\trow=2\tproductKey=a1B2c3\tidentity=dev-01\t"
        "device=/dev/usb/lp0\n"
        "failed\t2026-12-16T07:03:15.403Z\trow=2\tproductKey=a1B2c3\tidentity=dev-01\t"
        "device=/dev/usb/lp0\treason=no-device\n";
    const JournalReading reading = readJournal(earlier);
    ASSERT_FALSE(reading.problem);
    EXPECT_EQ(reading.contents.format, 1);
    ASSERT_EQ(reading.contents.attempts.size(), 1U);
    EXPECT_EQ(reading.contents.attempts[0].reason, "no-device");

    // Going on in an existing journal takes both values from the reading: the format, so that the
    // file does not mix two, and the last check, from which a format with checks would continue.
    JournalWriter writer(reading.contents.format, reading.contents.lastCheck);
    // The retry is stamped 07:00:20, earlier than the 07:03:15 already in the journal. The reading
    // below therefore also depends on the reader not requiring times to rise from record to
    // record.
    const std::string more = writer.writing(at(20), attempt(2, "dev-01"));
    EXPECT_EQ(more.find("check="), std::string::npos) << more;
    const JournalReading continued = readJournal(earlier + more);
    ASSERT_FALSE(continued.problem);
    EXPECT_EQ(continued.contents.attempts.size(), 2U);
}

// Each run's session record names the version of the program that made the run's records, and each attempt
// is known by its run's version. A session record without it (an earlier version's) reads as before, and a
// journal of the first format goes on without it, as the versions that read that format expect.
TEST(Journal, ASessionNamesTheProgramVersionThatWroteItsRecords) {
    // Drives the writer directly because Records has no way to give a session its version.
    JournalWriter writer;
    std::string text;
    // Stands in for Records::add: each record is reported to the writer before the next call makes
    // one. The calls below each build their record as an argument, so they must stay separate
    // statements in this order.
    const auto append = [&](const std::string& record) {
        writer.appended(record);
        text += record;
    };
    // Takes the claim number by hand, since nothing counts claims here. An outcome must repeat the
    // number of the writing record it settles.
    const auto attemptOf = [](std::uint64_t claim, std::size_t row, std::string identity,
                              AttemptOutcome outcome) {
        Attempt made = attempt(row, std::move(identity), outcome);
        made.claim = claim;
        return made;
    };
    // Claim 2 is begun in the second session, which names no version, and is settled as
    // interrupted in the third, which does. This separates the version an attempt began under from
    // the one that closed it. The third version holds a tab and a percent sign, so it reads back
    // right only if it is escaped.
    append(writer.batch(at(0), batch));
    append(writer.session({at(1), 11, "line-pc-3", "15.2"}));
    append(writer.writing(at(2), attemptOf(1, 2, "dev-01", AttemptOutcome::Pending)));
    append(writer.outcome(at(3), attemptOf(1, 2, "dev-01", AttemptOutcome::Written)));
    append(writer.session({at(4), 12, "line-pc-3"}));
    append(writer.writing(at(5), attemptOf(2, 3, "dev-02", AttemptOutcome::Pending)));
    append(writer.session({at(6), 13, "line-pc-4", "16.0 (test)\t%"}));
    append(writer.outcome(at(7), attemptOf(2, 3, "dev-02", AttemptOutcome::Interrupted)));
    append(writer.writing(at(8), attemptOf(3, 3, "dev-02", AttemptOutcome::Pending)));
    // The tabs on both sides pin a whole field, so a longer value that merely starts with 15.2
    // would not match.
    EXPECT_NE(text.find("\tversion=15.2\t"), std::string::npos) << text;

    const JournalReading reading = readJournal(text);
    ASSERT_FALSE(reading.problem) << reading.problem->line;
    const JournalContents& contents = reading.contents;
    ASSERT_EQ(contents.sessions.size(), 3U);
    EXPECT_EQ(contents.sessions[0].version, "15.2");
    EXPECT_EQ(contents.sessions[1].version, "");
    EXPECT_EQ(contents.sessions[2].version, "16.0 (test)\t%");
    EXPECT_EQ(contents.sessions[2].host, "line-pc-4");
    ASSERT_EQ(contents.attempts.size(), 3U);
    EXPECT_EQ(contents.attempts[0].version, "15.2");
    // The attempt keeps the version of the session it began in, although its outcome was recorded
    // by the session of version 16.0.
    EXPECT_EQ(contents.attempts[1].version, "") << "begun in a session that did not say";
    EXPECT_EQ(contents.attempts[2].version, "16.0 (test)\t%");
    EXPECT_EQ(contents.attempts[2].station, "line-pc-4");

    // A version is given but must not be written. Since this format has no checks, a record from a
    // separate writer can simply be added to the sample's text on the line below.
    const std::string firstFormat = JournalWriter(1).session({at(1), 11, "line-pc-3", "16.0"});
    EXPECT_EQ(firstFormat.find("version"), std::string::npos) << firstFormat;
    EXPECT_EQ(readJournal(sample(1).text() + firstFormat).contents.sessions.back().version, "");
}

TEST(Journal, ValuesWithTabsLineBreaksAndPercentSignsStayOnTheirLine) {
    // Holds a tab and a line break, which would split a field or a record if written raw, and the
    // literal characters %41, which must come back as they are and not as the letter A. That works
    // only if the percent sign is itself escaped. The bytes at the end are not ASCII and must
    // survive as well.
    Attempt odd = attempt(2, "dev\t01\n%41 \xE6\x89\x93");
    odd.unit.device = "/dev/usb/lp 0";
    const std::string text = Records().batchRecord().writing(odd).text();
    // Two records, two line ends: the one inside the identity must not show up in the text.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    const JournalReading reading = readJournal(text);
    ASSERT_FALSE(reading.problem);
    ASSERT_EQ(reading.contents.attempts.size(), 1U);
    EXPECT_EQ(reading.contents.attempts[0].identity, odd.identity);
    EXPECT_EQ(reading.contents.attempts[0].unit.device, odd.unit.device);
}

// A power cut may end the file anywhere inside the record being appended: what is read is every whole record
// before it, and the rest is marked as torn.
TEST(Journal, AJournalCutAnywhereReadsUpToItsLastWholeRecord) {
    for (const int format : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        const std::vector<std::string> records = sample(format).lines;
        const std::string full = sample(format).text();
        std::size_t wholeRecords = 0;
        std::size_t boundary = 0;
        // Every length is tried, from the empty text to the full one. At zero the reader must
        // report neither a problem nor a torn tail, and a cut inside the batch record must count
        // as torn rather than as not a journal.
        for (std::size_t cut = 0; cut <= full.size(); ++cut) {
            // Moves the boundary when the cut reaches the end of the next record. If the first
            // record had 100 bytes, cuts 0 to 99 would keep the boundary at 0 and cut 100 would
            // move it to 100. The first condition keeps the index inside the vector after the last
            // record.
            if (wholeRecords < records.size() && cut == boundary + records[wholeRecords].size()) {
                boundary = cut;
                ++wholeRecords;
            }
            SCOPED_TRACE(::testing::Message() << "cut after " << cut << " bytes");
            const JournalReading reading = readJournal(std::string_view(full).substr(0, cut));
            ASSERT_FALSE(reading.problem) << static_cast<int>(reading.problem->kind);
            EXPECT_EQ(reading.contents.wholeLength, boundary);
            EXPECT_EQ(reading.contents.tornTail, cut != boundary);
            // The torn part must add no attempt: the cut text has to yield as many as the text
            // that ends at the boundary.
            EXPECT_EQ(readJournal(full.substr(0, boundary)).contents.attempts.size(),
                      reading.contents.attempts.size());
        }
        // Blocks the file system gave the file but the data never reached: zeros at the end.
        const JournalReading zeros = readJournal(full + std::string(512, '\0'));
        EXPECT_FALSE(zeros.problem);
        EXPECT_TRUE(zeros.contents.tornTail);
        // The zeros lie outside the whole length, so a journal cut back to that length keeps all
        // its records.
        EXPECT_EQ(zeros.contents.wholeLength, full.size());
    }
    // The last record whole to its line end, but its bytes not all on the disk: it fails its check.
    std::string damagedLast = sample().text();
    // Changes one byte inside the last record and leaves its line end in place, so only the check
    // can tell. That is why this uses the newest format alone.
    damagedLast[damagedLast.size() - 20] = '\0';
    const JournalReading reading = readJournal(damagedLast);
    EXPECT_FALSE(reading.problem);
    EXPECT_TRUE(reading.contents.tornTail);
}

// Anything wrong before the last record is damage, found at its line: a record changed, left out, added or
// moved, an identity that is not its row's, a row the list cannot have.
TEST(Journal, DamageBeforeTheLastRecordIsFoundWhereItIs) {
    const std::vector<std::string> lines = sample().lines;
    const auto with = [&](std::size_t index, const std::string& replacement) {
        std::vector<std::string> changed = lines;
        changed[index] = replacement;
        std::string text;
        for (const std::string& line : changed) {
            text += line;
        }
        return text;
    };
    // Alters a record but keeps its old check, as damage on a disk would. The text to replace must
    // occur in the line, or the string's replace throws. Lengths come from the strings, so a
    // replacement may hold a zero byte.
    const auto replaced = [&](std::size_t index, const std::string& from, const std::string& to) {
        std::string line = lines[index];
        line.replace(line.find(from), from.size(), to);
        return with(index, line);
    };
    std::vector<std::string> swapped = lines;
    std::swap(swapped[2], swapped[4]);
    std::string swappedText;
    for (const std::string& line : swapped) {
        swappedText += line;
    }
    struct Case {
        const char* name;
        std::string text;
        JournalProblemKind kind;
        std::size_t line;
    };
    const std::vector<Case> cases{
        {"a letter changed in a record inside", replaced(3, "dev-01", "dev-07"),
         JournalProblemKind::DamagedRecord, 4},
        {"a zero byte inside a record", replaced(2, "lp0", "lp\0"s), JournalProblemKind::DamagedRecord, 3},
        {"a record left out", with(3, ""), JournalProblemKind::DamagedRecord, 4},
        {"two records swapped", swappedText, JournalProblemKind::DamagedRecord, 3},
        {"not a journal", "ProductKey,DeviceName,DeviceSecret\na,b,c\n", JournalProblemKind::NotAJournal, 1},
        {"one line of something else", "ProductKey,DeviceName", JournalProblemKind::NotAJournal, 1},
        {"a journal of a later version",
         "batch\t" + at(0) + "\tformat=3\tpage=p\trows=1\tlast=2\tlist=l\tsettings=s\tcheck=00000000\n",
         JournalProblemKind::NewerFormat, 1},
        {"an outcome without its attempt",
         Records().batchRecord().outcome(attempt(2, "d", AttemptOutcome::Written)).text() + lines[1],
         JournalProblemKind::OutcomeWithout, 2},
        {"an outcome for another row",
         Records()
                 .batchRecord()
                 .session()
                 .writing(attempt(2, "dev-01"))
                 .outcome(attempt(3, "dev-02"))
                 .text() +
             lines[1],
         JournalProblemKind::OutcomeWithout, 4},
        {"an outcome for another identity",
         Records()
                 .batchRecord()
                 .writing(attempt(2, "dev-01"))
                 .outcome(attempt(2, "dev-07", AttemptOutcome::Written))
                 .text() +
             lines[1],
         JournalProblemKind::ForeignRecord, 3},
        {"a row written twice",
         Records()
                 .batchRecord()
                 .writing(attempt(2, "dev-01"))
                 .outcome(attempt(2, "dev-01", AttemptOutcome::Written))
                 .writing(attempt(2, "dev-01"))
                 .outcome(attempt(2, "dev-01", AttemptOutcome::Written))
                 .text() +
             lines[1],
         JournalProblemKind::WrittenTwice, 5},
        {"a row beyond the list's last",
         Records().batchRecord().writing(attempt(999, "dev-99")).text() + lines[1],
         JournalProblemKind::ForeignRecord, 2},
        {"the header's row", Records().batchRecord().writing(attempt(1, "DeviceName")).text() + lines[1],
         JournalProblemKind::ForeignRecord, 2},
        {"one row with two identities",
         Records()
                 .batchRecord()
                 .writing(attempt(2, "dev-01"))
                 .outcome(attempt(2, "dev-01", AttemptOutcome::Failed))
                 .writing(attempt(2, "dev-02"))
                 .text() +
             lines[1],
         JournalProblemKind::ForeignRecord, 4},
        {"one identity on two rows",
         Records()
                 .batchRecord()
                 .writing(attempt(2, "dev-01"))
                 .outcome(attempt(2, "dev-01", AttemptOutcome::Failed))
                 .writing(attempt(3, "dev-01"))
                 .text() +
             lines[1],
         JournalProblemKind::ForeignRecord, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalReading reading = readJournal(c.text);
        // Must hold before the problem is looked into below. A failure here ends the whole test,
        // so later cases do not run; the trace names the case that stopped it.
        ASSERT_TRUE(reading.problem);
        EXPECT_EQ(reading.problem->kind, c.kind);
        EXPECT_EQ(reading.problem->line, c.line);
    }
}

TEST(Journal, GarbledTimesAreDamage) {
    for (const std::string time :
         {"t", "2026-12-16 07:00:01.000Z", "2026-12-16T07:00:01Z", "2026-1x-16T07:00:01.000Z"}) {
        SCOPED_TRACE(time);
        JournalWriter writer;
        const std::string first = writer.batch(at(0), batch);
        writer.appended(first);
        const std::string text = first + writer.session({time, 1, "h"}) + writer.session({at(1), 1, "h"});
        const JournalReading reading = readJournal(text);
        ASSERT_TRUE(reading.problem);
        EXPECT_EQ(reading.problem->line, 2U);
    }
}

// With the batch's list, every attempt must be of one of its rows, with that row's identity.
TEST(Journal, WithItsListEveryAttemptNamesARowOfTheListAndThatRowsIdentity) {
    // Rows need not follow one another: row 4 is missing here, as when a list has a line that
    // holds no identity.
    const std::vector<ListedIdentity> list{
        {2, "a1B2c3", "dev-01"}, {3, "a1B2c3", "dev-02"}, {5, "a1B2c3", "dev-03"}};
    // The first eight records stop short of the attempt on row 4, which this list does not have.
    EXPECT_FALSE(readJournal(sample().text(8), &list).problem);
    for (const Attempt& foreign : {attempt(4, "dev-03"), attempt(5, "dev-04"), attempt(5, "dev-01")}) {
        SCOPED_TRACE(foreign.identity);
        Records records;
        // The closing session record puts the attempt before the journal's last record, where a
        // fault is a problem and not a torn tail.
        records.batchRecord().writing(foreign).session();
        const JournalReading reading = readJournal(records.text(), &list);
        ASSERT_TRUE(reading.problem);
        EXPECT_EQ(reading.problem->kind, JournalProblemKind::ForeignRecord);
        EXPECT_EQ(reading.problem->line, 2U);
    }
}

// Devices written at once each have an attempt of their own under way, for identities of their own; a
// journal of the first format has one at a time.
TEST(Journal, AttemptsOfSeveralDevicesMayBeUnderWayTogether) {
    Records together;
    // The claims are 1 and 2, and they are settled in reverse. The attempts must still be listed
    // in the order they began, so the first one below is row 2, although its outcome comes last.
    together.batchRecord()
        .writing(attempt(2, "dev-01"))
        .writing(attempt(3, "dev-02"))
        .outcome(attempt(3, "dev-02", AttemptOutcome::Written), 4)
        .outcome(attempt(2, "dev-01", AttemptOutcome::Failed, "write-failed"), 5);
    const JournalReading reading = readJournal(together.text());
    ASSERT_FALSE(reading.problem) << reading.problem->line;
    ASSERT_EQ(reading.contents.attempts.size(), 2U);
    EXPECT_EQ(reading.contents.attempts[0].outcome, AttemptOutcome::Failed);
    EXPECT_EQ(reading.contents.attempts[1].outcome, AttemptOutcome::Written);
    EXPECT_EQ(reading.contents.attempts[1].claim, 2U);
    EXPECT_EQ(reading.contents.pendingAttempt(), nullptr);

    Records sameIdentity;
    // Two attempts may be under way together only for different rows: the second begins while the
    // first has no outcome.
    sameIdentity.batchRecord().writing(attempt(2, "dev-01")).writing(attempt(2, "dev-01")).session();
    ASSERT_TRUE(readJournal(sameIdentity.text()).problem);
    EXPECT_EQ(readJournal(sameIdentity.text()).problem->kind, JournalProblemKind::OutcomeWithout);

    Records firstFormat(1);
    firstFormat.batchRecord().writing(attempt(2, "dev-01")).writing(attempt(3, "dev-02")).session();
    ASSERT_TRUE(readJournal(firstFormat.text()).problem);
    EXPECT_EQ(readJournal(firstFormat.text()).problem->line, 3U);
}

TEST(Journal, AnInterruptedAttemptIsClosedAndItsRowIsNotWritten) {
    Records records = sample();
    // Settles claim 4, which sample() leaves open for row 4.
    records.outcome(attempt(4, "dev-03", AttemptOutcome::Interrupted), 20);
    const JournalReading reading = readJournal(records.text());
    ASSERT_FALSE(reading.problem);
    EXPECT_EQ(reading.contents.pendingAttempt(), nullptr);
    EXPECT_EQ(reading.contents.attempts.back().outcome, AttemptOutcome::Interrupted);
    EXPECT_FALSE(reading.contents.written(4));
}

TEST(Journal, FingerprintsTellListsApartAndTimesAreUtcWithMilliseconds) {
    EXPECT_EQ(fingerprint({"ab", "c"}), fingerprint({"ab", "c"}));
    // Both lists join to the same letters, abc, so the fingerprint has to take in where one part
    // ends and the next begins. The next line asks the same of an empty part at the end.
    EXPECT_NE(fingerprint({"ab", "c"}), fingerprint({"a", "bc"}));
    EXPECT_NE(fingerprint({"ab", "c"}), fingerprint({"ab", "c", ""}));
    // Even with no parts the result has its full 16 characters, the same width as the list and
    // settings values in the batch above.
    EXPECT_EQ(fingerprint({}).size(), 16U);

    using namespace std::chrono;
    const system_clock::time_point time =
        sys_days{year{2026} / December / 16} + hours(7) + minutes(3) + seconds(11) + milliseconds(123);
    EXPECT_EQ(journalTime(time), "2026-12-16T07:03:11.123Z");
}

} // namespace
