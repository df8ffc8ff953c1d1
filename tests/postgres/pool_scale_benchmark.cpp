// The pool at a factory's scale, for scripts/benchmark (not a test: the figures depend on the machine):
// stations of the real pool store (pool/pool_store.h), each with a connection of its own and eight slots
// whose units are in memory, claiming and settling as fast as they can on one server; registering batches of
// identities; and the supervisor's report over what the pool holds. Prints one "name value" a line.
//
//   pool_scale_benchmark stations CONNINFO STATIONS SECONDS [ROWS [PACE]]
//       STATIONS stations on a new batch of ROWS identities (default 100,000) for SECONDS, as fast as they
//       can or, with PACE, each claiming PACE units a second (a line's pace; the stations' claims spread
//       evenly over each second); the figures are those of the units claimed after the first fifth of the run
//       (at most 2 s, the warm-up): units per second, the time of each claim and settlement, what the
//       stations' backends waited on (sampled), the server's commits and WAL flushes, and the processor time
//       of the server, of this process and of the machine over the same time
//   pool_scale_benchmark register CONNINFO BATCHES ROWS
//       registers BATCHES batches of ROWS identities each, one after another, and reads the report after
//       each: the time of each registration and each report
//   pool_scale_benchmark report CONNINFO TIMES
//       reads the report TIMES times: the time of each
//
// CONNINFO names a database; the pool's schema is made there when missing. Every command ends within the
// time it is given (a few minutes at most, else it ends itself with SIGALRM).

#include "line/posix/posix_station.h"
#include "pool/pool_admin.h"
#include "pool/pool_link.h"
#include "pool/pool_report.h"
#include "pool/pool_store.h"
#include "tests/postgres/benchmark_stations.h"
#include "tests/postgres/server_activity.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int slotsPerStation = 8;
constexpr std::size_t defaultRows = 100000;
// The longest warm-up: units claimed before it ends are not counted.
constexpr std::chrono::milliseconds longestWarmUp = 2s;
// How often the stations' backends are looked at.
constexpr std::chrono::milliseconds sampleInterval = 20ms;
// A check that only looks at the clock takes microseconds; one that reads the batch's progress from the
// server (once a second) takes a round trip at least.
constexpr double refreshThresholdMs = 0.1;
// The time every command is given besides its own: opening the stations, a registration, the reports.
constexpr unsigned overallLimitSeconds = 300;

const std::string stationPrefix = "scale-";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "pool_scale_benchmark: %s\n", what.c_str());
    std::exit(1);
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value at the fraction (0.5, 0.99) of the sorted values, by nearest rank.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void printTimes(const std::string& name, const std::vector<double>& times) {
    std::printf("%s_ms_median %.2f\n", name.c_str(), percentile(times, 0.5));
    std::printf("%s_ms_p99 %.2f\n", name.c_str(), percentile(times, 0.99));
    std::printf("%s_ms_max %.2f\n", name.c_str(), percentile(times, 1.0));
}

void setUp(const std::string& conninfo) {
    const std::unique_ptr<Station> station = makePosixStation();
    if (const PoolSetup setup = setUpPool(*station, conninfo); setup.refusal) {
        fail("the pool's schema could not be made: " + setup.reason);
    }
}

// One unit's way through a station: when its claim began, and how long its claim and settlement took.
struct UnitTimes {
    Clock::time_point claimed;
    double claimMs = 0;
    double settleMs = 0;
};

struct StationRun {
    std::vector<UnitTimes> units;
    std::vector<double> refreshMs;
    std::string failure;
};

