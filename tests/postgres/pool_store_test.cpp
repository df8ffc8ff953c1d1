// The pool as a claim store, against a PostgreSQL server of the test's own (natively over its Unix socket,
// under Wine over TCP), with stations in memory: claims and settlements, the batch registered by the first
// station and joined by the others, lists that are refused, units known by serial at every station, claims
// of stations that went away, a person's release, and a server that goes away and comes back.

#include "pool/pool_admin.h"
#include "pool/pool_report.h"
#include "pool/pool_store.h"
#include "tests/portable/memory_station.h"
#include "tests/portable/scratch_directory.h"
#include "tests/postgres/pool_sql.h"
#include "tests/postgres/scoped_environment.h"
#include "tests/postgres/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A batch of `rows` identities (rows 2 to rows + 1, as a spreadsheet numbers them), never a secret.
BatchDescription batchOf(std::size_t rows, const std::string& prefix = "dev-", const std::string& list = "",
                         const std::string& settings = "settings-1") {
    BatchDescription batch{
        {"printer-alibaba", rows, list.empty() ? "list-" + prefix : list, settings, rows + 1}, {}};
    for (std::size_t row = 2; row <= rows + 1; ++row) {
        batch.identities.push_back({row, "a1B2c3", prefix + std::to_string(row - 1)});
    }
    return batch;
}

LineUnit unitWithSerial(const std::string& serial, const std::string& slot = "1-1.1") {
    return {"/dev/usb/lp0", slot, "04b8", "0202", serial};
}

class PoolStoreTest : public testing::Test {
protected:
    // The station's store on the batch; the test fails when the pool refuses it.
    std::unique_ptr<ClaimStore> open(MemoryStation& station, const std::string& name,
                                     const BatchDescription& batch) {
        PoolStoreOpening opening = openPoolStore(station, {server.conninfo(), name}, batch);
        EXPECT_TRUE(opening.store) << "refused "
                                   << static_cast<int>(opening.refusal.value_or(PoolRefusal::Stopped)) << ": "
                                   << opening.reason;
        return std::move(opening.store);
    }

    PoolStoreOpening attempt(MemoryStation& station, const std::string& name, const BatchDescription& batch) {
        return openPoolStore(station, {server.conninfo(), name}, batch);
    }

    std::string value(const std::string& query, const std::vector<std::string>& parameters = {}) {
        return sqlValue(server.conninfo(), query, parameters);
    }

    // The state of each identity of the pool's batch, in row order: free, claimed or written.
    std::string states(std::int64_t batch = 1) {
        return value("SELECT string_agg(state, ',' ORDER BY row_number) FROM pelimor_pool.identity "
                     "WHERE batch_id = $1",
                     {std::to_string(batch)});
    }

    PostgresTestServer server;
    MemoryStation one;
    MemoryStation two;
};

TEST_F(PoolStoreTest, AClaimTakesTheFirstFreeIdentityAndItsOutcomeWritesOrFreesIt) {
    const BatchDescription batch = batchOf(3);
    const auto store = open(one, "station-1", batch);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->progress().total, 3U);
    EXPECT_EQ(store->nextFree(), batch.identities[0]);

    const Claim first = *store->claim(unitWithSerial("SN-1")).claim;
    EXPECT_EQ(first.identity, batch.identities[0]);
    EXPECT_FALSE(first.again);
    EXPECT_EQ(first.unit.serial, "SN-1");
    EXPECT_EQ(states(), "claimed,free,free");
    EXPECT_EQ(
        value("SELECT station_id || ' ' || serial || ' ' || slot || ' ' || vendor_id || ':' || product_id "
              "FROM pelimor_pool.claim WHERE number = $1",
              {std::to_string(first.number)}),
        "1 SN-1 1-1.1 04b8:0202");
    const Claim second = *store->claim(unitWithSerial("SN-2")).claim;
    EXPECT_EQ(second.identity, batch.identities[1]) << "each unit under way holds an identity of its own";

    EXPECT_FALSE(store->settle(first, ClaimOutcome::Written, {}));
    EXPECT_FALSE(store->settle(second, ClaimOutcome::Failed, "write-failed"));
    EXPECT_EQ(states(), "written,free,free");
    EXPECT_EQ(store->progress().written, 1U);
    EXPECT_EQ(store->lastWritten()->number, first.number);
    ASSERT_TRUE(store->settle(first, ClaimOutcome::Written, {}));
    EXPECT_EQ(store->settle(first, ClaimOutcome::Written, {})->problem, StoreProblem::NotOurs);

    const Claim third = *store->claim(unitWithSerial("SN-3")).claim;
    EXPECT_EQ(third.identity, batch.identities[1]) << "a failed identity goes to the next unit";
    EXPECT_EQ(
        value("SELECT reason FROM pelimor_pool.claim WHERE number = $1", {std::to_string(second.number)}),
        "write-failed");
}

