// The journal as a claim store, on a station in memory: made for its batch and refused for another, claims in
// the list's order, settlements only of the claim still open, and what it says back in a report.

#include "line/journal_store.h"
#include "tests/portable/memory_station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::u16string path = u"/line/batch.journal";

BatchDescription batchOf(std::size_t rows, std::string list = "0123456789abcdef") {
    BatchDescription batch{{"printer-alibaba", rows, std::move(list), "fedcba9876543210", rows + 1}, {}};
    for (std::size_t row = 2; row <= rows + 1; ++row) {
        batch.identities.push_back({row, "a1B2c3", "dev-0" + std::to_string(row - 1)});
    }
    return batch;
}

class JournalStoreTest : public testing::Test {
protected:
    JournalStoreOpening open(const BatchDescription& batch) { return openJournalStore(station, path, batch); }

    JournalContents contents() const {
        const JournalReading reading = readJournal(station.fileText(path));
        EXPECT_FALSE(reading.problem);
        return reading.contents;
    }

    MemoryStation station;
};

TEST_F(JournalStoreTest, ClaimsFollowTheListAndWhatIsWrittenIsNeverClaimedAgain) {
    const BatchDescription batch = batchOf(3);
    {
        JournalStoreOpening opening = open(batch);
        ASSERT_TRUE(opening.store);
        ClaimStore& store = *opening.store;
        EXPECT_EQ(store.nextFree(), batch.identities[0]);
        const Claim first = *store.claim(unitAt("/dev/usb/lp0")).claim;
        EXPECT_EQ(first.identity, batch.identities[0]);
        EXPECT_FALSE(store.settle(first, ClaimOutcome::Failed, "write-failed"));
        EXPECT_EQ(store.progress().written, 0U);
        // A claim settled once is no longer this batch's to settle.
        ASSERT_TRUE(store.settle(first, ClaimOutcome::Written, {}));
        EXPECT_EQ(store.settle(first, ClaimOutcome::Written, {})->problem, StoreProblem::NotOurs);

        const Claim again = *store.claim(unitAt("/dev/usb/lp1")).claim;
        EXPECT_EQ(again.identity, batch.identities[0]) << "a failed identity goes to the next unit";
        EXPECT_FALSE(store.settle(again, ClaimOutcome::Written, {}));
        EXPECT_EQ(store.nextFree(), batch.identities[1]);
        EXPECT_EQ(store.lastWritten()->unit.device, "/dev/usb/lp1");
        EXPECT_EQ(store.progress().written, 1U);
        EXPECT_EQ(store.progress().total, 3U);
    }
    // The next run goes on where this one stood, in a session of its own.
    JournalStoreOpening opening = open(batch);
    ASSERT_TRUE(opening.store);
    EXPECT_EQ(opening.store->nextFree(), batch.identities[1]);
    EXPECT_TRUE(opening.store->interrupted().empty());
    const JournalContents journal = contents();
    EXPECT_EQ(journal.sessions.size(), 2U);
    EXPECT_EQ(journal.attempts.size(), 2U);
    EXPECT_EQ(journal.batch->lastRow, 4U);
}

// Each run's session record names the version of the program that opened the journal, as its front end gave
// it; the report tells each attempt's version.
TEST_F(JournalStoreTest, EachRunsSessionRecordNamesTheProgramVersionGiven) {
    BatchDescription batch = batchOf(2);
    batch.programVersion = "15.2";
    {
        JournalStoreOpening opening = open(batch);
        ASSERT_TRUE(opening.store);
        const Claim first = *opening.store->claim(unitAt("/dev/usb/lp0")).claim;
        EXPECT_FALSE(opening.store->settle(first, ClaimOutcome::Written, {}));
    }
    batch.programVersion = "16.0";
    JournalStoreOpening opening = open(batch);
    ASSERT_TRUE(opening.store) << "another version goes on in the same batch";
    const Claim second = *opening.store->claim(unitAt("/dev/usb/lp0")).claim;
    EXPECT_FALSE(opening.store->settle(second, ClaimOutcome::Written, {}));

    const JournalContents journal = contents();
    ASSERT_EQ(journal.sessions.size(), 2U);
    EXPECT_EQ(journal.sessions[0].version, "15.2");
    EXPECT_EQ(journal.sessions[1].version, "16.0");
    const JournalReport report = readJournalReport(station, path);
    ASSERT_TRUE(report.summary);
    ASSERT_EQ(report.summary->attempts.size(), 2U);
    EXPECT_EQ(report.summary->attempts[0].version, "15.2");
    EXPECT_EQ(report.summary->attempts[1].version, "16.0");
}