// A station as the batch engine drives its store: each of its eight slots always holds a unit, whose write
// (in memory) ends at once; on each pass over the slots, a slot's unit is settled as written, detached, and
// the next unit attached there is claimed; after each pass the store is checked. Every unit has a serial of
// its own, as real units have. Paced, a claim waits for its turn (`first`, then every `every`).
void runStation(ClaimStore& store, int number, Clock::time_point until, StationRun& run,
                std::optional<Clock::duration> every = std::nullopt, Clock::time_point first = {}) {
    std::array<std::optional<Claim>, slotsPerStation> slots;
    std::array<Clock::time_point, slotsPerStation> claimStarts{};
    std::array<double, slotsPerStation> claimTimes{};
    const std::string serialPrefix = "S" + std::to_string(number) + "-";
    std::size_t attached = 0;
    const auto unitIn = [&](int slot) {
        return LineUnit{"/dev/usb/lp" + std::to_string(slot), "1-1." + std::to_string(slot + 1), "04b8",
                        "0202", serialPrefix + std::to_string(++attached)};
    };
    const auto settle = [&](int slot) {
        const Clock::time_point started = Clock::now();
        if (std::optional<StoreFailure> failed = store.settle(*slots[slot], ClaimOutcome::Written, {})) {
            run.failure = "no settlement: " + failed->reason;
            return false;
        }
        const Clock::time_point ended = Clock::now();
        run.units.push_back({claimStarts[slot], claimTimes[slot], milliseconds(ended - started)});
        slots[slot].reset();
        return true;
    };
    while (Clock::now() < until && run.failure.empty()) {
        for (int slot = 0; slot < slotsPerStation && run.failure.empty(); ++slot) {
            if (slots[slot] && !settle(slot)) {
                break;
            }
            if (every) {
                if (first >= until) {
                    break;
                }
                std::this_thread::sleep_until(first);
                first += *every;
            }
            const Clock::time_point started = Clock::now();
            ClaimResult claimed = store.claim(unitIn(slot));
            claimStarts[slot] = started;
            claimTimes[slot] = milliseconds(Clock::now() - started);
            if (!claimed.claim) {
                run.failure = claimed.failure ? "no claim: " + claimed.failure->reason : "no identity free";
                break;
            }
            slots[slot] = std::move(claimed.claim);
        }
        const Clock::time_point checking = Clock::now();
        if (std::optional<StoreFailure> failed = store.check()) {
            run.failure = "the check failed: " + failed->reason;
        }
        if (const double took = milliseconds(Clock::now() - checking); took > refreshThresholdMs) {
            run.refreshMs.push_back(took);
        }
    }
    // The units still attached are settled, so that the batch is left as a line would leave it.
    for (int slot = 0; slot < slotsPerStation && run.failure.empty(); ++slot) {
        if (slots[slot] && !settle(slot)) {
            break;
        }
    }
}

void printActivity(const ActivitySampler& sampler) {
    std::printf("samples %d\n", sampler.samples());
    int lockWaits = 0;
    for (const auto& [wait, count] : sampler.waits()) {
        std::printf("wait %s: %d\n", wait.c_str(), count);
        if (wait.starts_with("Lock ")) {
            lockWaits += count;
        }
    }
    int ungranted = 0;
    for (const auto& [lock, count] : sampler.ungranted()) {
        std::printf("ungranted %s: %d\n", lock.c_str(), count);
        ungranted += count;
    }
    std::printf("lock_waits %d\n", lockWaits);
    std::printf("ungranted_locks %d\n", ungranted);
}

void printWork(const ServerWork& work, double seconds) {
    std::printf("run_s %.2f\n", seconds);
    std::printf("counted_s %.2f\n", work.seconds);
    std::printf("commits %lld\n", static_cast<long long>(work.commits));
    std::printf("wal_syncs %lld\n", static_cast<long long>(work.walSyncs));
    std::printf("wal_writes %lld\n", static_cast<long long>(work.walWrites));
    std::printf("server_cpu_s %.2f\n", work.serverSeconds);
    std::printf("own_cpu_s %.2f\n", work.ownSeconds);
    std::printf("machine_cpu_s %.2f\n", work.machineBusySeconds);
}

// The server's counters, read on a connection of the benchmark's own.
class CounterReader {
public:
    explicit CounterReader(const std::string& conninfo)
        : host(makePosixStation()), link(*host, conninfo, "pelimor benchmark counters") {
        if (std::optional<LinkFailure> failed = link.connect()) {
            fail("cannot reach the server: " + failed->message);
        }
    }

    ServerCounters read() {
        std::string failure;
        std::optional<ServerCounters> counters = readServerCounters(link, failure);
        if (!counters) {
            fail("cannot read the server's counters: " + failure);
        }
        return std::move(*counters);
    }

private:
    std::unique_ptr<Station> host;
    PoolLink link;
};

// The time something took, and the processor time the server's processes spent meanwhile: on a machine
// shared with other work the first grows with the load, the second much less.
struct Timed {
    double ms = 0;
    double serverCpuMs = 0;
};

template <typename Work>
Timed timed(CounterReader& counters, Work&& work) {
    const ServerCounters before = counters.read();
    const Clock::time_point started = Clock::now();
    work();
    const double took = milliseconds(Clock::now() - started);
    return {took, workBetween(before, counters.read()).serverSeconds * 1000};
}

