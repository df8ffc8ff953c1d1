#pragma once

#include "line/journal_store.h"
#include "line/station.h"

#include <cstddef>
#include <memory>
#include <string>

// What the pool's benchmark programs share: the lists they register and the stations they open on them.

// A list of `rows` identities named after the list (LIST-2, LIST-3, ...: rows as a spreadsheet numbers them).
BatchDescription numberedList(const std::string& list, std::size_t rows);

// The station's store on the list's batch, registered by the first station to come; the program ends, saying
// why, when the pool refuses it.
std::unique_ptr<ClaimStore> openBenchmarkStation(Station& station, const std::string& conninfo,
                                                 const std::string& name, const BatchDescription& batch);
