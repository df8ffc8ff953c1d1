#include "line/batch_run.h"

#include "config/text.h"
#include "device/frames.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <utility>

namespace {

// The unit behind a device, as a claim names it.
LineUnit claimedUnit(const PresentDevice& device) {
    const UnitFacts& facts = device.unit;
    return {toUtf8(device.path), facts.slot, facts.vendorId, facts.productId,
            facts.hasSerial() ? facts.serial : std::string()};
}

// Whether two listings name the same unit at the same place: a node name the system gave another unit in
// the meantime (detached and attached between two looks) is another unit.
bool sameListing(const PresentDevice& known, const PresentDevice& listed) {
    const UnitFacts& a = known.unit;
    const UnitFacts& b = listed.unit;
    return known.path == listed.path && a.slot == b.slot && a.vendorId == b.vendorId &&
           a.productId == b.productId && a.serial == b.serial;
}

// The identities kept for units by earlier runs: those whose interrupted claims this run recorded (and told
// of) are left out.
std::vector<Claim> keptFromEarlierRuns(const ClaimStore& store) {
    std::vector<Claim> kept = store.keptForUnits();
    const std::vector<Claim>& interrupted = store.interrupted();
    std::erase_if(kept, [&](const Claim& claim) {
        return std::any_of(interrupted.begin(), interrupted.end(),
                           [&](const Claim& recorded) { return recorded.number == claim.number; });
    });
    return kept;
}

} // namespace

// One device present, and where it stands.
struct BatchRun::Unit {
    PresentDevice device;
    UnitState state = UnitState::Arrived;
    bool present = true; // false: detached while its claim was open; forgotten once it is settled
    Clock::time_point arrived;
    Clock::time_point nextTry;                    // Settling, Unopenable: when it is tried again
    std::optional<OpenProblem> said;              // Unopenable: the problem the operator was told of
    std::unique_ptr<DeviceConnection> connection; // Opened, Claimed, Writing
    std::optional<Claim> claim;                   // Claimed, Writing, Sent
    WriteOutcome outcome = WriteOutcome::Failed;  // Sent (written by the worker before `written` is set)
    std::thread worker;                           // Writing
    std::atomic<bool> written{false};             // the worker is done
    bool nothingFreeSaid = false;                 // NothingFree: the operator was told
    bool pendingSaid = false; // Sent: the operator was told to keep it attached until its outcome is recorded

    ~Unit() {
        if (worker.joinable()) {
            worker.join();
        }
    }
};

BatchRun::BatchRun(Station& host, ClaimStore& claims, const IdentityList& identities, BatchObserver& watcher,
                   BatchTiming times, UnitRules unitRules)
    : station(host), store(claims), list(identities), observer(watcher), timing(times),
      rules(std::move(unitRules)) {}

BatchRun::~BatchRun() = default;

BatchEnd BatchRun::run() {
    station.catchStopRequests();
    for (const Claim& claim : store.interrupted()) {
        observer.interrupted(claim);
    }
    observer.started(list.page, store.progress());
    // Said while other identities are free; with nothing else left, the wait for those units says it.
    if (const std::vector<Claim> kept = keptFromEarlierRuns(store); !kept.empty() && store.nextFree()) {
        observer.keptForUnits(kept, false, store.progress());
    }
    const auto complete = [this] {
        const BatchProgress progress = store.progress();
        return progress.written >= progress.total;
    };
    bool first = true;
    while (!complete()) {
        if (station.stopRequested()) {
            return end(BatchEndKind::Stopped);
        }
        if (std::optional<BatchEnd> ended = checkStore()) {
            return *ended;
        }
        look(first);
        first = false;
        // Settling one unit may free an identity for another that found none: a second pass gives it.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < units.size(); ++i) {
                if (std::optional<BatchEnd> ended = advance(*units[i])) {
                    return *ended;
                }
                if (complete()) {
                    return end(BatchEndKind::Complete); // the last one: complete, its device detached or not
                }
            }
        }
        std::erase_if(units, [](const std::unique_ptr<Unit>& unit) {
            return !unit->present && unit->state == UnitState::Settled;
        });
        const bool none = std::none_of(units.begin(), units.end(),
                                       [](const std::unique_ptr<Unit>& unit) { return unit->present; });
        if (none && !storeDown) {
            const BatchProgress progress = store.progress();
            if (const std::optional<ListedIdentity> next = store.nextFree()) {
                // Asked again when the batch got on meanwhile (at the other stations of a pool).
                if (!askedForAttach || progress.written != askedAtWritten) {
                    askedAtWritten = progress.written;
                    observer.waitingForAttach(*next, progress);
                }
            } else if (const std::vector<Claim> kept = store.keptForUnits();
                       !kept.empty() && !askedForAttach) {
                observer.keptForUnits(kept, true, progress);
            }
        }
        askedForAttach = none && !storeDown;
        station.waitForDevices(nextWait());
    }
    return end(BatchEndKind::Complete);
}

