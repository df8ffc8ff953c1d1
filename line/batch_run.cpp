#include "line/batch_run.h"

#include "config/text.h"
#include "device/frames.h"

#include <algorithm>
#include <utility>

namespace {

// The unit behind a device, as a claim names it.
ClaimedUnit claimedUnit(const PresentDevice& device) {
    const UnitFacts& facts = device.unit;
    return {toUtf8(device.path), facts.slot, facts.vendorId, facts.productId,
            facts.hasSerial() ? facts.serial : std::string()};
}

} // namespace

// One device present, and where it stands.
struct BatchRun::Unit {
    PresentDevice device;
    UnitState state = UnitState::Arrived;
    Clock::time_point arrived;
    Clock::time_point nextTry;                    // Settling, Unopenable, Opened: when it is tried again
    std::optional<OpenProblem> said;              // Unopenable: the problem the operator was told of
    std::unique_ptr<DeviceConnection> connection; // Opened, Claimed
    std::optional<Claim> claim;                   // Claimed, Sent
    WriteOutcome outcome = WriteOutcome::Failed;  // Sent
    bool nothingFreeSaid = false;                 // Opened: the operator was told no identity is free
    bool pendingSaid = false;                     // Sent: the operator was told to keep it attached
    bool gone = false; // Sent: its device was detached before its outcome was recorded
};

BatchRun::BatchRun(Station& host, ClaimStore& claims, const IdentityList& identities, BatchObserver& watcher,
                   BatchTiming times)
    : station(host), store(claims), list(identities), observer(watcher), timing(times) {}

BatchRun::~BatchRun() = default;

BatchEnd BatchRun::run() {
    station.catchStopRequests();
    for (const Claim& claim : store.interrupted()) {
        observer.interrupted(claim);
    }
    observer.started(list.page, store.progress());
    const auto complete = [this] {
        const BatchProgress progress = store.progress();
        return progress.written >= progress.total;
    };
    bool first = true;
    while (!complete()) {
        if (station.stopRequested()) {
            if (const Unit* pending = pendingOutcome()) {
                return end(BatchEndKind::OutcomeLost,
                           StoreFailure{StoreProblem::Unreachable, lastUnreachable}, pending->claim);
            }
            return end(BatchEndKind::Stopped);
        }
        if (std::optional<BatchEnd> ended = checkStore()) {
            return *ended;
        }
        look(first);
        first = false;
        for (const std::unique_ptr<Unit>& unit : units) {
            if (std::optional<BatchEnd> ended = advance(*unit)) {
                return *ended;
            }
            if (complete()) {
                return end(BatchEndKind::Complete); // the last one: complete, its device detached or not
            }
        }
        if (const std::optional<ListedIdentity> next = store.nextFree();
            next && units.empty() && !askedForAttach && !storeDown) {
            observer.waitingForAttach(*next, store.progress());
        }
        askedForAttach = units.empty() && !storeDown;
        station.waitForDevices(nextWait());
    }
    return end(BatchEndKind::Complete);
}

void BatchRun::look(bool first) {
    std::vector<PresentDevice> present = station.presentDevices();
    std::vector<std::unique_ptr<Unit>> seen;
    seen.reserve(present.size());
    const std::optional<Claim> last = first ? store.lastWritten() : std::nullopt;
    for (PresentDevice& device : present) {
        const auto known = std::find_if(units.begin(), units.end(), [&](const std::unique_ptr<Unit>& unit) {
            return unit != nullptr && !unit->gone && unit->device.path == device.path;
        });
        if (known != units.end()) {
            seen.push_back(std::move(*known));
            continue;
        }
        auto unit = std::make_unique<Unit>();
        unit->device = std::move(device);
        unit->arrived = station.monotonicNow();
        if (last && toUtf8(unit->device.path) == last->unit.device) {
            unit->state = UnitState::LeftFromBefore;
            observer.waitingForDetach(unit->device, *last, store.progress());
        }
        seen.push_back(std::move(unit));
    }
    // A write whose outcome is not recorded yet keeps its claim, also once its device is gone.
    for (std::unique_ptr<Unit>& unit : units) {
        if (unit != nullptr && unit->state == UnitState::Sent) {
            unit->gone = true;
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
            open(unit);
            if (unit.state != UnitState::Opened) {
                return std::nullopt;
            }
            break;
        case UnitState::Opened:
            if (storeDown || station.monotonicNow() < unit.nextTry) {
                return std::nullopt;
            }
            if (std::optional<BatchEnd> ended = claim(unit)) {
                return ended;
            }
            if (unit.state == UnitState::Opened) {
                return std::nullopt;
            }
            break;
        case UnitState::Claimed:
            send(unit);
            break;
        case UnitState::Sent:
            if (storeDown) {
                return std::nullopt;
            }
            return settle(unit);
        case UnitState::Settled:
        case UnitState::LeftFromBefore:
            return std::nullopt;
        }
    }
}

