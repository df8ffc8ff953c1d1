/*
 * Turns a unit's facts into name=value lines and back. The writer fills a file beside the target,
 * closes it and renames it over the old one; the reader takes the lines in whatever order they
 * come and skips names it does not know.
 */
#include "tests/linux/unit_facts_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

void writeUnitFacts(const std::string& path, const UnitFacts& unit) {
    // Made aside and moved into place, so that a station never reads half of it.
    const std::string aside = path + ".part";
    {
        std::ofstream file(aside, std::ios::binary | std::ios::trunc);
        file << "vendor=" << unit.vendorId << "\nproduct=" << unit.productId << "\nserial=" << unit.serial
             << "\nslot=" << unit.slot << "\n";
        if (!file) {
            throw std::runtime_error("cannot write " + aside);
        }
    }
    std::filesystem::rename(aside, path);
}

std::optional<UnitFacts> readUnitFacts(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    UnitFacts unit;
    for (std::string line; std::getline(file, line);) {
        const std::size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        // Only the first '=' splits, so "serial=A=B" gives "A=B"; a line without one counts as a
        // name with an empty value.
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (name == "vendor") {
            unit.vendorId = value;
        } else if (name == "product") {
            unit.productId = value;
        } else if (name == "serial") {
            unit.serial = value;
        } else if (name == "slot") {
            unit.slot = value;
        }
    }
    // The file does not carry the source, so it follows from whether a serial was read.
    unit.serialSource = unit.serial.empty() ? UnitFacts::SerialSource::None : UnitFacts::SerialSource::Usb;
    return unit;
}
