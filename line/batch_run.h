#pragma once

#include "line/batch_events.h"
#include "line/claim_store.h"
#include "line/identity_list.h"
#include "line/station.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A batch run: gives the identities of a claim store to the devices that are attached, device after device,
// until every identity is written or a stop is requested. Each device present goes through a small state
// machine of its own:
//
//   arrived -> opened -> claimed -> sent -> settled -> (detached: gone)
//      \-> settling (could not be opened yet, just arrived: tried again quietly)
//             \-> unopenable (said once; tried again every `retry` until it opens or is detached)
//   left from before (present at the start, maybe the one written last) -> (detached: gone)
//
// A device is opened before it is claimed, so that nothing is recorded for a device that never opened, and
// the claim names the very device that was opened; the claim is durable before the first byte goes out,
// and its settlement before the operator is told to detach the device. Every wait is the station's
// waitForDevices, which a stop request ends.
//
// A store on a server (the pool) may be out of reach for a while: then no device is claimed, a write whose
// outcome could not be recorded keeps its claim (and its place, should its device be detached) until the
// outcome is recorded, and the store is asked again now and then. A device opened when no identity is free
// (the rest under way at other stations) asks again now and then too.

struct BatchTiming {
    // How often a device that cannot be opened is tried again.
    std::chrono::milliseconds retry{250};
    // How long a device that has just appeared may refuse to open before that is said: a node may not be
    // ready (its permissions set, its reader started) the moment it shows.
    std::chrono::milliseconds settling{1000};
    // The longest single wait when nothing is due.
    std::chrono::milliseconds idle{1000};
};

enum class UnitState : std::uint8_t {
    Arrived,    // seen; it is opened next
    Settling,   // could not be opened yet, shortly after it appeared; tried again quietly
    Unopenable, // could not be opened, and that was said; tried again every `retry`
    Opened,     // open; it is claimed next (at nextTry, when no identity was free or the store unreachable)
    Claimed,    // the store holds a durable claim for it; it is written next
    Sent,       // the frames went out (or did not); the outcome is settled next (again, while the store is
                // unreachable, also once the device is gone)
    Settled,    // the outcome is recorded; it waits to be detached
    LeftFromBefore, // present when the run started and maybe the device written last; waits to be detached
};

class BatchRun {
public:
    BatchRun(Station& station, ClaimStore& store, const IdentityList& list, BatchObserver& observer,
             BatchTiming timing = {});
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Runs until every identity is written, a stop is requested or the store fails; the observer was told
    // the same end.
    BatchEnd run();

private:
    struct Unit;
    using Clock = std::chrono::steady_clock;

    // Takes in the devices present: a unit for each new one, none any more for those gone.
    void look(bool first);
    // Moves the unit on as far as it can go now; an end when the run ends there.
    std::optional<BatchEnd> advance(Unit& unit);
    void open(Unit& unit);
    std::optional<BatchEnd> claim(Unit& unit);
    void send(Unit& unit);
    std::optional<BatchEnd> settle(Unit& unit);
    // How long the run may wait before a unit is due again.
    std::chrono::milliseconds nextWait() const;
    // Asks the store whether it can record now; an end when it never will.
    std::optional<BatchEnd> checkStore();
    void storeLost(const StoreFailure& failure);
    // A unit whose outcome is not recorded yet, if any.
    const Unit* pendingOutcome() const;
    // Ends the run: every device still open is closed, and the observer told.
    BatchEnd end(BatchEndKind kind, std::optional<StoreFailure> failure = std::nullopt,
                 std::optional<Claim> claim = std::nullopt);

    Station& station;
    ClaimStore& store;
    const IdentityList& list;
    BatchObserver& observer;
    BatchTiming timing;
    std::vector<std::unique_ptr<Unit>> units; // the devices present, in the station's order
    bool askedForAttach = false;
    bool storeDown = false;      // the store said it cannot be reached, and has not been reached since
    std::string lastUnreachable; // why it could not be reached, the last time
};