// A system may list its devices while one of them is being removed and show it half gone: under Wine the
// device setup functions read an interface's registration while it is being deleted, and give its unit
// without the slot it had, or skip the interface listed after one whose registration was just deleted. Taken
// at its word, such a listing makes one removal a detach, an arrival of "another" unit (told it already
// carries its identity) and a second detach. So a listing in which a unit known to be present is missing or
// named otherwise is taken once the next listing agrees with it; the listings of an arrival are taken at
// once.
std::vector<PresentDevice> BatchRun::listDevices() {
    constexpr int mostListings = 4;
    const auto listedIn = [](const std::vector<PresentDevice>& listing, const PresentDevice& known) {
        return std::any_of(listing.begin(), listing.end(),
                           [&](const PresentDevice& device) { return sameListing(known, device); });
    };
    const auto losesAKnownUnit = [&](const std::vector<PresentDevice>& listing) {
        return std::any_of(units.begin(), units.end(),
                           [&](const std::unique_ptr<Unit>& unit) {
                               return unit->present && !listedIn(listing, unit->device);
                           }) ||
               std::any_of(leftAlone.begin(), leftAlone.end(),
                           [&](const PresentDevice& known) { return !listedIn(listing, known); });
    };
    const auto sameListings = [](const std::vector<PresentDevice>& a, const std::vector<PresentDevice>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameListing);
    };
    std::vector<PresentDevice> listed = station.presentDevices();
    for (int listings = 1; listings < mostListings && losesAKnownUnit(listed); ++listings) {
        std::vector<PresentDevice> again = station.presentDevices();
        if (sameListings(again, listed)) {
            break;
        }
        listed = std::move(again);
    }
    return listed;
}

bool BatchRun::inFixture(const PresentDevice& device) const {
    return rules.slots.empty() ||
           std::any_of(rules.slots.begin(), rules.slots.end(), [&](const std::string& slot) {
               return sameSlot(slot, device.unit.slot, rules.slotNaming);
           });
}