int stations(const std::string& conninfo, int count, int seconds, std::size_t rows, std::optional<int> pace) {
    ::alarm(overallLimitSeconds + static_cast<unsigned>(seconds));
    setUp(conninfo);
    const BatchDescription batch = numberedList("stations-" + std::to_string(::getpid()), rows);
    std::vector<std::unique_ptr<Station>> hosts;
    std::vector<std::unique_ptr<ClaimStore>> stores;
    const Clock::time_point registering = Clock::now();
    for (int i = 0; i < count; ++i) {
        hosts.push_back(makePosixStation());
        char name[16];
        std::snprintf(name, sizeof name, "%02d", i + 1);
        stores.push_back(openBenchmarkStation(*hosts.back(), conninfo, stationPrefix + name, batch));
        if (i == 0) {
            std::printf("register_ms %.1f\n", milliseconds(Clock::now() - registering));
        }
    }

    CounterReader counters(conninfo);
    const std::unique_ptr<Station> samplerHost = makePosixStation();
    PoolLink sampling(*samplerHost, conninfo, "pelimor benchmark sampler");
    if (std::optional<LinkFailure> failed = sampling.connect()) {
        fail("cannot reach the server: " + failed->message);
    }
    const ServerCounters before = counters.read();

    const auto length = std::chrono::seconds(seconds);
    const auto warmUp = std::min<Clock::duration>(longestWarmUp, std::chrono::milliseconds(length) / 5);
    std::vector<StationRun> runs(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    std::latch ready(count + 1);
    const Clock::time_point started = Clock::now() + 100ms;
    const Clock::time_point until = started + length;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            ready.arrive_and_wait();
            std::this_thread::sleep_until(started);
            if (pace) {
                const Clock::duration every = std::chrono::duration_cast<Clock::duration>(1s) / *pace;
                runStation(*stores[i], i + 1, until, runs[i], every, started + every * i / count);
            } else {
                runStation(*stores[i], i + 1, until, runs[i]);
            }
        });
    }
    ready.arrive_and_wait();
    ActivitySampler sampler(sampling, poolApplicationName(stationPrefix), sampleInterval);
    std::this_thread::sleep_until(started + warmUp);
    sampler.start();
    std::this_thread::sleep_until(until);
    const std::optional<std::string> samplingFailed = sampler.stop();
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double runSeconds = milliseconds(Clock::now() - started) / 1000;
    // The backends report their counts to the statistics once they are idle for a moment.
    std::this_thread::sleep_for(1500ms);
    const ServerCounters after = counters.read();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].failure.empty()) {
            fail("station " + std::to_string(i + 1) + ": " + runs[i].failure);
        }
    }
    if (samplingFailed) {
        fail("the sampling failed: " + *samplingFailed);
    }

    std::vector<double> claims, settlements, units, refreshes;
    std::size_t all = 0;
    for (const StationRun& run : runs) {
        all += run.units.size();
        for (const UnitTimes& unit : run.units) {
            if (unit.claimed >= started + warmUp && unit.claimed < until) {
                claims.push_back(unit.claimMs);
                settlements.push_back(unit.settleMs);
                units.push_back(unit.claimMs + unit.settleMs);
            }
        }
        refreshes.insert(refreshes.end(), run.refreshMs.begin(), run.refreshMs.end());
    }
    const double window = milliseconds(until - (started + warmUp)) / 1000;
    std::printf("stations %d\n", count);
    std::printf("pace %d\n", pace.value_or(0));
    std::printf("slots %d\n", slotsPerStation);
    std::printf("rows %zu\n", rows);
    std::printf("window_s %.2f\n", window);
    std::printf("units %zu\n", units.size());
    std::printf("units_all %zu\n", all);
    std::printf("units_per_s %.1f\n", static_cast<double>(units.size()) / window);
    printTimes("claim", claims);
    printTimes("settle", settlements);
    printTimes("unit", units);
    printTimes("refresh", refreshes);
    printActivity(sampler);
    printWork(workBetween(before, after), runSeconds);
    return 0;
}

// The report a supervisor reads: over every batch not complete (or the last one); how many identities
// those batches hold.
std::size_t readReport(PoolReader& reader) {
    const PoolReport report = reader.read(std::nullopt);
    if (report.refusal) {
        fail("the report failed: " + report.reason);
    }
    std::size_t identities = 0;
    for (const BatchReport& batch : report.batches) {
        identities += batch.rows;
    }
    return identities;
}

int registrations(const std::string& conninfo, int batches, std::size_t rows) {
    ::alarm(overallLimitSeconds + static_cast<unsigned>(batches) * 60);
    setUp(conninfo);
    CounterReader counters(conninfo);
    const std::unique_ptr<Station> station = makePosixStation();
    PoolReader reader(*station, conninfo);
    Timed total;
    for (int i = 1; i <= batches; ++i) {
        const BatchDescription batch =
            numberedList("batch" + std::to_string(i) + "-" + std::to_string(::getpid()), rows);
        // The registrar registers the batch, and stops once the server's work for it is counted.
        std::unique_ptr<ClaimStore> registrar;
        const Timed registered = timed(
            counters, [&] { registrar = openBenchmarkStation(*station, conninfo, "registrar", batch); });
        registrar.reset();
        total.ms += registered.ms;
        total.serverCpuMs += registered.serverCpuMs;
        std::size_t identities = 0;
        const Timed report = timed(counters, [&] { identities = readReport(reader); });
        std::printf("batch %d identities %zu register_ms %.1f register_server_cpu_ms %.1f report_ms %.1f "
                    "report_server_cpu_ms %.1f\n",
                    i, identities, registered.ms, registered.serverCpuMs, report.ms, report.serverCpuMs);
        std::fflush(stdout);
    }
    std::printf("register_total_ms %.1f\n", total.ms);
    std::printf("register_total_server_cpu_ms %.1f\n", total.serverCpuMs);
    return 0;
}