// Units written at once get identities of their own, and settle in any order.
TEST_F(JournalStoreTest, ClaimsOfSeveralUnitsAtOnceHoldIdentitiesOfTheirOwn) {
    const BatchDescription batch = batchOf(3);
    {
        JournalStoreOpening opening = open(batch);
        ClaimStore& store = *opening.store;
        const Claim first = *store.claim(unitAt("/dev/usb/lp0")).claim;
        const Claim second = *store.claim(unitAt("/dev/usb/lp1")).claim;
        EXPECT_EQ(first.identity, batch.identities[0]);
        EXPECT_EQ(second.identity, batch.identities[1]);
        EXPECT_EQ(store.nextFree(), batch.identities[2]);
        EXPECT_FALSE(store.settle(second, ClaimOutcome::Written, {}));
        EXPECT_EQ(store.nextFree(), batch.identities[2]);
        EXPECT_FALSE(store.settle(first, ClaimOutcome::Failed, "write-failed"));
        EXPECT_EQ(store.nextFree(), batch.identities[0]) << "a failed identity is free again";
        store.claim(unitAt("/dev/usb/lp2")); // under way when the tool stops
        store.claim(unitAt("/dev/usb/lp3"));
    }
    JournalStoreOpening opening = open(batch);
    ASSERT_TRUE(opening.store);
    EXPECT_EQ(opening.store->interrupted().size(), 2U);
    EXPECT_EQ(opening.store->progress().written, 1U);
    EXPECT_EQ(opening.store->nextFree(), batch.identities[0]);
}

// One unit holds one claim at a time: a second device naming it while its claim is open is told which
// identity that unit is being given, which is no failure of the store, and gets nothing until it is settled.
TEST_F(JournalStoreTest, AUnitWithAClaimOpenIsToldItIsBeingGivenItsIdentityAndGetsNoOther) {
    const BatchDescription batch = batchOf(2);
    JournalStoreOpening opening = open(batch);
    ClaimStore& store = *opening.store;
    const Claim first = *store.claim(unitWithSerial("/dev/usb/lp0", "SN-1", "1-1.1")).claim;
    const ClaimResult twin = store.claim(unitWithSerial("/dev/usb/lp1", "SN-1", "1-1.2"));
    EXPECT_FALSE(twin.failure);
    EXPECT_FALSE(twin.claim);
    ASSERT_TRUE(twin.carried);
    EXPECT_TRUE(twin.carried->underWay);
    EXPECT_EQ(twin.carried->identity, first.identity);
    EXPECT_EQ(twin.carried->written, first.started);
    EXPECT_EQ(contents().attempts.size(), 1U) << "nothing recorded for the second device";

    EXPECT_FALSE(store.settle(first, ClaimOutcome::Failed, "write-failed"));
    const ClaimResult after = store.claim(unitWithSerial("/dev/usb/lp1", "SN-1", "1-1.2"));
    ASSERT_TRUE(after.claim);
    EXPECT_EQ(after.claim->identity, batch.identities[0]);
}