void BatchRun::look(bool first) {
    std::vector<PresentDevice> present = listDevices();
    // Those outside the fixture are never opened; each is said once, until it is detached.
    const auto outsideBegin = std::stable_partition(
        present.begin(), present.end(), [this](const PresentDevice& device) { return inFixture(device); });
    std::vector<PresentDevice> outside(std::make_move_iterator(outsideBegin),
                                       std::make_move_iterator(present.end()));
    present.erase(outsideBegin, present.end());
    for (const PresentDevice& device : outside) {
        if (std::none_of(leftAlone.begin(), leftAlone.end(),
                         [&](const PresentDevice& known) { return sameListing(known, device); })) {
            observer.unitLeftAlone({device, rules.slots}, store.progress());
        }
    }
    leftAlone = std::move(outside);
    std::vector<std::unique_ptr<Unit>> seen;
    seen.reserve(present.size());
    const std::optional<Claim> last = first ? store.lastWritten() : std::nullopt;
    for (PresentDevice& device : present) {
        const auto known = std::find_if(units.begin(), units.end(), [&](const std::unique_ptr<Unit>& unit) {
            return unit != nullptr && unit->present && sameListing(unit->device, device);
        });
        if (known != units.end()) {
            seen.push_back(std::move(*known));
            continue;
        }
        auto unit = std::make_unique<Unit>();
        unit->device = std::move(device);
        unit->arrived = station.monotonicNow();
        if (last && !unit->device.unit.hasSerial() && toUtf8(unit->device.path) == last->unit.device) {
            unit->state = UnitState::LeftFromBefore;
            observer.waitingForDetach(unit->device, *last, store.progress());
        }
        seen.push_back(std::move(unit));
    }
    // Those no longer listed are gone; one whose claim is open stays until its outcome is recorded.
    for (std::unique_ptr<Unit>& unit : units) {
        if (unit == nullptr) {
            continue;
        }
        if (unit->present) {
            unit->present = false;
            observer.detached(unit->device);
        }
        if (unit->state == UnitState::Opened) {
            unit->connection.reset();
        } else if (unit->claim) {
            seen.push_back(std::move(unit));
        }
    }
    units = std::move(seen);
}

std::optional<BatchEnd> BatchRun::advance(Unit& unit) {
    while (true) {
        switch (unit.state) {
        case UnitState::Settling:
        case UnitState::Unopenable:
            if (station.monotonicNow() < unit.nextTry) {
                return std::nullopt;
            }
            [[fallthrough]];
        case UnitState::Arrived:
            if (!unit.present || storeDown || !admit(unit)) {
                return std::nullopt;
            }
            open(unit);
            if (unit.state != UnitState::Opened) {
                return std::nullopt;
            }
            break;
        case UnitState::Opened:
            if (std::optional<BatchEnd> ended = claim(unit)) {
                return ended;
            }
            if (unit.state == UnitState::Opened) {
                return std::nullopt;
            }
            break;
        case UnitState::Claimed:
            // Looked at again on the next pass, after every other unit had its turn: what is said of the
            // units does not depend on how fast a write ends.
            startWrite(unit);
            return std::nullopt;
        case UnitState::Writing:
            if (!unit.written.load(std::memory_order_acquire)) {
                return std::nullopt;
            }
            finishWrite(unit);
            break;
        case UnitState::Sent:
            if (storeDown) {
                return std::nullopt;
            }
            return settle(unit);
        case UnitState::NothingFree:
            if (!unit.present || !store.nextFree() || station.monotonicNow() < unit.nextTry) {
                return std::nullopt;
            }
            unit.state = UnitState::Arrived;
            break;
        case UnitState::Settled:
        case UnitState::LeftFromBefore:
        case UnitState::Carries:
        case UnitState::Refused:
            return std::nullopt;
        }
    }
}

bool BatchRun::admit(Unit& unit) {
    std::optional<RefusedUnit> refused;
    const LineUnit named = claimedUnit(unit.device);
    if (rules.requireSerial && !named.hasSerial()) {
        refused = RefusedUnit{unit.device, UnitRefusal::WithoutSerial, {}};
    }
    // Of two devices naming one unit, the one listed first (or the one already being worked) is the unit.
    // One detached while its claim is open is still being worked: the unit pulled out during its write and
    // attached again elsewhere gets nothing until that write is settled and it is attached anew.
    bool after = false;
    for (const std::unique_ptr<Unit>& other : units) {
        after = after || other.get() == &unit;
        const bool waiting = other->state == UnitState::Arrived || other->state == UnitState::Settling ||
                             other->state == UnitState::Unopenable || other->state == UnitState::Refused;
        const bool worked = other->present || other->claim.has_value();
        if (!refused && other.get() != &unit && worked && !(after && waiting) &&
            other->state != UnitState::Refused && claimedUnit(other->device).sameUnit(named)) {
            refused = RefusedUnit{unit.device, UnitRefusal::SameUnitAsAnother, other->device.path};
        }
    }
    if (!refused) {
        return true;
    }
    unit.state = UnitState::Refused;
    observer.unitRefused(*refused, store.progress());
    return false;
}

