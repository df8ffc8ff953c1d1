/*
 * Builds the batch that a benchmark registers and opens a station's store on it.
 */
#include "tests/postgres/benchmark_stations.h"

#include "pool/pool_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

BatchDescription numberedList(const std::string& list, std::size_t rows) {
    BatchDescription batch{{"printer-alibaba", rows, list, "settings", rows + 1}, {}};
    batch.identities.reserve(rows);
    // For three rows the numbers are 2, 3 and 4, so the last one equals the rows + 1 given to the
    // batch above.
    for (std::size_t row = 2; row <= rows + 1; ++row) {
        batch.identities.push_back({row, "a1B2c3", list + "-" + std::to_string(row)});
    }
    return batch;
}

std::unique_ptr<ClaimStore> openBenchmarkStation(Station& station, const std::string& conninfo,
                                                 const std::string& name, const BatchDescription& batch) {
    PoolStoreOpening opening = openPoolStore(station, {conninfo, name}, batch);
    if (!opening.store) {
        std::fprintf(stderr, "%s: the pool refused %s: %s\n", program_invocation_short_name, name.c_str(),
                     opening.reason.c_str());
        // exit does not unwind the stack, so the callers' local objects are not destroyed.
        std::exit(1);
    }
    return std::move(opening.store);
}
