// What the pool costs a station, side by side with the journal file of a single station, on a PostgreSQL
// server that makes every commit durable (scripts/benchmark starts one with fsync on, as the journal's
// records are): registering a batch of 10,000 identities; claim and settlement of a unit, and with the check
// a batch makes after it; the journal's claim and settlement of a unit; and eight stations claiming at once
// against one alone. For scripts/benchmark, not a test: the figures depend on the machine. Prints one "name
// value" a line.
//
//   pool_benchmark CONNINFO [UNITS]   UNITS claimed and settled by one station (default 300), as many by each
//                                     of eight at once; CONNINFO names an empty database

#include "line/journal_store.h"
#include "line/posix/posix_station.h"
#include "pool/pool_admin.h"
#include "pool/pool_store.h"
#include "tests/postgres/benchmark_stations.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t batchRows = 10000;
constexpr int stationsAtOnce = 8;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

LineUnit unitNumbered(const std::string& station, int index) {
    return {"/dev/usb/lp0", "1-1.1", "04b8", "0202", station + "-SN" + std::to_string(index)};
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "pool_benchmark: %s\n", what.c_str());
    std::exit(1);
}

// Claims and settles `units` units one after another, each unit written in `write` between its claim and its
// settlement; the time of each claim and settlement (with `check`, and of the check a batch makes after it).
std::vector<double> claimAndSettle(ClaimStore& store, const std::string& station, int units, bool check,
                                   std::chrono::milliseconds write = {}) {
    std::vector<double> times;
    for (int i = 0; i < units; ++i) {
        const Clock::time_point start = Clock::now();
        const ClaimResult claimed = store.claim(unitNumbered(station, i));
        if (!claimed.claim) {
            fail("no claim for " + station + (claimed.failure ? ": " + claimed.failure->reason : ""));
        }
        std::this_thread::sleep_for(write);
        if (std::optional<StoreFailure> failed = store.settle(*claimed.claim, ClaimOutcome::Written, {})) {
            fail("no settlement for " + station + ": " + failed->reason);
        }
        if (check && store.check()) {
            fail("the check failed for " + station);
        }
        times.push_back(milliseconds(Clock::now() - start));
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fail("usage: pool_benchmark CONNINFO [UNITS]");
    }
    const std::string conninfo = argv[1];
    const int units = argc > 2 ? std::max(10, std::atoi(argv[2])) : 300;
    try {
        const std::unique_ptr<Station> station = makePosixStation();
        if (setUpPool(*station, conninfo).refusal) {
            fail("the pool's schema could not be made");
        }

        const BatchDescription batch = numberedList("bench", batchRows);
        const Clock::time_point registering = Clock::now();
        std::unique_ptr<ClaimStore> alone = openBenchmarkStation(*station, conninfo, "alone", batch);
        std::printf("register_ms %.1f\n", milliseconds(Clock::now() - registering));

        // One station alone: claim and settlement, then the same with the refresh a batch makes after each.
        const Clock::time_point aloneStarted = Clock::now();
        const std::vector<double> pool = claimAndSettle(*alone, "alone", units, false);
        const double aloneSeconds = milliseconds(Clock::now() - aloneStarted) / 1000;
        std::printf("claim_settle_ms %.2f\n", median(pool));
        std::printf("claim_settle_refresh_ms %.2f\n", median(claimAndSettle(*alone, "again", units, true)));
        std::printf("one_station_units_per_s %.0f\n", units / aloneSeconds);

        // The journal file of a single station, beside it on the same disk.
        const std::filesystem::path journalDirectory =
            std::filesystem::temp_directory_path() / ("pelimor-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(journalDirectory);
        {
            const std::u16string path = (journalDirectory / "batch.journal").u16string();
            JournalStoreOpening journal =
                openJournalStore(*station, path, numberedList("journal", batchRows));
            if (!journal.store) {
                fail("the journal could not be opened");
            }
            std::printf("journal_claim_settle_ms %.2f\n",
                        median(claimAndSettle(*journal.store, "j", units, false)));
        }
        std::filesystem::remove_all(journalDirectory);

        // Eight stations at once, each with a connection of its own, on the same batch: as fast as they can
        // claim and settle, and with a unit's write of 20 ms between each claim and its settlement, against
        // one station alone doing the same.
        std::vector<std::unique_ptr<Station>> hosts;
        std::vector<std::unique_ptr<ClaimStore>> stores;
        for (int i = 0; i < stationsAtOnce; ++i) {
            hosts.push_back(makePosixStation());
            stores.push_back(
                openBenchmarkStation(*hosts.back(), conninfo, "line-" + std::to_string(i), batch));
        }
        const auto together = [&](const std::string& round, int each, std::chrono::milliseconds write) {
            std::vector<std::thread> threads;
            const Clock::time_point started = Clock::now();
            for (int i = 0; i < stationsAtOnce; ++i) {
                threads.emplace_back(
                    [&, i] { claimAndSettle(*stores[i], round + std::to_string(i), each, false, write); });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            return stationsAtOnce * each / (milliseconds(Clock::now() - started) / 1000);
        };
        std::printf("eight_stations_units_per_s %.0f\n", together("fast-", units, {}));
        constexpr std::chrono::milliseconds write{20};
        const int writing = std::max(10, units / 3);
        const Clock::time_point oneWriting = Clock::now();
        claimAndSettle(*alone, "writing-", writing, false, write);
        std::printf("one_station_writing_units_per_s %.1f\n",
                    writing / (milliseconds(Clock::now() - oneWriting) / 1000));
        std::printf("eight_stations_writing_units_per_s %.1f\n", together("writing-", writing, write));
    } catch (const std::exception& failure) {
        fail(failure.what());
    }
    return 0;
}