void BatchRun::open(Unit& unit) {
    DeviceOpening opening = station.openDevice(unit.device);
    const Clock::time_point now = station.monotonicNow();
    if (opening.connection) {
        unit.connection = std::move(opening.connection);
        unit.state = UnitState::Opened;
        return;
    }
    unit.nextTry = now + timing.retry;
    if (unit.state != UnitState::Unopenable && now - unit.arrived < timing.settling) {
        unit.state = UnitState::Settling;
        return;
    }
    unit.state = UnitState::Unopenable;
    if (unit.said != opening.problem) {
        unit.said = opening.problem;
        observer.cannotOpen({unit.device, opening.problem, opening.access, opening.reason}, store.progress());
    }
}

std::optional<BatchEnd> BatchRun::claim(Unit& unit) {
    if (station.stopRequested()) {
        unit.connection.reset();
        return end(BatchEndKind::Stopped);
    }
    ClaimResult claimed = storeDown ? ClaimResult{std::nullopt, std::nullopt,
                                                  StoreFailure{StoreProblem::Unreachable, lastUnreachable}}
                                    : store.claim(claimedUnit(unit.device));
    if (claimed.failure && claimed.failure->problem == StoreProblem::Unreachable) {
        // Nothing went to it; it is opened and claimed again once the store is back.
        storeLost(*claimed.failure);
        unit.connection.reset();
        unit.state = UnitState::Arrived;
        return std::nullopt;
    }
    if (claimed.failure) {
        unit.connection.reset();
        return end(BatchEndKind::StoreFailure, claimed.failure);
    }
    if (claimed.carried) {
        unit.connection.reset();
        unit.state = UnitState::Carries;
        observer.alreadyCarries(unit.device, *claimed.carried, store.progress());
        return std::nullopt;
    }
    if (!claimed.claim) {
        // Nothing is free for it now: every identity is written, or the rest are under way (at other
        // stations of a pool, or set aside for their units) and one may come free again.
        unit.connection.reset();
        unit.state = UnitState::NothingFree;
        unit.nextTry = station.monotonicNow() + store.checkInterval().value_or(std::chrono::milliseconds(0));
        if (const BatchProgress progress = store.progress();
            progress.written < progress.total && !unit.nothingFreeSaid) {
            unit.nothingFreeSaid = true;
            if (const std::vector<Claim> kept = store.keptForUnits(); !kept.empty()) {
                observer.keptForOthers(unit.device, kept, progress);
            } else {
                observer.nothingFree(unit.device, progress);
            }
        }
        return std::nullopt;
    }
    unit.claim = std::move(claimed.claim);
    unit.state = UnitState::Claimed;
    return std::nullopt;
}

void BatchRun::startWrite(Unit& unit) {
    unit.state = UnitState::Writing;
    unit.written.store(false);
    observer.writeStarted(*unit.claim, unit.device, store.progress());
    // The worker touches only the connection, the list (read only) and what it reports back; the write is
    // made now that its unit is here, and its secret overwritten once it went out.
    unit.worker = std::thread([this, &unit, row = unit.claim->identity.row] {
        WriteOutcome outcome = WriteOutcome::Failed;
        if (const ListedDevice* device = list.deviceAt(row)) {
            const PreparedUnit prepared(list, *device);
            const PreparedWrite& write = prepared.write();
            if (write.payload.ok && sendConfiguration(*unit.connection, write.cloudBoxFraming,
                                                      write.payload.json, write.payload.sn)) {
                outcome = WriteOutcome::Written;
            }
        }
        unit.outcome = outcome;
        unit.written.store(true, std::memory_order_release);
        station.wakeUp();
    });
}

void BatchRun::finishWrite(Unit& unit) {
    if (unit.worker.joinable()) {
        unit.worker.join();
    }
    unit.connection.reset();
    unit.state = UnitState::Sent;
}

