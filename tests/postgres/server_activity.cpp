#include "tests/postgres/server_activity.h"

#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// What the stations' backends wait on while they run a command, and the locks that somebody waits for. A
// backend waiting for a lock is named with what it runs and what the backends it waits for run (the pool's
// function or table its statement names first).
constexpr std::string_view sampleStatement =
    "SELECT 'wait', coalesce(a.wait_event_type || ' ' || a.wait_event, 'running') || CASE WHEN "
    "a.wait_event_type = 'Lock' THEN ': ' || substring(a.query FROM 'pelimor_pool\\.(\\w+)') || ' waits for "
    "' || "
    "(SELECT coalesce(string_agg(DISTINCT coalesce(substring(b.query FROM 'pelimor_pool\\.(\\w+)'), "
    "b.application_name), ', '), '?') FROM pg_catalog.pg_stat_activity b "
    "WHERE b.pid = ANY (pg_catalog.pg_blocking_pids(a.pid))) ELSE '' END, count(*)::integer "
    "FROM pg_catalog.pg_stat_activity a WHERE a.application_name LIKE $1 AND a.state = 'active' "
    "AND a.pid <> pg_backend_pid() GROUP BY 2 "
    "UNION ALL SELECT 'ungranted', locktype || ' ' || mode, count(*)::integer FROM pg_catalog.pg_locks "
    "WHERE NOT granted GROUP BY 2";

constexpr std::string_view countersStatement =
    "SELECT (SELECT xact_commit FROM pg_catalog.pg_stat_database WHERE datname = current_database()), "
    "w.wal_sync, w.wal_write, (SELECT string_agg(pid::text, ' ') FROM pg_catalog.pg_stat_activity) "
    "FROM pg_catalog.pg_stat_wal w";

double seconds(const struct timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User and system CPU seconds of a process; nothing when it has gone.
std::optional<double> processSeconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    // The fields after the command's name, which is in brackets and may hold spaces: from the state (3rd).
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) { // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds the machine spent busy, all processors together.
double machineBusySeconds() {
    std::ifstream file("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    file >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return (user + nice + system + irq + softirq + steal) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace

ServerWork workBetween(const ServerCounters& before, const ServerCounters& after) {
    ServerWork work;
    work.seconds = std::chrono::duration<double>(after.readAt - before.readAt).count();
    work.commits = after.commits - before.commits;
    work.walSyncs = after.walSyncs - before.walSyncs;
    work.walWrites = after.walWrites - before.walWrites;
    // A process that was not there at the first reading started meanwhile: all its time is of this work.
    for (const auto& [pid, used] : after.serverSeconds) {
        const auto earlier = before.serverSeconds.find(pid);
        work.serverSeconds += used - (earlier != before.serverSeconds.end() ? earlier->second : 0);
    }
    work.ownSeconds = after.ownSeconds - before.ownSeconds;
    work.machineBusySeconds = after.machineBusySeconds - before.machineBusySeconds;
    return work;
}

std::optional<ServerCounters> readServerCounters(PoolLink& link, std::string& failure) {
    const LinkAnswer answer = link.run(countersStatement);
    if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
        failure = failed->message;
        return std::nullopt;
    }
    const PoolRows& rows = std::get<PoolRows>(answer);
    ServerCounters counters;
    counters.readAt = std::chrono::steady_clock::now();
    counters.commits = rows.number(0, 0);
    counters.walSyncs = rows.number(0, 1);
    counters.walWrites = rows.number(0, 2);
    std::istringstream pids(rows.text(0, 3));
    for (int pid = 0; pids >> pid;) {
        if (const std::optional<double> used = processSeconds(pid)) {
            counters.serverSeconds[pid] = *used;
        }
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    counters.ownSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    counters.machineBusySeconds = machineBusySeconds();
    return counters;
}

ActivitySampler::ActivitySampler(PoolLink& connected, std::string applicationPrefix,
                                 std::chrono::milliseconds every)
    : link(connected), prefix(std::move(applicationPrefix)), interval(every) {}

ActivitySampler::~ActivitySampler() {
    stop();
}

void ActivitySampler::start() {
    worker = std::thread([this] {
        while (!stopping.load() && !failure) {
            const auto next = std::chrono::steady_clock::now() + interval;
            sample();
            std::this_thread::sleep_until(next);
        }
    });
}

std::optional<std::string> ActivitySampler::stop() {
    stopping.store(true);
    if (worker.joinable()) {
        worker.join();
    }
    return failure;
}

void ActivitySampler::sample() {
    const LinkAnswer answer = link.run(sampleStatement, {prefix + "%"});
    if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
        failure = failed->message;
        return;
    }
    const PoolRows& rows = std::get<PoolRows>(answer);
    ++taken;
    for (int row = 0; row < rows.count(); ++row) {
        std::map<std::string, int>& counted = rows.text(row, 0) == "wait" ? seen : waiting;
        counted[rows.text(row, 1)] += static_cast<int>(rows.number(row, 2));
    }
}
