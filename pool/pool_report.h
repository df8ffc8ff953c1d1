#pragma once

#include "line/station.h"
#include "pool/pool_store.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the pool says of its batches, for the line's supervisor: per batch, how far it got, and per station
// what it wrote, what failed and what was interrupted, and how fast it goes; and the claims set aside for
// their units (interrupted), which a unit's return or a person's release settles. Read without changing
// anything, also while stations run.

struct StationReport {
    std::string name;
    std::string host;
    bool running = false; // its process is connected now
    std::size_t written = 0;
    std::size_t failed = 0;
    std::size_t interrupted = 0; // claims interrupted (or of a station no longer running) and not handed on
    std::size_t underWay = 0;
    std::string first; // its first claim began (the server's UTC time); empty when it made none
    std::string last;  // its last claim began or ended
    // Written units per hour over its working time (from its first claim to its last outcome); nothing
    // before two units are written.
    std::optional<double> unitsPerHour;
};

// A claim that holds its identity for its unit while nobody knows whether the unit received it.
struct SetAsideClaim {
    std::uint64_t number = 0;
    std::size_t row = 0;
    std::string productKey;
    std::string identity;
    std::string station;
    std::string device;
    std::string slot;
    std::string vendorId;
    std::string productId;
    std::string serial; // empty: a unit without a serial (only a person's release settles it)
    std::string started;
    bool failedAgain = false; // written to its unit again, which failed: the unit may carry it from before
};

struct BatchReport {
    std::int64_t number = 0;
    std::string page;
    std::size_t rows = 0;
    std::size_t written = 0;
    std::size_t underWay = 0;
    std::size_t setAside = 0;
    std::size_t free = 0;
    std::string registered;
    std::string registeredBy;
    std::vector<StationReport> stations; // by name
    std::vector<SetAsideClaim> setAsideClaims;
};

struct PoolReport {
    std::optional<PoolRefusal> refusal; // Unreachable, SignIn, Refused, OtherVersion, NotOurs, Stopped
    std::string reason;
    std::optional<SignInFailure> signIn; // SignIn
    int version = 0;
    bool noSchema = false;            // the pool was never used: no batch
    bool noSuchBatch = false;         // the batch asked for is not in the pool
    std::vector<BatchReport> batches; // the one asked for; else those not complete, else the last registered
};

// Reads reports from one connection, made again when it went (for --watch).
class PoolReader {
public:
    PoolReader(Station& station, const std::string& conninfo);
    ~PoolReader();
    PoolReader(const PoolReader&) = delete;
    PoolReader& operator=(const PoolReader&) = delete;

    PoolReport read(std::optional<std::int64_t> batch);

private:
    class Link;
    std::unique_ptr<Link> link;
};