TEST_F(PoolStoreTest, TheFirstStationMakesTheSchemaAndRegistersTheBatchTheOthersJoinIt) {
    const BatchDescription batch = batchOf(3);
    PoolStoreOpening first = attempt(one, "station-1", batch);
    ASSERT_TRUE(first.store) << first.reason;
    EXPECT_TRUE(first.schemaCreated);
    EXPECT_TRUE(first.registered);
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(value("SELECT version FROM pelimor_pool.schema_version"), "1");

    PoolStoreOpening second = attempt(two, "station-2", batch);
    ASSERT_TRUE(second.store) << second.reason;
    EXPECT_FALSE(second.schemaCreated);
    EXPECT_FALSE(second.registered);
    EXPECT_EQ(second.batch, first.batch);
    EXPECT_EQ(value("SELECT count(*) FROM pelimor_pool.identity"), "3");
    EXPECT_EQ(value("SELECT registered_by FROM pelimor_pool.batch"), "station-1");

    // The two share the batch: what one claims, the other does not.
    const Claim a = *first.store->claim(unitWithSerial("SN-A")).claim;
    const Claim b = *second.store->claim(unitWithSerial("SN-B")).claim;
    EXPECT_NE(a.identity.row, b.identity.row);
    EXPECT_FALSE(second.store->settle(b, ClaimOutcome::Written, {}));
    EXPECT_EQ(second.store->progress().written, 1U) << "a station counts its own at once";
    EXPECT_EQ(second.store->nextFree(), batch.identities[2]);
    EXPECT_FALSE(first.store->check());
    EXPECT_EQ(first.store->progress().written, 0U) << "others' work shows at the next refresh, once a second";
    one.elapsed += 2s;
    EXPECT_FALSE(first.store->check());
    EXPECT_EQ(first.store->progress().written, 1U);
    EXPECT_EQ(first.store->nextFree(), batch.identities[2]);
}

// A line whose stations are switched on together on a new pool: one of them makes the schema and registers
// the batch while the others wait for it, then join; none is refused. Several rounds, each on a pool without
// its schema, since the stations' order differs from one to the next.
TEST_F(PoolStoreTest, StationsStartedTogetherOnANewPoolAllStart) {
    constexpr int stations = 4;
    constexpr int rounds = 5;
    const BatchDescription batch = batchOf(50);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(sqlError(server.conninfo(), "DROP SCHEMA IF EXISTS pelimor_pool CASCADE"), "");
        std::vector<MemoryStation> hosts(stations);
        std::vector<PoolStoreOpening> openings(stations);
        std::latch ready(stations);
        std::vector<std::thread> starting;
        for (int i = 0; i < stations; ++i) {
            starting.emplace_back([&, i] {
                ready.arrive_and_wait();
                openings[i] = attempt(hosts[i], "station-" + std::to_string(i + 1), batch);
            });
        }
        for (std::thread& thread : starting) {
            thread.join();
        }
        int made = 0;
        int registered = 0;
        for (const PoolStoreOpening& opening : openings) {
            EXPECT_TRUE(opening.store)
                << "refused " << static_cast<int>(opening.refusal.value_or(PoolRefusal::Stopped)) << ": "
                << opening.reason;
            made += opening.schemaCreated ? 1 : 0;
            registered += opening.registered ? 1 : 0;
        }
        EXPECT_EQ(made, 1);
        EXPECT_EQ(registered, 1);
        EXPECT_EQ(value("SELECT count(*) FROM pelimor_pool.identity"), "50");
    }
}

