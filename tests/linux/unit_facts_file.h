#pragma once

#include "device/unit_facts.h"

#include <optional>
#include <string>

// What a test says of the unit behind a FIFO that stands for a printer node: its facts (vendor, product,
// serial, slot) in a file of its own, one "name=value" a line, which a test's station reads beside the node
// (tests/postgres/pool_station.cpp). The system's own device source reads these facts from sysfs instead.

void writeUnitFacts(const std::string& path, const UnitFacts& unit);
// Nothing when there is no such file.
std::optional<UnitFacts> readUnitFacts(const std::string& path);
