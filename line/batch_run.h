#pragma once

#include "line/batch_events.h"
#include "line/claim_store.h"
#include "line/identity_list.h"
#include "line/slots.h"
#include "line/station.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A batch run: gives the identities of a claim store to the units that are attached, each its own, until
// every identity is written or a stop is requested. Each device present goes through a small state machine
// of its own:
//
//   arrived -> opened -> claimed -> writing -> sent -> settled -> (detached: gone)
//      |          \-> carries (the unit already carries an identity: it gets no other)
//      |          \-> nothing free (every identity is written or under way: claimed again once one is freed)
//      \-> refused (no serial where one is required; the same unit as another device attached, or as one
//                   detached while its write is still under way)
//      \-> settling (could not be opened yet, just arrived: tried again quietly)
//             \-> unopenable (said once; tried again every `retry` until it opens or is detached)
//   left from before (present at the start, maybe the one written last) -> (detached: gone)
//
// A device is opened before it is claimed, so that nothing is recorded for a device that never opened, and
// the claim names the very unit that was opened; the claim is durable before the first byte goes out,
// and its settlement before the operator is told to detach the device. The store decides which identity a
// unit gets. Several units are written at once: each write runs on a worker thread of its own (a stalled
// device holds up only its own unit), while every call to the store and the observer stays on the thread
// that runs the batch; a write that ends wakes the batch. A unit detached while it is written is settled
// before it is forgotten. Every wait is the station's waitForDevices, which a stop request ends; writes
// under way when the batch stops are finished (each within the device's time limit) and recorded first.
//
// A store on a server (the pool) may be out of reach for a while: then no unit is claimed (one opened keeps
// its device open), and a write whose outcome could not be recorded keeps its claim, also once its device
// is detached, until the outcome is recorded; the store is asked again now and then. A unit that finds no
// identity free (the rest under way at other stations) is claimed again once one is.

struct BatchTiming {
    // How often a device that cannot be opened is tried again.
    std::chrono::milliseconds retry{250};
    // How long a device that has just appeared may refuse to open before that is said: a node may not be
    // ready (its permissions set, its reader started) the moment it shows.
    std::chrono::milliseconds settling{1000};
    // The longest single wait when nothing is due (a station that is told of arrivals returns earlier).
    std::chrono::milliseconds idle{30000};
};

// Which units a station writes.
struct UnitRules {
    // The slots of the fixture (device/unit_facts.h), as the system names them (line/slots.h); empty: every
    // unit. A device elsewhere (the office printer) or at a slot nobody knows is left alone, and said so
    // once.
    std::vector<std::string> slots;
    // Only units with a serial number are written; one without is refused, and said so.
    bool requireSerial = false;
    SlotNaming slotNaming = systemSlotNaming;
};

enum class UnitState : std::uint8_t {
    Arrived,        // seen; it is opened next
    Settling,       // could not be opened yet, shortly after it appeared; tried again quietly
    Unopenable,     // could not be opened, and that was said; tried again every `retry`
    Opened,         // open; it is claimed next (once the store can be reached)
    Claimed,        // the store holds a durable claim for it; it is written next
    Writing,        // its write runs on a worker
    Sent,           // the frames went out (or did not); the outcome is settled next (once the store can be
                    // reached, also after its device is detached)
    Settled,        // the outcome is recorded; it waits to be detached
    LeftFromBefore, // present when the run started and maybe the device written last; waits to be detached
    Carries,        // it already carries an identity of the batch; waits to be detached
    Refused,        // it is not written (UnitRefusal); waits to be detached
    NothingFree,    // no identity is free for it now; claimed again once one is
};

class BatchRun {
public:
    BatchRun(Station& station, ClaimStore& store, const IdentityList& list, BatchObserver& observer,
             BatchTiming timing = {}, UnitRules rules = {});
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
    // The devices present, from a listing that a second one confirms where a unit known to be present is
    // missing from it or named otherwise.
    std::vector<PresentDevice> listDevices();
    // Whether the device is in one of the fixture's slots (UnitRules::slots).
    bool inFixture(const PresentDevice& device) const;
    // Moves the unit on as far as it can go now; an end when the run ends there.
    std::optional<BatchEnd> advance(Unit& unit);
    // Whether the unit may be written here; the refusal is said when it may not.
    bool admit(Unit& unit);
    void open(Unit& unit);
    std::optional<BatchEnd> claim(Unit& unit);
    void startWrite(Unit& unit);
    // Waits for the unit's write to end (at once when it has) and closes its device.
    void finishWrite(Unit& unit);
    std::optional<BatchEnd> settle(Unit& unit);
    // How long the run may wait before a unit or the store is due again.
    std::chrono::milliseconds nextWait() const;
    // Asks the store whether it can record now; an end when it never will.
    std::optional<BatchEnd> checkStore();
    void storeLost(const StoreFailure& failure);
    // Ends the run: every device still open is closed, and the observer told.
    BatchEnd end(BatchEndKind kind, std::optional<StoreFailure> failure = std::nullopt,
                 std::optional<Claim> claim = std::nullopt);

    Station& station;
    ClaimStore& store;
    const IdentityList& list;
    BatchObserver& observer;
    BatchTiming timing;
    UnitRules rules;
    // The devices present, in the station's order, and those detached while their writes were under way.
    std::vector<std::unique_ptr<Unit>> units;
    // The devices outside the fixture's slots at the last look, each said once.
    std::vector<PresentDevice> leftAlone;
    bool askedForAttach = false;
    // The identities written when the operator was last asked for a device.
    std::size_t askedAtWritten = 0;
    bool storeDown = false;      // the store said it cannot be reached, and has not been reached since
    std::string lastUnreachable; // why it could not be reached, the last time
};
