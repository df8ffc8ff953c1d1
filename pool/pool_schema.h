#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class PoolLink; // pool/pool_link.h

// The pool's tables and functions, in a schema of their own with a version. The tool makes them on first
// use (or `pelimor-cli pool setup`, as the role that owns them); a station's role needs no more than to read,
// add and change rows (docs/production-line.md: the least rights of a station's role).

inline constexpr std::string_view poolSchema = "pelimor_pool";
inline constexpr int poolSchemaVersion = 1;

// The advisory locks of the pool, in two-key form: a running station holds (stationLock, its number) for as
// long as its connection lasts; claims of one unit follow one another under (unitLock, a hash of the unit).
inline constexpr std::int32_t stationLock = 0x506C6D72; // "Plmr"
inline constexpr std::int32_t unitLock = 0x506C6D75;    // "Plmu"

enum class SchemaRefusal : std::uint8_t {
    Unreachable,  // reason: why the server cannot be reached
    Refused,      // reason: the server's words (the role may not read the schema, ...)
    CannotCreate, // reason: the server's words (the role may not create a schema, ...)
    OtherVersion, // version: the schema's
    NotOurs,      // a schema of that name that is not the pool's
};

struct SchemaCheck {
    std::optional<SchemaRefusal> refusal;
    std::string reason;
    int version = 0;
    bool created = false; // made now
};

// Makes sure the pool's schema is there, in this version: made when it is missing, one connection at a time.
SchemaCheck ensurePoolSchema(PoolLink& link);
// The schema's version as it is, without making it: 0 when there is none.
SchemaCheck readPoolSchema(PoolLink& link);