std::optional<BatchEnd> BatchRun::settle(Unit& unit) {
    const Claim claim = *unit.claim;
    const ClaimOutcome outcome =
        unit.outcome == WriteOutcome::Written ? ClaimOutcome::Written : ClaimOutcome::Failed;
    if (std::optional<StoreFailure> failed = store.settle(claim, outcome, "write-failed")) {
        if (failed->problem == StoreProblem::Unreachable) {
            // Recorded once the store is back (also when its device is detached meanwhile); until then the
            // unit is to stay attached.
            storeLost(*failed);
            if (!unit.pendingSaid) {
                unit.pendingSaid = true;
                observer.outcomePending(claim, unit.device);
            }
            return std::nullopt;
        }
        unit.claim.reset();
        unit.state = UnitState::Settled;
        return end(BatchEndKind::OutcomeLost, failed, claim);
    }
    unit.claim.reset();
    unit.state = UnitState::Settled;
    observer.writeEnded({claim, unit.device, unit.outcome, store.progress()});
    return std::nullopt;
}

std::optional<BatchEnd> BatchRun::checkStore() {
    std::optional<StoreFailure> failure = store.check();
    if (!failure) {
        if (storeDown) {
            storeDown = false;
            observer.storeReachable(store.progress());
        }
        return std::nullopt;
    }
    if (failure->problem == StoreProblem::Unreachable) {
        storeLost(*failure);
        return std::nullopt;
    }
    return end(BatchEndKind::StoreFailure, std::move(failure));
}

void BatchRun::storeLost(const StoreFailure& failure) {
    lastUnreachable = failure.reason;
    if (!storeDown) {
        storeDown = true;
        observer.storeUnreachable(failure, store.progress());
    }
}

std::chrono::milliseconds BatchRun::nextWait() const {
    const Clock::time_point now = station.monotonicNow();
    std::chrono::milliseconds wait = std::min(timing.idle, store.checkInterval().value_or(timing.idle));
    for (const std::unique_ptr<Unit>& unit : units) {
        if (unit->state == UnitState::Settling || unit->state == UnitState::Unopenable) {
            const auto due = std::chrono::ceil<std::chrono::milliseconds>(unit->nextTry - now);
            wait = std::clamp(due, std::chrono::milliseconds(0), wait);
        }
        if (unit->state == UnitState::Writing && unit->written.load(std::memory_order_acquire)) {
            wait = std::chrono::milliseconds(0);
        }
    }
    return wait;
}

BatchEnd BatchRun::end(BatchEndKind kind, std::optional<StoreFailure> failure, std::optional<Claim> claim) {
    // Writes under way are finished, and their outcomes recorded while the store takes them: a unit is never
    // left written without its record when that can be helped.
    for (const std::unique_ptr<Unit>& unit : units) {
        if (unit->state != UnitState::Writing && unit->state != UnitState::Sent) {
            continue;
        }
        if (unit->state == UnitState::Writing) {
            finishWrite(*unit);
        }
        const Claim open = *unit->claim;
        const ClaimOutcome outcome =
            unit->outcome == WriteOutcome::Written ? ClaimOutcome::Written : ClaimOutcome::Failed;
        unit->claim.reset();
        unit->state = UnitState::Settled;
        // A store out of reach is not waited for once a stop is asked for: the claim stays open there.
        std::optional<StoreFailure> failed = storeDown
                                                 ? StoreFailure{StoreProblem::Unreachable, lastUnreachable}
                                                 : store.settle(open, outcome, "write-failed");
        if (failed) {
            if (kind != BatchEndKind::OutcomeLost) {
                kind = BatchEndKind::OutcomeLost;
                failure = failed;
                claim = open;
            }
            continue;
        }
        observer.writeEnded({open, unit->device, unit->outcome, store.progress()});
    }
    if (kind == BatchEndKind::Stopped && store.progress().written >= store.progress().total) {
        kind = BatchEndKind::Complete;
    }
    units.clear();
    BatchEnd ended{kind, store.progress(), std::move(failure), std::move(claim)};
    observer.ended(ended);
    return ended;
}
