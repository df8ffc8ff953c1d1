#pragma once

#include "line/line_unit.h"
#include "line/listed_identity.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a batch keeps which identity went to which unit: it hands out the identities of the list, one claim
// per unit, and records how each claim ended. A unit is never written without a durable claim, and a claim
// is settled durably before the operator is told to detach the unit. The journal file of one station is the
// first store (line/journal_store.h).

// An identity handed to a unit. The number tells the store's claims apart: a claim is settled by its number,
// and only while it is still the store's open claim for that unit.
struct Claim {
    std::uint64_t number = 0;
    ListedIdentity identity;
    LineUnit unit;
    std::string started; // when it was claimed (the journal's time)
    // The identity of this unit's own interrupted claim, handed to the same unit again: whether it received
    // it then is not known, and it must not carry two.
    bool again = false;
};

enum class ClaimOutcome : std::uint8_t {
    Written, // every frame went out whole
    Failed,  // a frame did not; the identity goes to the next unit
};

enum class StoreProblem : std::uint8_t {
    CannotWrite, // a record could not be made durable (reason: the system's words)
    Replaced,    // the journal's path no longer leads to the file this batch holds (deleted, moved, replaced)
    NotOurs,     // the claim is no longer this batch's to settle
    Unreachable, // the store's server cannot be reached now (reason: why); asked again later, it may be
};

struct StoreFailure {
    StoreProblem problem = StoreProblem::CannotWrite;
    std::string reason;
};

// A unit that already carries an identity of the batch: it is given no other.
struct CarriedIdentity {
    ListedIdentity identity;
    std::string written; // when it was written to the unit (the journal's time)
    // Not written yet: a unit of the same serial is being given it elsewhere now (through another device,
    // or at another station of a pool); `written` is then when that claim began.
    bool underWay = false;
};

// A claim asked for: the claim; or the identity the unit already carries (no claim); or nothing when no
// identity is free (every one written, or the rest under way at other stations of a pool); or why the store
// could not make it.
struct ClaimResult {
    std::optional<Claim> claim;
    std::optional<CarriedIdentity> carried;
    std::optional<StoreFailure> failure;
};

struct BatchProgress {
    std::size_t written = 0; // distinct identities written
    std::size_t total = 0;   // the identities of the list
};

class ClaimStore {
public:
    virtual ~ClaimStore() = default;

    virtual BatchProgress progress() const = 0;
    // The identity the next claim would take, to tell the operator; nothing when every one is written.
    virtual std::optional<ListedIdentity> nextFree() const = 0;
    // Claims an identity for the unit, durably, before any byte goes to it: the identity of its own
    // interrupted claim again if it has one, else the next free identity; none when the unit (by serial)
    // already carries an identity of the batch or is being given one now (carried, underWay). A failure
    // only when the store cannot record.
    virtual ClaimResult claim(const LineUnit& unit) = 0;
    // Settles the claim with its outcome (and, when it failed, why), durably.
    virtual std::optional<StoreFailure> settle(const Claim& claim, ClaimOutcome outcome,
                                               const std::string& reason) = 0;
    // The claims earlier runs left without an outcome (the tool stopped during the write), settled as
    // interrupted when the store was opened: whether their units received them is not known.
    virtual const std::vector<Claim>& interrupted() const = 0;
    // The identities kept for the units of their interrupted claims (units known by their serials), not
    // handed to them again since: no other unit gets them. Each as its last claim names it. A store that
    // keeps none for a station to tell of (a pool, whose other stations may take them) has none here.
    virtual std::vector<Claim> keptForUnits() const { return {}; }
    // The last claim that was written, whose unit may still be attached from before a restart.
    virtual std::optional<Claim> lastWritten() const = 0;
    // Whether claims and outcomes can be recorded now. A store on a server (the pool) finds out here, at
    // most every so often: it connects again when its connection was lost, and learns what other stations
    // did meanwhile (progress, nextFree). Unreachable while its server cannot be reached; any other failure
    // ends the batch.
    virtual std::optional<StoreFailure> check() { return std::nullopt; }
    // How often check() has something to learn: a batch that waits asks at least this often. Nothing: only
    // this station changes what the store holds.
    virtual std::optional<std::chrono::milliseconds> checkInterval() const { return std::nullopt; }
};
