#pragma once

#include "line/line_report.h"
#include "line/station.h"
#include "pool/pool_store.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the pool says of its batches, for the line's report (line/line_report.h): per batch its stations,
// every claim as an attempt, and the claims set aside for their units (interrupted), which a unit's return or
// a person's release settles. Read without changing anything, also while stations run.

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
