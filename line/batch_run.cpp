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
    Clock::time_point nextTry;                    // Settling, Unopenable: when it is tried again
    std::optional<OpenProblem> said;              // Unopenable: the problem the operator was told of
    std::unique_ptr<DeviceConnection> connection; // Opened, Claimed
    std::optional<Claim> claim;                   // Claimed, Sent
    WriteOutcome outcome = WriteOutcome::Failed;  // Sent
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
            return end(BatchEndKind::Stopped);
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
            next && units.empty() && !askedForAttach) {
            observer.waitingForAttach(*next, store.progress());
        }
        askedForAttach = units.empty();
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
            return unit != nullptr && unit->device.path == device.path;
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
            if (std::optional<BatchEnd> ended = claim(unit)) {
                return ended;
            }
            break;
        case UnitState::Claimed:
            send(unit);
            break;
        case UnitState::Sent:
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
    ClaimResult claimed = store.claim(claimedUnit(unit.device));
    if (claimed.failure) {
        unit.connection.reset();
        return end(BatchEndKind::StoreFailure, claimed.failure);
    }
    if (!claimed.claim) {
        unit.connection.reset(); // every identity is written: nothing goes to it
        unit.state = UnitState::Settled;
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
    unit.claim.reset();
    unit.state = UnitState::Settled;
    const ClaimOutcome outcome =
        unit.outcome == WriteOutcome::Written ? ClaimOutcome::Written : ClaimOutcome::Failed;
    if (std::optional<StoreFailure> failed = store.settle(claim, outcome, "write-failed")) {
        return end(BatchEndKind::OutcomeLost, failed, claim);
    }
    observer.writeEnded({claim, unit.device, unit.outcome, store.progress()});
    return std::nullopt;
}

std::chrono::milliseconds BatchRun::nextWait() const {
    const Clock::time_point now = station.monotonicNow();
    std::chrono::milliseconds wait = timing.idle;
    for (const std::unique_ptr<Unit>& unit : units) {
        if (unit->state == UnitState::Settling || unit->state == UnitState::Unopenable) {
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
