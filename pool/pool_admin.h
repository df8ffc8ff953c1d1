#pragma once

#include "line/station.h"
#include "pool/pool_store.h"

#include <cstdint>
#include <optional>
#include <string>

// What a person does to the pool besides running stations: making its schema as the role that owns it,
// and releasing a claim set aside for a unit that will not come back to a station.

struct PoolSetup {
    std::optional<PoolRefusal> refusal; // Unreachable, SignIn, Refused, CannotCreate, OtherVersion, NotOurs,
                                        // Stopped
    std::string reason;
    std::optional<SignInFailure> signIn; // SignIn
    int version = 0;
    bool created = false; // made now (else it was there)
};

PoolSetup setUpPool(Station& station, const std::string& conninfo);

enum class ReleaseAnswer : std::uint8_t {
    Released,
    NoClaim,     // no claim of that number
    NotSetAside, // settled, or handed to its unit again since
    UnderWay,    // its station runs and is writing it now
    UnitCarries, // --carried, but the claim's unit carries another identity of the pool
};

struct ReleaseOutcome {
    std::optional<PoolRefusal> refusal; // the pool could not be used (as for setup)
    std::string reason;
    std::optional<SignInFailure> signIn;
    int version = 0;
    ReleaseAnswer answer = ReleaseAnswer::NoClaim;
    std::int64_t batch = 0;
    std::size_t row = 0;
    std::string identity;
    std::string station;
};

// Releases the claim: its identity is free again, or, `carried`, written by that claim (the person found
// its unit carrying it). Recorded with who, why, when and the database role.
ReleaseOutcome releaseClaim(Station& station, const std::string& conninfo, std::uint64_t claim,
                            const std::string& by, const std::string& reason, bool carried);
