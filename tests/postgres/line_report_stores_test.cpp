// The journal and the pool tell the same line: each case's claims and outcomes made through both stores (the
// journal on a station in memory, the pool on a server of the test's own), then both reports compared.

#include "line/journal_report.h"
#include "line/journal_store.h"
#include "pool/pool_report.h"
#include "pool/pool_store.h"
#include "tests/portable/memory_station.h"
#include "tests/postgres/test_server.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

BatchDescription sameBatchOf(std::size_t rows) {
    BatchDescription batch{{"printer-alibaba", rows, "list-same", "settings-same", rows + 1}, {}};
    for (std::size_t row = 2; row <= rows + 1; ++row) {
        batch.identities.push_back({row, "a1B2c3", "dev-" + std::to_string(row - 1)});
    }
    return batch;
}

// One step of a case: a claim for the unit of that serial in that slot, settled so or left open; or a
// restart of the station (its store closed and opened again, which settles open claims as interrupted).
struct Step {
    std::string serial; // empty: a restart
    std::string slot;
    enum class End : std::uint8_t { Written, Failed, Open } end = End::Written;
};
using End = Step::End;

struct Case {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Case& tested, std::ostream* out) {
    *out << tested.name;
}

const std::vector<Case> cases{
    {"written and failed",
     {{"A", "1-1", End::Written}, {"B", "1-1", End::Failed}, {"C", "1-2", End::Written}}},
    {"a failed unit written in another slot", {{"A", "1-1", End::Failed}, {"A", "1-2", End::Written}}},
    {"interrupted, and its unit back", {{"A", "1-1", End::Open}, {}, {"A", "1-2", End::Written}}},
    {"interrupted, and its unit still away",
     {{"A", "1-1", End::Open}, {"B", "1-2", End::Written}, {}, {"C", "1-1", End::Written}}},
    {"interrupted, back, and failing again", {{"A", "1-1", End::Open}, {}, {"A", "1-1", End::Failed}}},
    {"under way", {{"A", "1-1", End::Written}, {"B", "1-2", End::Open}}},
};

// What both stores must agree on, as text, so that a difference shows where it is.
std::string described(const LineReport& report) {
    std::ostringstream text;
    for (const BatchReport& batch : report.batches) {
        text << "batch " << batch.page << " rows=" << batch.rows << " written=" << batch.written
             << " underWay=" << batch.underWay << " setAside=" << batch.setAside << " free=" << batch.free
             << '\n';
        for (const StationReport& station : batch.stations) {
            text << " station running=" << station.running << " written=" << station.written
                 << " failed=" << station.failed << " interrupted=" << station.interrupted
                 << " underWay=" << station.underWay << " setAside=" << station.setAside << '\n';
            for (const SlotReport& slot : station.slots) {
                text << "  slot " << slot.slot << " unit=" << slot.unit.serial
                     << " state=" << static_cast<int>(slot.state) << " identity=" << slot.identity
                     << " written=" << slot.written << " units=" << slot.units
                     << " firstPass=" << slot.firstPass << '\n';
            }
        }
        for (const Attempt& attempt : batch.attempts) {
            text << " attempt row=" << attempt.row << " " << attempt.productKey << "/" << attempt.identity
                 << " unit=" << attempt.unit.serial << "@" << attempt.unit.slot << " "
                 << attempt.unit.vendorId << ":" << attempt.unit.productId << " again=" << attempt.again
                 << " outcome=" << static_cast<int>(attempt.outcome) << " reason=" << attempt.reason << '\n';
        }
        for (const SetAsideClaim& claim : batch.setAsideClaims) {
            text << " set aside row=" << claim.row << " " << claim.identity << " unit=" << claim.unit.serial
                 << " failedAgain=" << claim.failedAgain << '\n';
        }
    }
    return text.str();
}

class LineReportStoresTest : public testing::TestWithParam<Case> {
protected:
    std::unique_ptr<ClaimStore> openJournal() {
        JournalStoreOpening opening = openJournalStore(station, u"/line/batch.journal", batch);
        EXPECT_TRUE(opening.store);
        return std::move(opening.store);
    }
    std::unique_ptr<ClaimStore> openPool() {
        PoolStoreOpening opening = openPoolStore(station, {server.conninfo(), "line-1"}, batch);
        EXPECT_TRUE(opening.store) << opening.reason;
        return std::move(opening.store);
    }

    // The case's steps through the store, which is left open (its station running) for the report.
    static void play(const std::vector<Step>& steps, std::unique_ptr<ClaimStore>& store,
                     const std::function<std::unique_ptr<ClaimStore>()>& reopen) {
        for (const Step& step : steps) {
            if (step.serial.empty()) {
                store.reset();
                store = reopen();
                ASSERT_TRUE(store);
                continue;
            }
            const ClaimResult result = store->claim({"/dev/usb/lp0", step.slot, "04b8", "0202", step.serial});
            ASSERT_TRUE(result.claim) << step.serial;
            if (step.end != End::Open) {
                ASSERT_FALSE(store->settle(
                    *result.claim, step.end == End::Written ? ClaimOutcome::Written : ClaimOutcome::Failed,
                    step.end == End::Failed ? "write-failed" : ""));
            }
        }
    }

    BatchDescription batch = sameBatchOf(6);
    MemoryStation station;
    PostgresTestServer server;
};

TEST_P(LineReportStoresTest, TheJournalAndThePoolGiveTheSameReport) {
    std::unique_ptr<ClaimStore> journalStore = openJournal();
    ASSERT_TRUE(journalStore);
    play(GetParam().steps, journalStore, [this] { return openJournal(); });
    std::unique_ptr<ClaimStore> poolStore = openPool();
    ASSERT_TRUE(poolStore);
    play(GetParam().steps, poolStore, [this] { return openPool(); });
    ASSERT_FALSE(HasFailure());

    JournalRead journal = readJournalRecords(station, u"/line/batch.journal");
    ASSERT_TRUE(journal.contents);
    const LineReport fromJournal = journalLineReport({{std::move(*journal.contents), true}});
    PoolReader reader(station, server.conninfo());
    PoolReport pool = reader.read(std::nullopt);
    ASSERT_FALSE(pool.refusal) << pool.reason;
    LineReport fromPool;
    fromPool.batches = pool.batches;

    EXPECT_EQ(described(fromJournal), described(fromPool));
    ASSERT_EQ(fromPool.batches.size(), 1U);
    EXPECT_FALSE(fromPool.batches[0].attempts.empty());
}

std::string caseName(const testing::TestParamInfo<Case>& tested) {
    std::string name;
    for (const char c : tested.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReportStoresTest, testing::ValuesIn(cases), caseName);

} // namespace
