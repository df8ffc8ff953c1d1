#pragma once

#include "pool/pool_link.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What a PostgreSQL server does while the pool's stations run, for the pool's scale benchmark: what the
// stations' backends wait on, sampled from pg_stat_activity, and the locks nobody was granted yet, from
// pg_locks; the server's commits and WAL flushes (pg_stat_database, pg_stat_wal); and the processor time of
// the server's processes, of this process and of the whole machine (/proc).

// The server's and the machine's counters at one moment.
struct ServerCounters {
    std::chrono::steady_clock::time_point readAt;
    std::int64_t commits = 0;            // pg_stat_database.xact_commit of the database
    std::int64_t walSyncs = 0;           // pg_stat_wal.wal_sync: WAL flushed to the disk
    std::int64_t walWrites = 0;          // pg_stat_wal.wal_write
    std::map<int, double> serverSeconds; // CPU seconds of each server process (/proc/PID/stat), by pid
    double ownSeconds = 0;               // CPU seconds of this process
    double machineBusySeconds = 0;       // CPU seconds of the whole machine, all processors (/proc/stat)
};

// What changed between two readings.
struct ServerWork {
    double seconds = 0; // between the readings
    std::int64_t commits = 0;
    std::int64_t walSyncs = 0;
    std::int64_t walWrites = 0;
    double serverSeconds = 0; // of the processes present at the second reading (a backend that ended between
                              // the two is not counted)
    double ownSeconds = 0;
    double machineBusySeconds = 0;
};

ServerWork workBetween(const ServerCounters& before, const ServerCounters& after);

// Samples, on a connection of its own, the backends whose application name starts with `applicationPrefix`
// while they run commands: what each waits on (pg_stat_activity: a heavyweight "Lock", an "LWLock", "IO",
// or nothing, running), and every lock not granted (pg_locks), every `interval` until stopped.
class ActivitySampler {
public:
    ActivitySampler(PoolLink& link, std::string applicationPrefix, std::chrono::milliseconds interval);
    ~ActivitySampler();
    ActivitySampler(const ActivitySampler&) = delete;
    ActivitySampler& operator=(const ActivitySampler&) = delete;

    void start();
    // Stops sampling; the failure that ended it early, if any.
    std::optional<std::string> stop();

    int samples() const { return taken; }
    // Backends seen per wait ("running", "LWLock WALWrite", "Lock transactionid", ...), over all samples.
    const std::map<std::string, int>& waits() const { return seen; }
    // Locks not granted ("advisory ExclusiveLock", ...), over all samples.
    const std::map<std::string, int>& ungranted() const { return waiting; }

private:
    void sample();

    PoolLink& link;
    std::string prefix;
    std::chrono::milliseconds interval;
    std::atomic<bool> stopping{false};
    std::thread worker;
    std::optional<std::string> failure;
    int taken = 0;
    std::map<std::string, int> seen;
    std::map<std::string, int> waiting;
};

// The counters now, read through `link` (connected to the database the stations use).
std::optional<ServerCounters> readServerCounters(PoolLink& link, std::string& failure);