TEST_F(PoolStoreTest, ASchemaOfAnotherVersionOrNotThePoolsIsRefusedAndLeftAlone) {
    ASSERT_TRUE(open(one, "station-1", batchOf(2)));
    ASSERT_EQ(sqlError(server.conninfo(), "UPDATE pelimor_pool.schema_version SET version = 2"), "");
    PoolStoreOpening newer = attempt(two, "station-2", batchOf(2));
    EXPECT_FALSE(newer.store);
    EXPECT_EQ(newer.refusal, PoolRefusal::OtherVersion);
    EXPECT_EQ(newer.version, 2);

    ASSERT_EQ(sqlError(server.conninfo(), "ALTER SCHEMA pelimor_pool RENAME TO pelimor_pool_2"), "");
    ASSERT_EQ(sqlError(server.conninfo(), "CREATE SCHEMA pelimor_pool"), "");
    PoolStoreOpening foreign = attempt(two, "station-2", batchOf(2));
    EXPECT_EQ(foreign.refusal, PoolRefusal::NotOurs);
    EXPECT_EQ(value("SELECT count(*) FROM pg_tables WHERE schemaname = 'pelimor_pool'"), "0");
}

TEST_F(PoolStoreTest, TwoProcessesOfOneStationNameAreRefusedOnOneBatch) {
    const BatchDescription batch = batchOf(2);
    one.host = "line-pc-1";
    one.pid = 1111;
    auto running = open(one, "station-1", batch);
    ASSERT_TRUE(running);
    two.host = "line-pc-2";
    PoolStoreOpening second = attempt(two, "station-1", batch);
    EXPECT_FALSE(second.store);
    EXPECT_EQ(second.refusal, PoolRefusal::StationRunning);
    EXPECT_EQ(second.holder.host, "line-pc-1");
    EXPECT_EQ(second.holder.pid, 1111U);
    EXPECT_FALSE(second.holder.since.empty());
    // Another name runs beside it; once the first has gone, its name is free again.
    EXPECT_TRUE(open(two, "station-2", batch));
    running.reset();
    EXPECT_TRUE(open(two, "station-1", batch));
}

// One export is one batch: the same list joins its batch, and a list that shares identities with a batch of
// the pool (the export registered again in another form, or a batch's list changed since) is refused before
// anything is added; so is the batch's own list with another page or other shared values.
TEST_F(PoolStoreTest, AListSharingIdentitiesWithABatchOfThePoolIsRefused) {
    const BatchDescription batch = batchOf(4);
    ASSERT_TRUE(open(one, "station-1", batch));

    BatchDescription edited = batchOf(4, "dev-", "list-edited");
    edited.identities[3].identity = "dev-other";
    PoolStoreOpening overlapping = attempt(two, "station-2", edited);
    EXPECT_EQ(overlapping.refusal, PoolRefusal::Overlap);
    ASSERT_EQ(overlapping.overlaps.size(), 3U);
    EXPECT_EQ(overlapping.overlaps[0].row, 2U);
    EXPECT_EQ(overlapping.overlaps[0].identity, "dev-1");
    EXPECT_EQ(overlapping.overlaps[0].batch, 1);
    EXPECT_EQ(overlapping.overlaps[0].batchRow, 2U);

    const BatchDescription otherSettings = batchOf(4, "dev-", "", "settings-2");
    EXPECT_EQ(attempt(two, "station-2", otherSettings).refusal, PoolRefusal::OtherSettings);
    BatchDescription otherPage = batchOf(4);
    otherPage.identity.page = "box-alibaba";
    const PoolStoreOpening page = attempt(two, "station-2", otherPage);
    EXPECT_EQ(page.refusal, PoolRefusal::OtherPage);
    EXPECT_EQ(page.page, "printer-alibaba");

    EXPECT_EQ(value("SELECT count(*) || ' ' || count(DISTINCT batch_id) FROM pelimor_pool.identity"), "4 1");
    EXPECT_EQ(value("SELECT count(*) FROM pelimor_pool.station"), "1");
    // A list of identities of its own is a batch of its own.
    PoolStoreOpening other = attempt(two, "station-2", batchOf(2, "box-"));
    ASSERT_TRUE(other.store);
    EXPECT_EQ(other.batch, 2);
}