int reports(const std::string& conninfo, int times) {
    ::alarm(overallLimitSeconds);
    CounterReader counters(conninfo);
    const std::unique_ptr<Station> station = makePosixStation();
    PoolReader reader(*station, conninfo);
    std::vector<double> took;
    std::vector<double> serverCpu;
    std::size_t identities = 0;
    for (int i = 0; i < times; ++i) {
        const Timed report = timed(counters, [&] { identities = readReport(reader); });
        took.push_back(report.ms);
        serverCpu.push_back(report.serverCpuMs);
    }
    std::printf("report_identities %zu\n", identities);
    printTimes("report", took);
    printTimes("report_server_cpu", serverCpu);
    return 0;
}

// Every identity of a new batch of ROWS written by a claim of its own at one station, with its unit in one of
// eight slots: made in two statements (claiming them one by one through the store would take minutes).
void writeEveryIdentity(const std::string& conninfo, std::size_t rows) {
    const std::unique_ptr<Station> station = makePosixStation();
    const BatchDescription batch = numberedList("attempts-" + std::to_string(::getpid()), rows);
    openBenchmarkStation(*station, conninfo, "line-1", batch).reset();
    PoolLink link(*station, conninfo, "pelimor benchmark attempts");
    if (std::optional<LinkFailure> failed = link.connect()) {
        fail("cannot reach the server: " + failed->message);
    }
    for (const std::string_view statement :
         {std::string_view(
              "INSERT INTO pelimor_pool.claim (batch_id, row_number, station_id, session, device, "
              "slot, vendor_id, product_id, serial, again, started, ended, outcome) "
              "SELECT i.batch_id, i.row_number, s.id, 'benchmark', '/dev/usb/lp' || "
              "(i.row_number % 8), '1-1.' || (i.row_number % 8 + 1), '04b8', '0202', "
              "'SN-' || i.row_number, false, now(), now(), 'written' "
              "FROM pelimor_pool.identity i JOIN pelimor_pool.station s USING (batch_id) "
              "WHERE i.batch_id = (SELECT max(id) FROM pelimor_pool.batch) ORDER BY i.row_number"),
          std::string_view("UPDATE pelimor_pool.identity i SET state = 'written', claim = c.number "
                           "FROM pelimor_pool.claim c WHERE c.batch_id = i.batch_id "
                           "AND c.row_number = i.row_number")}) {
        const LinkAnswer answer = link.run(statement, {});
        if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
            fail("cannot write the identities: " + failed->message);
        }
    }
}

// The report over a batch of ROWS attempts, read TIMES times.
int attemptReports(const std::string& conninfo, std::size_t rows, int times) {
    ::alarm(overallLimitSeconds);
    setUp(conninfo);
    writeEveryIdentity(conninfo, rows);
    return reports(conninfo, times);
}

int positive(const char* text, const char* what) {
    const int value = std::atoi(text);
    if (value <= 0) {
        fail(std::string(what) + " must be a positive number");
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (arguments.size() >= 4 && arguments[0] == "stations") {
            return stations(
                arguments[1], positive(argv[3], "STATIONS"), positive(argv[4], "SECONDS"),
                arguments.size() > 4 ? static_cast<std::size_t>(positive(argv[5], "ROWS")) : defaultRows,
                arguments.size() > 5 ? std::optional<int>(positive(argv[6], "PACE")) : std::nullopt);
        }
        if (arguments.size() == 4 && arguments[0] == "register") {
            return registrations(arguments[1], positive(argv[3], "BATCHES"),
                                 static_cast<std::size_t>(positive(argv[4], "ROWS")));
        }
        if (arguments.size() == 3 && arguments[0] == "report") {
            return reports(arguments[1], positive(argv[3], "TIMES"));
        }
        if (arguments.size() == 4 && arguments[0] == "attempts") {
            return attemptReports(arguments[1], static_cast<std::size_t>(positive(argv[3], "ROWS")),
                                  positive(argv[4], "TIMES"));
        }
    } catch (const std::exception& failure) {
        fail(failure.what());
    }
    fail("usage: pool_scale_benchmark stations CONNINFO STATIONS SECONDS [ROWS [PACE]] | register CONNINFO "
         "BATCHES ROWS | report CONNINFO TIMES | attempts CONNINFO ROWS TIMES");
}