void BatchRun::open(Unit& unit) {
    DeviceOpening opening = station.openDevice(unit.device);
    const Clock::time_point now = station.monotonicNow();
    if (opening.connection) {
        unit.connection = std::move(opening.connection);
        unit.state = UnitState::Opened;
        unit.nextTry = now;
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
        return std::nullopt; // nothing more is claimed; the run ends at its next step
    }
    ClaimResult claimed = store.claim(claimedUnit(unit.device));
    if (claimed.failure && claimed.failure->problem == StoreProblem::Unreachable) {
        storeLost(*claimed.failure); // nothing went to it; it is claimed once the store is back
        return std::nullopt;
    }
    if (claimed.failure) {
        unit.connection.reset();
        return end(BatchEndKind::StoreFailure, claimed.failure);
    }
    if (claimed.carried) {
        unit.connection.reset();
        unit.state = UnitState::Settled;
        observer.unitCarries(unit.device, *claimed.carried, store.progress());
        return std::nullopt;
    }
    if (!claimed.claim) {
        // No identity is free: every one is written, or the rest are under way elsewhere and one may come
        // free again.
        unit.nextTry = station.monotonicNow() + timing.idle;
        const BatchProgress progress = store.progress();
        if (!unit.nothingFreeSaid && progress.written < progress.total) {
            unit.nothingFreeSaid = true;
            observer.nothingFree(unit.device, progress);
        }
        return std::nullopt;
    }
    unit.claim = std::move(claimed.claim);
    unit.state = UnitState::Claimed;
    return std::nullopt;
}

void BatchRun::send(Unit& unit) {
    unit.outcome = WriteOutcome::Failed;
    if (const ListedDevice* device = list.deviceAt(unit.claim->identity.row)) {
        // The write is made now that its unit is here, and its secret overwritten once it went out.
        const PreparedUnit prepared(list, *device);
        const PreparedWrite& write = prepared.write();
        if (write.payload.ok && sendConfiguration(*unit.connection, write.cloudBoxFraming, write.payload.json,
                                                  write.payload.sn)) {
            unit.outcome = WriteOutcome::Written;
        }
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
            // Recorded once the store is back; until then the unit is to stay attached.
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
    if (const Unit* pending = pendingOutcome()) {
        return end(BatchEndKind::OutcomeLost, std::move(failure), pending->claim);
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

const BatchRun::Unit* BatchRun::pendingOutcome() const {
    const auto pending = std::find_if(units.begin(), units.end(), [](const std::unique_ptr<Unit>& unit) {
        return unit->state == UnitState::Sent;
    });
    return pending != units.end() ? pending->get() : nullptr;
}

std::chrono::milliseconds BatchRun::nextWait() const {
    const Clock::time_point now = station.monotonicNow();
    std::chrono::milliseconds wait = timing.idle;
    for (const std::unique_ptr<Unit>& unit : units) {
        if (unit->state == UnitState::Settling || unit->state == UnitState::Unopenable ||
            (unit->state == UnitState::Opened && !storeDown)) {
            const auto due = std::chrono::ceil<std::chrono::milliseconds>(unit->nextTry - now);
            wait = std::clamp(due, std::chrono::milliseconds(0), wait);
        }
    }
    return wait;
}

BatchEnd BatchRun::end(BatchEndKind kind, std::optional<StoreFailure> failure, std::optional<Claim> claim) {
    units.clear();
    BatchEnd ended{kind, store.progress(), std::move(failure), std::move(claim)};
    observer.ended(ended);
    return ended;
}