TEST_F(PoolStoreTest, TenThousandIdentitiesAreRegisteredWithTheirOddCharacters) {
    BatchDescription batch = batchOf(10000, "unit-");
    batch.identities[0].identity = "tab\there, back\\slash, \"quoted\", 设备-一";
    batch.identities[1].productKey = "";
    const auto store = open(one, "station-1", batch);
    ASSERT_TRUE(store);
    EXPECT_EQ(value("SELECT count(*) FROM pelimor_pool.identity WHERE state = 'free'"), "10000");
    EXPECT_EQ(value("SELECT identity FROM pelimor_pool.identity WHERE row_number = 2"),
              batch.identities[0].identity);
    EXPECT_EQ(value("SELECT product_key = '' FROM pelimor_pool.identity WHERE row_number = 3"), "t");
    EXPECT_EQ(value("SELECT identity FROM pelimor_pool.identity WHERE row_number = 10001"), "unit-10000");
    EXPECT_EQ(store->claim(unitWithSerial("SN-1")).claim->identity, batch.identities[0]);
}

// A unit known by its serial carries one identity of the pool: it is given no other at any station, in any
// batch, and a unit of the same serial being written at a running station now is given nothing either.
TEST_F(PoolStoreTest, AUnitThatCarriesAnIdentityOfThePoolIsGivenNoOtherAtAnyStation) {
    const BatchDescription batch = batchOf(3);
    const auto first = open(one, "station-1", batch);
    const auto second = open(two, "station-2", batch);
    ASSERT_TRUE(first && second);
    const Claim written = *first->claim(unitWithSerial("SN-1")).claim;
    const ClaimResult meanwhile = second->claim(unitWithSerial("SN-1", "1-1.4"));
    ASSERT_TRUE(meanwhile.carried);
    EXPECT_TRUE(meanwhile.carried->underWay);
    EXPECT_EQ(meanwhile.carried->identity, written.identity);
    ASSERT_FALSE(first->settle(written, ClaimOutcome::Written, {}));

    const ClaimResult again = second->claim(unitWithSerial("SN-1", "1-1.4"));
    ASSERT_TRUE(again.carried);
    EXPECT_FALSE(again.carried->underWay);
    EXPECT_EQ(again.carried->identity, written.identity);
    EXPECT_EQ(again.carried->written.size(), 24U) << again.carried->written; // 2026-12-16T07:00:00.000Z
    EXPECT_FALSE(again.claim);

    MemoryStation three;
    const auto otherBatch = open(three, "station-3", batchOf(2, "box-"));
    ASSERT_TRUE(otherBatch);
    EXPECT_EQ(otherBatch->claim(unitWithSerial("SN-1")).carried->identity, written.identity);
    // Same serial, another product: another unit.
    LineUnit otherModel = unitWithSerial("SN-1");
    otherModel.productId = "0203";
    EXPECT_TRUE(second->claim(otherModel).claim);
    EXPECT_EQ(states(), "written,claimed,free");
}

