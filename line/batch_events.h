#pragma once

#include "config/page_catalogue.h"
#include "line/claim_store.h"
#include "line/station.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a batch run reports as it goes, to an observer: a front end renders the events (the command line's
// text and JSON printers), the engine itself says nothing. Every event carries what a printer needs; none
// carries a secret.

// A device that is present but cannot be opened, and why.
struct UnopenableDevice {
    PresentDevice device;
    OpenProblem problem = OpenProblem::Other;
    std::optional<AccessProblem> access; // Permission: what to do about it
    std::string reason;                  // the system's words
};

// Why a unit attached is not written.
enum class UnitRefusal : std::uint8_t {
    WithoutSerial,     // the unit has no serial number, and the batch requires one
    SameUnitAsAnother, // another device attached names the same unit (vendor, product and serial)
};

struct RefusedUnit {
    PresentDevice device;
    UnitRefusal reason = UnitRefusal::WithoutSerial;
    std::u16string other; // SameUnitAsAnother: the other device's path
};

// A unit attached outside the fixture's slots (UnitRules::slots), which the batch leaves alone.
struct LeftAloneUnit {
    PresentDevice device;
    std::vector<std::string> slots; // the fixture's, as they were given
};

enum class WriteOutcome : std::uint8_t {
    Written, // every frame went out whole; the claim is settled as written
    Failed,  // a frame did not (a stalled device, one pulled out); the identity goes to the next device
};

struct WriteEnded {
    Claim claim;
    PresentDevice device;
    WriteOutcome outcome = WriteOutcome::Written;
    BatchProgress progress; // after the settlement
};

enum class BatchEndKind : std::uint8_t {
    Complete,     // every identity of the list is written
    Stopped,      // a stop request came first
    StoreFailure, // a claim could not be recorded (store): nothing went to the device
    OutcomeLost,  // a write's outcome could not be recorded (store, claim): the unit must be checked
};

struct BatchEnd {
    BatchEndKind kind = BatchEndKind::Complete;
    BatchProgress progress;
    std::optional<StoreFailure> store; // StoreFailure, OutcomeLost
    std::optional<Claim> claim;        // OutcomeLost: the claim whose outcome is not recorded
};

class BatchObserver {
public:
    virtual ~BatchObserver() = default;

    // An attempt an earlier run left without outcome, now recorded as interrupted; before `started`.
    virtual void interrupted(const Claim& claim) = 0;
    // The run starts: the page, and how far earlier runs got.
    virtual void started(PageKind page, BatchProgress progress) = 0;
    // No device is present: the batch waits for one to be attached, to give it `next` (a station of a pool
    // cannot promise it: another may take it first). Said again when the batch's progress changes meanwhile.
    virtual void waitingForAttach(const ListedIdentity& next, BatchProgress progress) = 0;
    // A device present when the run started may be the one written last (`last`): the batch waits until it
    // is detached before it gives it anything.
    virtual void waitingForDetach(const PresentDevice& device, const Claim& last, BatchProgress progress) = 0;
    // A device is present but cannot be opened: said once; the batch tries it again now and then (at most a
    // few times a second) and waits until it can be opened or is detached.
    virtual void cannotOpen(const UnopenableDevice& device, BatchProgress progress) = 0;
    // A write to a device ended, and its outcome is recorded: the device is to be detached.
    virtual void writeEnded(const WriteEnded& write) = 0;

    // Units known by their serial numbers and slots, several written at once. These have empty bodies, so
    // that an observer that does not show them need not name them.
    // The claim is recorded and its write starts (beside those of other units).
    virtual void writeStarted(const Claim& /*claim*/, const PresentDevice& /*device*/, BatchProgress) {}
    // The unit attached already carries an identity of the batch (or a unit of its serial is being given one
    // elsewhere now, at another station of a pool: carried.underWay): it gets no other, and is to be
    // detached.
    virtual void alreadyCarries(const PresentDevice& /*device*/, const CarriedIdentity& /*carried*/,
                                BatchProgress) {}
    // A unit attached is not written, and why; said once, until it is detached.
    virtual void unitRefused(const RefusedUnit& /*refused*/, BatchProgress) {}
    // A device the batch knew of is no longer attached.
    virtual void detached(const PresentDevice& /*device*/) {}
    // A unit attached outside the fixture's slots (--slots) is left alone: never opened, said once, until it
    // is detached.
    virtual void unitLeftAlone(const LeftAloneUnit& /*unit*/, BatchProgress) {}

    // Identities kept for the units of interrupted claims of earlier runs: no other unit gets them. Said
    // when the run starts (onlyThese false), and when nothing else is left to write and no device is
    // attached (onlyThese true). Empty bodies too.
    virtual void keptForUnits(const std::vector<Claim>& /*kept*/, bool /*onlyThese*/, BatchProgress) {}
    // The device is open, but gets nothing: the identities left are kept for other units (kept), or
    // under way with the units attached. Said once; it gets one should one come free.
    virtual void keptForOthers(const PresentDevice& /*device*/, const std::vector<Claim>& /*kept*/,
                               BatchProgress) {}

    // A store on a server (a pool of several stations). These have empty bodies too.
    // The device is open, but no identity is free now: the rest are under way at other stations of a pool
    // (or set aside for their units). Said once; the batch asks the store again now and then.
    virtual void nothingFree(const PresentDevice& /*device*/, BatchProgress) {}
    // The store cannot be reached now (a pool's server went away): no device is claimed until it can, and
    // the batch tries again now and then. Said once, until storeReachable.
    virtual void storeUnreachable(const StoreFailure& /*failure*/, BatchProgress) {}
    virtual void storeReachable(BatchProgress) {}
    // A write ended but its outcome could not be recorded yet: its unit is to stay attached until it is
    // (writeEnded follows then). Said once for the write.
    virtual void outcomePending(const Claim& /*claim*/, const PresentDevice& /*device*/) {}
    // The run ends.
    virtual void ended(const BatchEnd& end) = 0;
};