TEST_F(JournalStoreTest, AnAttemptWithoutOutcomeIsSettledAsInterruptedWhenTheBatchGoesOn) {
    const BatchDescription batch = batchOf(2);
    {
        JournalStoreOpening opening = open(batch);
        ASSERT_TRUE(opening.store->claim(unitAt("/dev/usb/lp0")).claim);
    }
    JournalStoreOpening opening = open(batch);
    ASSERT_TRUE(opening.store);
    ASSERT_EQ(opening.store->interrupted().size(), 1U);
    EXPECT_EQ(opening.store->interrupted()[0].identity, batch.identities[0]);
    EXPECT_EQ(opening.store->nextFree(), batch.identities[0]);
    EXPECT_EQ(contents().attempts[0].outcome, AttemptOutcome::Interrupted);
}

TEST_F(JournalStoreTest, AJournalOfAnotherBatchOrOfNoBatchIsRefusedAndLeftAsItIs) {
    ASSERT_TRUE(open(batchOf(2)).store);
    const std::string before = station.fileText(path);
    struct Case {
        const char* name;
        BatchDescription batch;
        JournalRefusal refusal;
    };
    BatchDescription otherPage = batchOf(2);
    otherPage.identity.page = "box-alibaba";
    BatchDescription otherSettings = batchOf(2);
    otherSettings.identity.settingsFingerprint = "0000000000000000";
    const std::vector<Case> cases{
        {"another page", otherPage, JournalRefusal::OtherPage},
        {"another list", batchOf(2, "1111111111111111"), JournalRefusal::OtherList},
        {"another number of rows", batchOf(3), JournalRefusal::OtherList},
        {"other shared values", otherSettings, JournalRefusal::OtherSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalStoreOpening opening = open(c.batch);
        EXPECT_FALSE(opening.store);
        EXPECT_EQ(opening.refusal, c.refusal);
        EXPECT_EQ(station.fileText(path), before);
    }

    station.files[path]->bytes = "ProductKey,DeviceName\na,b\n";
    EXPECT_EQ(open(batchOf(2)).refusal, JournalRefusal::NotAJournal);
    EXPECT_EQ(station.fileText(path), "ProductKey,DeviceName\na,b\n");
}

TEST_F(JournalStoreTest, AJournalThatDoesNotMatchItsListIsRefusedAtTheLine) {
    const BatchDescription batch = batchOf(2);
    {
        JournalStoreOpening opening = open(batch);
        const Claim claim = *opening.store->claim(unitAt("/dev/usb/lp0")).claim;
        opening.store->settle(claim, ClaimOutcome::Written, {});
    }
    // The same list's fingerprint, but its second row holds another identity now than the journal says.
    BatchDescription edited = batch;
    edited.identities[0].identity = "dev-07";
    const JournalStoreOpening opening = open(edited);
    EXPECT_EQ(opening.refusal, JournalRefusal::Foreign);
    EXPECT_EQ(opening.line, 3U);
}

TEST_F(JournalStoreTest, AHeldJournalNamesItsHolder) {
    JournalStoreOpening first = open(batchOf(2));
    ASSERT_TRUE(first.store);
    station.files[path]->holder = 4242;
    const JournalStoreOpening second = open(batchOf(2));
    EXPECT_EQ(second.refusal, JournalRefusal::Held);
    EXPECT_EQ(second.holder.pid, 4242U);
    ASSERT_TRUE(second.holder.session);
    EXPECT_EQ(second.holder.session->host, "line-pc-3");
}

TEST_F(JournalStoreTest, ARecordCutOffByAPowerCutIsDroppedAndTheBatchGoesOn) {
    const BatchDescription batch = batchOf(2);
    ASSERT_TRUE(open(batch).store);
    const std::size_t whole = station.fileText(path).size();
    station.files[path]->bytes += "writing\t2026-12-16T07:0";
    const JournalStoreOpening opening = open(batch);
    ASSERT_TRUE(opening.store);
    EXPECT_TRUE(opening.tornTailDropped);
    const std::string text = station.fileText(path);
    EXPECT_EQ(text.find("writing"), std::string::npos);
    EXPECT_GT(text.size(), whole);
}

// A first start that cannot write its batch record (a full disk) leaves no empty journal behind; a journal
// that was there stays.
TEST_F(JournalStoreTest, AFirstStartThatCannotWriteLeavesNoJournal) {
    station.diskFull = "No space left on device";
    const JournalStoreOpening made = open(batchOf(2));
    EXPECT_EQ(made.refusal, JournalRefusal::CannotWrite);
    EXPECT_EQ(made.reason, "No space left on device");
    EXPECT_FALSE(station.files.contains(path));

    station.files[path] = std::make_shared<MemoryStation::File>();
    station.files[path]->appendsBeforeFailure = 0;
    EXPECT_EQ(open(batchOf(2)).refusal, JournalRefusal::CannotWrite);
    EXPECT_TRUE(station.files.contains(path)) << "a file the batch did not make was removed";
}

TEST_F(JournalStoreTest, TheReportCountsDistinctRowsAndSaysWhatIsNotAJournal) {
    const BatchDescription batch = batchOf(3);
    {
        JournalStoreOpening opening = open(batch);
        ClaimStore& store = *opening.store;
        const Claim failed = *store.claim(unitAt("/dev/usb/lp0")).claim;
        store.settle(failed, ClaimOutcome::Failed, "write-failed");
        const Claim written = *store.claim(unitAt("/dev/usb/lp0")).claim;
        store.settle(written, ClaimOutcome::Written, {});
        store.claim(unitAt("/dev/usb/lp1"));
    }
    const JournalReport report = readJournalReport(station, path);
    ASSERT_TRUE(report.summary);
    EXPECT_EQ(report.summary->written, 1U);
    EXPECT_EQ(report.summary->failedAttempts, 1U);
    EXPECT_EQ(report.summary->remaining, 2U);
    EXPECT_EQ(report.summary->attempts.size(), 3U);
    EXPECT_EQ(report.summary->attempts.back().outcome, AttemptOutcome::Pending);

    station.files[path]->symbolicLink = true;
    EXPECT_EQ(readJournalReport(station, path).refusal, JournalRefusal::SymbolicLink);
    EXPECT_EQ(open(batch).refusal, JournalRefusal::SymbolicLink);
    EXPECT_EQ(readJournalReport(station, u"/line/none").refusal, JournalRefusal::CannotOpen);
}

// A unit whose identity is written is never given another, in this run or a later one: the store says which
// identity it carries and since when. Only vendor, product and serial together make a unit.
TEST_F(JournalStoreTest, AUnitThatCarriesAnIdentityIsGivenNoOther) {
    const BatchDescription batch = batchOf(3);
    const LineUnit unit = unitWithSerial("/dev/usb/lp0", "X5Q1-0001");
    std::string writtenAt;
    {
        JournalStoreOpening opening = open(batch);
        ClaimStore& store = *opening.store;
        const Claim first = *store.claim(unit).claim;
        ASSERT_FALSE(store.settle(first, ClaimOutcome::Written, {}));
        writtenAt = contents().attempts[0].ended;
        const ClaimResult again = store.claim(unitWithSerial("/dev/usb/lp3", "X5Q1-0001", "1-1.4"));
        EXPECT_FALSE(again.claim);
        ASSERT_TRUE(again.carried);
        EXPECT_EQ(again.carried->identity, batch.identities[0]);
        EXPECT_EQ(again.carried->written, writtenAt);
    }
    JournalStoreOpening opening = open(batch);
    ClaimStore& store = *opening.store;
    const ClaimResult afterRestart = store.claim(unit);
    ASSERT_TRUE(afterRestart.carried) << "a restart forgot which unit carries what";
    EXPECT_EQ(afterRestart.carried->identity, batch.identities[0]);
    EXPECT_FALSE(afterRestart.claim);
    // The same serial of another product is another unit.
    const ClaimResult other = store.claim(unitWithSerial("/dev/usb/lp1", "X5Q1-0001", "1-1.2", "0e03"));
    ASSERT_TRUE(other.claim);
    EXPECT_EQ(other.claim->identity, batch.identities[1]);
    EXPECT_EQ(contents().attempts.size(), 2U) << "a refused unit left a record";
}

// An attempt cut off by a crash is kept for its unit: other units get the next free identities meanwhile, the
// report lists it with its unit, and when the same unit comes back it gets the same identity again, recorded
// as such.
TEST_F(JournalStoreTest, AnInterruptedIdentityWaitsForItsUnitAndGoesToNoOther) {
    const BatchDescription batch = batchOf(3);
    const LineUnit first = unitWithSerial("/dev/usb/lp0", "SN-A", "1-1.1");
    {
        JournalStoreOpening opening = open(batch);
        ASSERT_TRUE(opening.store->claim(first).claim); // and then the tool died
    }
    {
        JournalStoreOpening opening = open(batch);
        ClaimStore& store = *opening.store;
        ASSERT_EQ(store.interrupted().size(), 1U);
        EXPECT_EQ(store.interrupted()[0].unit.serial, "SN-A");
        EXPECT_EQ(store.interrupted()[0].unit.slot, "1-1.1");
        EXPECT_EQ(store.nextFree(), batch.identities[1]);
        const Claim other = *store.claim(unitWithSerial("/dev/usb/lp1", "SN-B", "1-1.2")).claim;
        EXPECT_EQ(other.identity, batch.identities[1]);
        EXPECT_FALSE(other.again);
        EXPECT_FALSE(store.settle(other, ClaimOutcome::Written, {}));
        const BatchSummary summary = summarise(contents());
        ASSERT_EQ(summary.setAside.size(), 1U);
        EXPECT_EQ(summary.setAside[0].identity, batch.identities[0].identity);
        EXPECT_EQ(summary.setAside[0].unit.serial, "SN-A");
    }
    JournalStoreOpening opening = open(batch);
    ClaimStore& store = *opening.store;
    EXPECT_EQ(store.nextFree(), batch.identities[2]) << "the identity set aside went free across a restart";
    const Claim back = *store.claim(first).claim;
    EXPECT_EQ(back.identity, batch.identities[0]);
    EXPECT_TRUE(back.again);
    EXPECT_FALSE(store.settle(back, ClaimOutcome::Written, {}));
    EXPECT_TRUE(summarise(contents()).setAside.empty());
    const JournalContents journal = contents();
    EXPECT_TRUE(journal.attempts.back().again);
    EXPECT_EQ(journal.attempts.back().outcome, AttemptOutcome::Written);
    EXPECT_EQ(journal.attempts.back().row, batch.identities[0].row);
}

// What a unit says of itself is written so that it cannot break a record: a serial with a tab or a line
// break reads back as it was, every record on its line; a unit without a serial is marked so.
TEST_F(JournalStoreTest, TheUnitOfEachAttemptIsRecordedEscaped) {
    const BatchDescription batch = batchOf(2);
    const LineUnit forging = unitWithSerial("/dev/usb/lp0", "A\twritten\n\tcheck=00000000%", "3-2.4");
    {
        JournalStoreOpening opening = open(batch);
        ClaimStore& store = *opening.store;
        store.settle(*store.claim(forging).claim, ClaimOutcome::Written, {});
        store.settle(*store.claim(unitAt("/dev/usb/lp1")).claim, ClaimOutcome::Failed, "write-failed");
    }
    const std::string text = station.fileText(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    const JournalContents journal = contents();
    ASSERT_EQ(journal.attempts.size(), 2U);
    EXPECT_EQ(journal.attempts[0].unit.serial, forging.serial);
    EXPECT_EQ(journal.attempts[0].unit.slot, "3-2.4");
    EXPECT_EQ(journal.attempts[0].unit.vendorId + ":" + journal.attempts[0].unit.productId, "04b8:0202");
    EXPECT_EQ(journal.attempts[0].station, "line-pc-3");
    EXPECT_FALSE(journal.attempts[0].withoutSerial);
    EXPECT_TRUE(journal.attempts[1].withoutSerial);
    EXPECT_NE(text.find("noSerial=1"), std::string::npos);
}

} // namespace