// A station that went away (its process killed, its connection cut for good) leaves its claim set aside for
// its unit: another unit gets the next identity; the same unit gets the same one again at any station, which
// fences the first station's claim (its settlement, should it come back, is refused).
TEST_F(PoolStoreTest, AClaimOfAStationThatWentAwayWaitsForItsUnitWhichGetsItAgainAnywhere) {
    const BatchDescription batch = batchOf(3);
    const auto gone = open(one, "station-1", batch);
    const auto other = open(two, "station-2", batch);
    ASSERT_TRUE(gone && other);
    const Claim cut = *gone->claim(unitWithSerial("SN-1")).claim;
    ASSERT_EQ(server.terminateConnections(poolApplicationName("station-1")), 1);

    EXPECT_EQ(other->claim(unitWithSerial("SN-2")).claim->identity, batch.identities[1])
        << "an interrupted claim is never handed to another unit";
    const Claim again = *other->claim(unitWithSerial("SN-1", "1-1.4")).claim;
    EXPECT_TRUE(again.again);
    EXPECT_EQ(again.identity, cut.identity);
    EXPECT_EQ(value("SELECT outcome FROM pelimor_pool.claim WHERE number = $1", {std::to_string(cut.number)}),
              "interrupted");

    // The first station comes back (it reconnects after its back-off): its claim is no longer its own.
    EXPECT_EQ(gone->settle(cut, ClaimOutcome::Written, {})->problem, StoreProblem::Unreachable);
    one.elapsed += 1s;
    const std::optional<StoreFailure> late = gone->settle(cut, ClaimOutcome::Written, {});
    ASSERT_TRUE(late);
    EXPECT_EQ(late->problem, StoreProblem::NotOurs);
    EXPECT_FALSE(other->settle(again, ClaimOutcome::Written, {}));
    EXPECT_EQ(states(), "written,claimed,free");
}

TEST_F(PoolStoreTest, AStationThatStartsAgainSettlesItsOpenClaimsAsInterrupted) {
    const BatchDescription batch = batchOf(3);
    Claim open1;
    {
        const auto store = open(one, "station-1", batch);
        const Claim written = *store->claim(unitWithSerial("SN-1")).claim;
        ASSERT_FALSE(store->settle(written, ClaimOutcome::Written, {}));
        open1 = *store->claim(unitWithSerial("SN-2")).claim;
    }
    const auto store = open(one, "station-1", batch);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->interrupted().size(), 1U);
    const Claim& interrupted = store->interrupted()[0];
    EXPECT_EQ(interrupted.number, open1.number);
    EXPECT_EQ(interrupted.identity, open1.identity);
    EXPECT_EQ(interrupted.unit.serial, "SN-2");
    EXPECT_EQ(interrupted.unit.slot, "1-1.1");
    EXPECT_FALSE(store->lastWritten()) << "its last claim was not written";
    EXPECT_EQ(store->progress().written, 1U);
    EXPECT_EQ(store->nextFree(), batch.identities[2]);

    const Claim again = *store->claim(unitWithSerial("SN-2")).claim;
    EXPECT_TRUE(again.again);
    EXPECT_EQ(again.identity, open1.identity);
    // Failed again: the unit may still carry it from before; it stays set aside for that unit.
    ASSERT_FALSE(store->settle(again, ClaimOutcome::Failed, "write-failed"));
    EXPECT_EQ(store->claim(unitWithSerial("SN-3")).claim->identity, batch.identities[2]);
    EXPECT_EQ(store->claim(unitWithSerial("SN-2")).claim->identity, open1.identity);
}

// A unit without a serial can be written, but cannot be known again: its interrupted claim waits for a
// person, who checked the unit, to release it; the release is recorded with who, when and why.
TEST_F(PoolStoreTest, AnInterruptedClaimOfAUnitWithoutSerialWaitsForAPersonsRelease) {
    const BatchDescription batch = batchOf(3);
    std::uint64_t lost = 0;
    {
        const auto store = open(one, "station-1", batch);
        lost = store->claim(unitAt("/dev/usb/lp0")).claim->number;
        const ReleaseOutcome underWay =
            releaseClaim(two, server.conninfo(), lost, "Li Wei", "checked", false);
        EXPECT_EQ(underWay.answer, ReleaseAnswer::UnderWay);
        EXPECT_EQ(underWay.station, "station-1");
    }
    const auto store = open(two, "station-2", batch);
    EXPECT_EQ(store->claim(unitAt("/dev/usb/lp0")).claim->identity, batch.identities[1]);

    const ReleaseOutcome released =
        releaseClaim(two, server.conninfo(), lost, "Li Wei", "unit checked: no identity on it", false);
    EXPECT_FALSE(released.refusal) << released.reason;
    EXPECT_EQ(released.answer, ReleaseAnswer::Released);
    EXPECT_EQ(released.row, 2U);
    EXPECT_EQ(released.identity, "dev-1");
    EXPECT_EQ(value("SELECT released_by || ' / ' || reason || ' / ' || role || ' / ' || carried || ' / ' || "
                    "(released > now() - interval '1 minute') FROM pelimor_pool.release"),
              "Li Wei / unit checked: no identity on it / postgres / false / true");
    EXPECT_EQ(releaseClaim(two, server.conninfo(), lost, "Li Wei", "again", false).answer,
              ReleaseAnswer::NotSetAside);
    EXPECT_EQ(releaseClaim(two, server.conninfo(), 999, "Li Wei", "no such", false).answer,
              ReleaseAnswer::NoClaim);
    EXPECT_EQ(store->claim(unitAt("/dev/usb/lp0")).claim->identity, batch.identities[0]);
}

TEST_F(PoolStoreTest, AReleaseOfAUnitFoundCarryingItsIdentityRecordsItWritten) {
    const BatchDescription batch = batchOf(2);
    std::uint64_t lost = 0;
    {
        const auto store = open(one, "station-1", batch);
        lost = store->claim(unitWithSerial("SN-1")).claim->number;
    }
    const ReleaseOutcome released =
        releaseClaim(two, server.conninfo(), lost, "Li Wei", "it carries it", true);
    EXPECT_EQ(released.answer, ReleaseAnswer::Released);
    EXPECT_EQ(states(), "written,free");
    const auto store = open(two, "station-2", batch);
    EXPECT_EQ(store->progress().written, 1U);
    EXPECT_EQ(store->claim(unitWithSerial("SN-1")).carried->identity, batch.identities[0]);
}

// The server restarts at once, as after a crash: the station says it is unreachable, connects again after a
// short wait, and goes on; a settlement that could not be sent is sent again, and counts once.
TEST_F(PoolStoreTest, AfterAnImmediateRestartTheStationConnectsAgainAndGoesOn) {
    const BatchDescription batch = batchOf(3);
    const auto store = open(one, "station-1", batch);
    const Claim claim = *store->claim(unitWithSerial("SN-1")).claim;

    server.restartImmediately();

    const std::optional<StoreFailure> failed = store->settle(claim, ClaimOutcome::Written, {});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->problem, StoreProblem::Unreachable);
    EXPECT_FALSE(failed->reason.empty());
    EXPECT_EQ(store->check()->problem, StoreProblem::Unreachable) << "not before its wait";
    std::optional<StoreFailure> back;
    for (int attempt = 0; attempt < 100; ++attempt) {
        one.elapsed += 1s;
        if (!(back = store->check())) {
            break;
        }
    }
    ASSERT_FALSE(back) << back->reason;
    EXPECT_FALSE(store->settle(claim, ClaimOutcome::Written, {}));
    EXPECT_EQ(states(), "written,free,free");
    EXPECT_EQ(store->progress().written, 1U);
    EXPECT_EQ(store->claim(unitWithSerial("SN-2")).claim->identity, batch.identities[1]);
}

// Another process takes the station's name while this one's connection is cut: this one stops, and its claim
// was settled as interrupted by the other.
TEST_F(PoolStoreTest, AStationWhoseNameWasTakenWhileItWasAwayStops) {
    const BatchDescription batch = batchOf(2);
    const auto first = open(one, "station-1", batch);
    const Claim claim = *first->claim(unitWithSerial("SN-1")).claim;
    ASSERT_EQ(server.terminateConnections(poolApplicationName("station-1")), 1);
    const auto second = open(two, "station-1", batch);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->interrupted().size(), 1U);

    one.elapsed += 2s; // its next look at the pool finds the connection gone
    ASSERT_TRUE(first->check());
    EXPECT_EQ(first->check()->problem, StoreProblem::Unreachable);
    one.elapsed += 1s;
    ASSERT_TRUE(first->check());
    EXPECT_EQ(first->check()->problem, StoreProblem::NotOurs);
    EXPECT_EQ(first->settle(claim, ClaimOutcome::Written, {})->problem, StoreProblem::NotOurs);
}

TEST_F(PoolStoreTest, TheReportShowsEachStationAndTheClaimsSetAside) {
    const BatchDescription batch = batchOf(4);
    const auto first = open(one, "station-1", batch);
    {
        const auto second = open(two, "station-2", batch);
        const Claim written = *second->claim(unitWithSerial("SN-1")).claim;
        ASSERT_FALSE(second->settle(written, ClaimOutcome::Written, {}));
        second->claim(unitWithSerial("SN-2", "1-1.2"));
    }
    const Claim underWay = *first->claim(unitWithSerial("SN-3")).claim;
    const Claim failed = *first->claim(unitWithSerial("SN-4")).claim;
    ASSERT_FALSE(first->settle(failed, ClaimOutcome::Failed, "write-failed"));

    PoolReader reader(one, server.conninfo());
    const PoolReport report = reader.read(std::nullopt);
    ASSERT_FALSE(report.refusal) << report.reason;
    ASSERT_EQ(report.batches.size(), 1U);
    const BatchReport& shown = report.batches[0];
    EXPECT_EQ(shown.rows, 4U);
    EXPECT_EQ(shown.written, 1U);
    EXPECT_EQ(shown.underWay, 1U);
    EXPECT_EQ(shown.setAside, 1U);
    EXPECT_EQ(shown.free, 1U);
    ASSERT_EQ(shown.stations.size(), 2U);
    EXPECT_EQ(shown.stations[0].name, "station-1");
    EXPECT_TRUE(shown.stations[0].running);
    EXPECT_EQ(shown.stations[0].failed, 1U);
    EXPECT_EQ(shown.stations[0].underWay, 1U);
    EXPECT_EQ(shown.stations[1].name, "station-2");
    EXPECT_FALSE(shown.stations[1].running);
    EXPECT_EQ(shown.stations[1].written, 1U);
    EXPECT_EQ(shown.stations[1].interrupted, 1U);
    ASSERT_EQ(shown.setAsideClaims.size(), 1U);
    EXPECT_EQ(shown.setAsideClaims[0].unit.serial, "SN-2");
    EXPECT_EQ(shown.setAsideClaims[0].unit.slot, "1-1.2");
    EXPECT_EQ(shown.setAsideClaims[0].station, "station-2");
    EXPECT_NE(shown.setAsideClaims[0].claim, underWay.number);

    EXPECT_TRUE(reader.read(7).noSuchBatch);
    EXPECT_EQ(reader.read(1).batches.size(), 1U);
}

TEST_F(PoolStoreTest, APoolNeverUsedHasNoBatchAndIsLeftAsItIs) {
    PoolReader reader(one, server.conninfo());
    const PoolReport report = reader.read(std::nullopt);
    EXPECT_FALSE(report.refusal) << report.reason;
    EXPECT_TRUE(report.noSchema);
    EXPECT_EQ(value("SELECT count(*) FROM pg_namespace WHERE nspname = 'pelimor_pool'"), "0");
    const PoolSetup setup = setUpPool(one, server.conninfo());
    EXPECT_TRUE(setup.created);
    EXPECT_FALSE(setUpPool(one, server.conninfo()).created);
    EXPECT_TRUE(reader.read(std::nullopt).batches.empty());
}

// The rights of a station's role that docs/production-line.md grants, on a database its owner holds: the
// station signs in with the password from libpq's password file over TCP, registers, claims, settles, reports
// and releases; it cannot make the schema, delete a row, or make a table.
TEST_F(PoolStoreTest, AStationsRoleNeedsNoMoreThanTheLineGuideGrants) {
    const std::string superuser = server.conninfo();
    for (const char* statement : {"CREATE ROLE pelimor_owner LOGIN PASSWORD 'owner-pw-1'",
                                  "CREATE ROLE station LOGIN PASSWORD 'station-pw-2'",
                                  "CREATE DATABASE pelimor OWNER pelimor_owner"}) {
        ASSERT_EQ(sqlError(superuser, statement), "");
    }
    const ScratchDirectory scratch("pool-roles");
    const std::filesystem::path passwords = scratch.path() / "pgpass.conf";
    std::ofstream(passwords, std::ios::binary)
        << "*:*:*:pelimor_owner:owner-pw-1\n*:*:*:station:station-pw-2\n";
    std::filesystem::permissions(passwords,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ScopedEnvironmentVariable passfile("PGPASSFILE", passwords.string());
    const std::string database = "host=127.0.0.1 port=" + std::to_string(server.port()) + " dbname=pelimor";
    const std::string owner = database + " user=pelimor_owner";
    const std::string station = database + " user=station";

    const BatchDescription batch = batchOf(2);
    PoolStoreOpening early = openPoolStore(one, {station, "line-1"}, batch);
    EXPECT_EQ(early.refusal, PoolRefusal::CannotCreate) << early.reason;
    EXPECT_NE(early.reason.find("permission denied"), std::string::npos) << early.reason;

    ASSERT_TRUE(setUpPool(one, owner).created);
    for (const char* grant :
         {"REVOKE ALL ON DATABASE pelimor FROM PUBLIC", "REVOKE CREATE ON SCHEMA public FROM PUBLIC",
          "GRANT CONNECT ON DATABASE pelimor TO station", "GRANT USAGE ON SCHEMA pelimor_pool TO station",
          "GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA pelimor_pool TO station",
          "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA pelimor_pool TO station"}) {
        ASSERT_EQ(sqlError(owner, grant), "") << grant;
    }

    PoolStoreOpening opening = openPoolStore(one, {station, "line-1"}, batch);
    ASSERT_TRUE(opening.store) << opening.reason;
    EXPECT_TRUE(opening.registered);
    const Claim written = *opening.store->claim(unitWithSerial("SN-1")).claim;
    EXPECT_FALSE(opening.store->settle(written, ClaimOutcome::Written, {}));
    const std::uint64_t left = opening.store->claim(unitAt("/dev/usb/lp0")).claim->number;
    opening.store.reset();
    EXPECT_EQ(releaseClaim(two, station, left, "Li Wei", "checked", false).answer, ReleaseAnswer::Released);
    PoolReader reader(two, station);
    const PoolReport report = reader.read(std::nullopt);
    ASSERT_FALSE(report.refusal) << report.reason;
    EXPECT_EQ(report.batches.at(0).written, 1U);

    for (const char* forbidden :
         {"DELETE FROM pelimor_pool.claim", "TRUNCATE pelimor_pool.release",
          "CREATE TABLE pelimor_pool.extra (id integer)", "CREATE TEMPORARY TABLE scratch (id integer)",
          "DROP FUNCTION pelimor_pool.claim_identity"}) {
        const std::string refused = sqlError(station, forbidden);
        EXPECT_TRUE(refused.find("permission denied") != std::string::npos ||
                    refused.find("must be owner") != std::string::npos)
            << forbidden << ": " << refused;
    }
}

} // namespace
