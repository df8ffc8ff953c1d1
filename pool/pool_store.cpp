#include "pool/pool_store.h"

#include "pool/pool_entry.h"
#include "pool/pool_link.h"
#include "pool/pool_schema.h"
#include "pool/sql_text.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace {

using namespace std::chrono_literals;

// How long a station waits before it connects again after a failed attempt: from the first, doubling to
// the last.
constexpr std::chrono::milliseconds firstReconnect = 250ms;
constexpr std::chrono::milliseconds lastReconnect = 5s;
// How often a station learns what the others did (progress, the next free identity); also how soon an idle
// station notices a connection that went. Its own claims and settlements it counts as it makes them.
constexpr std::chrono::milliseconds refreshInterval = 1s;
// How many identities an overlap refusal names.
constexpr int overlapsShown = 5;

constexpr std::string_view claimStatement =
    "SELECT kind, number, row_number, product_key, identity, at, again, next_row, next_product_key, "
    "next_identity FROM pelimor_pool.claim_identity($1, $2, $3, $4, $5, $6, $7, $8)";
constexpr std::string_view settleStatement = "SELECT pelimor_pool.settle_claim($1, $2, $3, $4)";
// What the station knows of the batch: written identities, and the first free one.
constexpr std::string_view progressStatement =
    "SELECT (SELECT count(*) FROM pelimor_pool.identity WHERE batch_id = $1 AND state = 'written'), "
    "f.row_number, f.product_key, f.identity FROM (SELECT 1) AS one LEFT JOIN LATERAL ("
    "SELECT row_number, product_key, identity FROM pelimor_pool.identity "
    "WHERE batch_id = $1 AND state = 'free' ORDER BY row_number LIMIT 1) AS f ON true";
// The claims this session made without knowing (their answer was lost): nothing went to their units.
constexpr std::string_view unsentStatement =
    "SELECT pelimor_pool.settle_claim(number, $2, 'failed', 'not-sent') FROM pelimor_pool.claim "
    "WHERE station_id = $1 AND session = $2 AND outcome IS NULL AND NOT (number = ANY ($3::bigint[]))";
// The claims of earlier runs of the station left without outcome: interrupted.
constexpr std::string_view interruptStatement =
    "WITH settled AS (UPDATE pelimor_pool.claim SET outcome = 'interrupted', ended = now() "
    "WHERE station_id = $1 AND outcome IS NULL AND session <> $2 RETURNING *) "
    "SELECT s.number, s.row_number, i.product_key, i.identity, s.device, s.slot, s.vendor_id, s.product_id, "
    "s.serial, pelimor_pool.utc(s.started), s.again FROM settled s JOIN pelimor_pool.identity i "
    "ON i.batch_id = s.batch_id AND i.row_number = s.row_number ORDER BY s.number";
// The station's last claim, when it was written.
constexpr std::string_view lastClaimStatement =
    "SELECT c.number, c.row_number, i.product_key, i.identity, c.device, c.slot, c.vendor_id, c.product_id, "
    "c.serial, pelimor_pool.utc(c.started), c.again, c.outcome FROM pelimor_pool.claim c "
    "JOIN pelimor_pool.identity i ON i.batch_id = c.batch_id AND i.row_number = c.row_number "
    "WHERE c.station_id = $1 ORDER BY c.number DESC LIMIT 1";

std::string text(std::int64_t number) {
    return std::to_string(number);
}

// A name of this run of the station that no other run shares: random, and the process and the time besides,
// should the system's randomness be poor.
std::string newSession(const Station& station) {
    std::random_device source;
    std::string session;
    const auto hex = [&session](std::uint64_t value, int digits) {
        static constexpr std::string_view hexDigits = "0123456789abcdef";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            session += hexDigits[(value >> shift) & 0xF];
        }
    };
    for (int i = 0; i < 4; ++i) {
        hex(source(), 8);
    }
    session += '-';
    hex(station.processId(), 8);
    session += '-';
    hex(static_cast<std::uint64_t>(station.utcNow().time_since_epoch().count()), 16);
    return session;
}

// A claim as a row of the claim statements gives it: number, row, product key, identity, device, slot,
// vendor, product, serial, started, again.
Claim claimOfRow(const PoolRows& rows, int row) {
    Claim claim;
    claim.number = static_cast<std::uint64_t>(rows.number(row, 0));
    claim.identity = {static_cast<std::size_t>(rows.number(row, 1)), rows.text(row, 2), rows.text(row, 3)};
    claim.unit = {rows.text(row, 4), rows.text(row, 5), rows.text(row, 6), rows.text(row, 7),
                  rows.text(row, 8)};
    claim.started = rows.text(row, 9);
    claim.again = rows.text(row, 10) == "t";
    return claim;
}

StoreFailure failureOf(const LinkFailure& failure) {
    if (failure.problem == LinkProblem::Statement) {
        return {StoreProblem::CannotWrite, failure.message};
    }
    return {StoreProblem::Unreachable, failure.message};
}

class PoolStore final : public ClaimStore {
public:
    PoolStore(Station& host, std::unique_ptr<PoolLink> connected, std::int64_t batchNumber,
              std::int64_t stationNumber, std::size_t rows)
        : station(host), link(std::move(connected)), batch(batchNumber), stationId(stationNumber),
          session(newSession(host)), total(rows) {}

    // A station that stops gives up its name at once. Left to the connection's end, the server would end the
    // session, and with it the lock that shows the station running, a moment later: a station started again
    // at once, or a person releasing its claim, would find it still running.
    ~PoolStore() override {
        if (link->connected()) {
            link->run("SELECT pg_advisory_unlock_all()");
        }
    }
    PoolStore(const PoolStore&) = delete;
    PoolStore& operator=(const PoolStore&) = delete;

    const std::string& sessionName() const { return session; }

    // The station's start on the batch: earlier runs' open claims interrupted, the last one known, the
    // progress read. Nothing when it went well, else the failure.
    std::optional<LinkFailure> begin() {
        LinkAnswer interrupted = link->run(interruptStatement, {text(stationId), session});
        if (const auto* failed = std::get_if<LinkFailure>(&interrupted)) {
            return *failed;
        }
        const PoolRows& rows = std::get<PoolRows>(interrupted);
        for (int row = 0; row < rows.count(); ++row) {
            interruptedClaims.push_back(claimOfRow(rows, row));
        }
        LinkAnswer last = link->run(lastClaimStatement, {text(stationId)});
        if (const auto* failed = std::get_if<LinkFailure>(&last)) {
            return *failed;
        }
        if (const PoolRows& lastRows = std::get<PoolRows>(last);
            lastRows.count() == 1 && lastRows.text(0, 11) == "written") {
            lastWrittenClaim = claimOfRow(lastRows, 0);
        }
        return refresh();
    }

    BatchProgress progress() const override { return {written, total}; }

    std::optional<ListedIdentity> nextFree() const override { return next; }

    ClaimResult claim(const LineUnit& unit) override {
        ClaimResult result;
        if ((result.failure = reach())) {
            return result;
        }
        const LinkAnswer answer =
            link->run(claimStatement, {text(batch), text(stationId), session, unit.device, unit.slot,
                                       unit.vendorId, unit.productId, unit.serial});
        if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
            result.failure = lose(*failed);
            return result;
        }
        const PoolRows& rows = std::get<PoolRows>(answer);
        const std::string kind = rows.text(0, 0);
        next.reset();
        if (!rows.isNull(0, 7)) {
            next =
                ListedIdentity{static_cast<std::size_t>(rows.number(0, 7)), rows.text(0, 8), rows.text(0, 9)};
        }
        if (kind == "none") {
            return result;
        }
        const ListedIdentity identity{static_cast<std::size_t>(rows.number(0, 2)), rows.text(0, 3),
                                      rows.text(0, 4)};
        if (kind != "claim") {
            result.carried = CarriedIdentity{identity, rows.text(0, 5), kind == "under-way"};
            return result;
        }
        Claim claim;
        claim.number = static_cast<std::uint64_t>(rows.number(0, 1));
        claim.identity = identity;
        claim.unit = unit;
        claim.started = rows.text(0, 5);
        claim.again = rows.text(0, 6) == "t";
        openClaims.insert(claim.number);
        result.claim = std::move(claim);
        return result;
    }

    std::optional<StoreFailure> settle(const Claim& claim, ClaimOutcome outcome,
                                       const std::string& reason) override {
        if (!openClaims.contains(claim.number)) {
            return StoreFailure{StoreProblem::NotOurs, {}};
        }
        if (std::optional<StoreFailure> failure = reach()) {
            return failure;
        }
        const bool wasWritten = outcome == ClaimOutcome::Written;
        const LinkAnswer answer = link->run(settleStatement, {text(static_cast<std::int64_t>(claim.number)),
                                                              session, wasWritten ? "written" : "failed",
                                                              wasWritten ? std::string() : reason});
        if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
            return lose(*failed);
        }
        openClaims.erase(claim.number);
        if (std::get<PoolRows>(answer).text(0, 0) != "settled") {
            return StoreFailure{StoreProblem::NotOurs, {}};
        }
        // Counted now; what other stations did comes with the next refresh.
        if (wasWritten) {
            written = std::min(written + 1, total);
            lastWrittenClaim = claim;
        } else if (!claim.again && (!next || claim.identity.row < next->row)) {
            next = claim.identity; // free again
        }
        return std::nullopt;
    }

    const std::vector<Claim>& interrupted() const override { return interruptedClaims; }

    std::optional<Claim> lastWritten() const override { return lastWrittenClaim; }

    std::optional<std::chrono::milliseconds> checkInterval() const override { return refreshInterval; }

    std::optional<StoreFailure> check() override {
        if (std::optional<StoreFailure> failure = reach()) {
            return failure;
        }
        if (station.monotonicNow() < refreshed + refreshInterval) {
            return std::nullopt;
        }
        if (std::optional<LinkFailure> failed = refresh()) {
            return lose(*failed);
        }
        return std::nullopt;
    }

private:
    // Reads the progress and the next free identity.
    std::optional<LinkFailure> refresh() {
        const LinkAnswer answer = link->run(progressStatement, {text(batch)});
        if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
            return *failed;
        }
        const PoolRows& rows = std::get<PoolRows>(answer);
        written = static_cast<std::size_t>(rows.number(0, 0));
        next.reset();
        if (!rows.isNull(0, 1)) {
            next =
                ListedIdentity{static_cast<std::size_t>(rows.number(0, 1)), rows.text(0, 2), rows.text(0, 3)};
        }
        refreshed = station.monotonicNow();
        return std::nullopt;
    }

    // A failed command: the connection is made anew later when it may have gone.
    StoreFailure lose(const LinkFailure& failure) {
        if (failure.problem != LinkProblem::Statement) {
            link->drop();
            lastFailure = failure.message;
            retryAt = station.monotonicNow() + firstReconnect;
            backoff = firstReconnect;
        }
        return failureOf(failure);
    }

    // The connection, made anew when it went; nothing when it is there.
    std::optional<StoreFailure> reach() {
        if (link->connected()) {
            return std::nullopt;
        }
        if (takenOver) {
            return StoreFailure{StoreProblem::NotOurs, {}};
        }
        if (station.monotonicNow() < retryAt) {
            return StoreFailure{StoreProblem::Unreachable, lastFailure};
        }
        std::optional<StoreFailure> failed;
        if (std::optional<LinkFailure> unreached = link->connect()) {
            failed = failureOf(*unreached);
        } else {
            failed = resume();
        }
        if (!failed) {
            backoff = firstReconnect;
            return std::nullopt;
        }
        link->drop();
        lastFailure = failed->reason;
        backoff = std::min(backoff * 2, lastReconnect);
        retryAt = station.monotonicNow() + backoff;
        return failed;
    }

    // Back on a new connection: the station's lock taken again, the claims whose answers were lost on the way
    // settled, the progress read. NotOurs when another process of the station's name took the station
    // meanwhile (the claims of this one are interrupted then).
    std::optional<StoreFailure> resume() {
        const LinkAnswer locked =
            link->run("SELECT pg_try_advisory_lock($1, $2)", {text(stationLock), text(stationId)});
        if (const auto* failed = std::get_if<LinkFailure>(&locked)) {
            return failureOf(*failed);
        }
        if (std::get<PoolRows>(locked).text(0, 0) != "t") {
            takenOver = true;
            return StoreFailure{StoreProblem::NotOurs, {}};
        }
        std::vector<std::string> known;
        for (const std::uint64_t number : openClaims) {
            known.push_back(std::to_string(number));
        }
        const LinkAnswer unsent = link->run(unsentStatement, {text(stationId), session, textArray(known)});
        if (const auto* failed = std::get_if<LinkFailure>(&unsent)) {
            return failureOf(*failed);
        }
        if (std::optional<LinkFailure> failed = refresh()) {
            return failureOf(*failed);
        }
        return std::nullopt;
    }

    Station& station;
    std::unique_ptr<PoolLink> link;
    std::int64_t batch;
    std::int64_t stationId;
    std::string session;
    std::size_t total;
    std::size_t written = 0;
    std::optional<ListedIdentity> next;
    std::chrono::steady_clock::time_point refreshed; // when progress and next were last read whole
    std::set<std::uint64_t> openClaims;              // claimed by this process, not settled yet
    std::vector<Claim> interruptedClaims;
    std::optional<Claim> lastWrittenClaim;
    std::string lastFailure;
    std::chrono::steady_clock::time_point retryAt;
    std::chrono::milliseconds backoff = firstReconnect;
    bool takenOver = false; // another process of the station's name took the station while this one was away
};

// Opens the pool for the station's batch, step by step; each step leaves the refusal in `opening`.
class PoolOpener {
public:
    PoolOpener(Station& host, const PoolLocation& where, const BatchDescription& described,
               PoolStoreOpening& result)
        : station(host), location(where), batch(described), opening(result),
          link(std::make_unique<PoolLink>(host, where.conninfo, poolApplicationName(where.station))) {}

    void open() {
        const PoolEntry entry = enterPool(*link, true);
        opening.refusal = entry.refusal;
        opening.reason = entry.reason;
        opening.signIn = entry.signIn;
        opening.version = entry.version;
        opening.schemaCreated = entry.created;
        if (entry.refusal) {
            return;
        }
        if (!findOrRegisterBatch() || !takeStation()) {
            return;
        }
        auto store = std::make_unique<PoolStore>(station, std::move(link), opening.batch, stationId,
                                                 batch.identities.size());
        if (std::optional<LinkFailure> failed = store->begin()) {
            fail(*failed);
            return;
        }
        opening.store = std::move(store);
    }

private:
    void fail(const LinkFailure& failure) {
        opening.refusal = refusalOf(failure);
        opening.reason = failure.message;
    }

    // Runs the statement; nothing (the refusal set, the transaction rolled back) when it failed.
    std::optional<PoolRows> run(std::string_view statement, const std::vector<std::string>& parameters = {}) {
        LinkAnswer answer = link->run(statement, parameters);
        if (const auto* failed = std::get_if<LinkFailure>(&answer)) {
            if (failed->problem == LinkProblem::Statement) {
                link->run("ROLLBACK");
            }
            fail(*failed);
            return std::nullopt;
        }
        return std::get<PoolRows>(answer);
    }

    // The batch of the list: found by its list's fingerprint, or registered with its identities, one
    // station at a time (the transaction goes on: takeStation ends it).
    bool findOrRegisterBatch() {
        if (!run("BEGIN") || !run("SELECT pg_advisory_xact_lock($1, 0)", {text(stationLock)})) {
            return false;
        }
        const BatchIdentity& described = batch.identity;
        const std::optional<PoolRows> found =
            run("SELECT id, page, settings_fingerprint FROM pelimor_pool.batch WHERE list_fingerprint = $1",
                {described.listFingerprint});
        if (!found) {
            return false;
        }
        if (found->count() == 1) {
            opening.batch = found->number(0, 0);
            opening.page = found->text(0, 1);
            if (opening.page != described.page) {
                opening.refusal = PoolRefusal::OtherPage;
            } else if (found->text(0, 2) != described.settingsFingerprint) {
                opening.refusal = PoolRefusal::OtherSettings;
            }
            if (opening.refusal) {
                run("ROLLBACK");
                return false;
            }
            return true;
        }
        if (!checkOverlaps()) {
            return false;
        }
        const std::optional<PoolRows> made =
            run("INSERT INTO pelimor_pool.batch (page, row_count, last_row, list_fingerprint, "
                "settings_fingerprint, registered_by) VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
                {described.page, std::to_string(described.rows), std::to_string(described.lastRow),
                 described.listFingerprint, described.settingsFingerprint, location.station});
        if (!made) {
            return false;
        }
        opening.batch = made->number(0, 0);
        opening.page = described.page;
        std::string rows;
        for (const ListedIdentity& identity : batch.identities) {
            rows += text(opening.batch) + '\t' + std::to_string(identity.row) + '\t';
            appendCopyField(rows, identity.productKey);
            rows += '\t';
            appendCopyField(rows, identity.identity);
            rows += '\n';
        }
        const LinkAnswer copied = link->copyIn(
            "COPY pelimor_pool.identity (batch_id, row_number, product_key, identity) FROM STDIN", rows);
        if (const auto* failed = std::get_if<LinkFailure>(&copied)) {
            if (failed->problem == LinkProblem::Statement) {
                link->run("ROLLBACK");
            }
            fail(*failed);
            return false;
        }
        opening.registered = true;
        return true;
    }

    // Refuses a list that shares identities with the pool's batches: an export registered twice, or a copy
    // of a batch's list that was changed since.
    bool checkOverlaps() {
        std::vector<std::string> rows;
        std::vector<std::string> productKeys;
        std::vector<std::string> identities;
        for (const ListedIdentity& identity : batch.identities) {
            rows.push_back(std::to_string(identity.row));
            productKeys.push_back(identity.productKey);
            identities.push_back(identity.identity);
        }
        const std::optional<PoolRows> overlaps =
            run("SELECT n.row_number, i.product_key, i.identity, i.batch_id, i.row_number "
                "FROM unnest($1::integer[], $2::text[], $3::text[]) AS n (row_number, product_key, identity) "
                "JOIN pelimor_pool.identity i ON i.product_key = n.product_key AND i.identity = n.identity "
                "ORDER BY n.row_number LIMIT " +
                    std::to_string(overlapsShown),
                {textArray(rows), textArray(productKeys), textArray(identities)});
        if (!overlaps) {
            return false;
        }
        for (int row = 0; row < overlaps->count(); ++row) {
            opening.overlaps.push_back({static_cast<std::size_t>(overlaps->number(row, 0)),
                                        overlaps->text(row, 1), overlaps->text(row, 2),
                                        overlaps->number(row, 3),
                                        static_cast<std::size_t>(overlaps->number(row, 4))});
        }
        if (opening.overlaps.empty()) {
            return true;
        }
        opening.refusal = PoolRefusal::Overlap;
        run("ROLLBACK");
        return false;
    }

    // The station's row of the batch, made in the batch's transaction, and its lock: refused when another
    // process holds it.
    bool takeStation() {
        const std::optional<PoolRows> row =
            run("WITH made AS (INSERT INTO pelimor_pool.station (batch_id, name) VALUES ($1, $2) "
                "ON CONFLICT (batch_id, name) DO NOTHING RETURNING id, host, pid, since) "
                "SELECT id, host, pid, pelimor_pool.utc(since) FROM made UNION ALL "
                "SELECT id, host, pid, pelimor_pool.utc(since) FROM pelimor_pool.station "
                "WHERE batch_id = $1 AND name = $2",
                {text(opening.batch), location.station});
        if (!row || !run("COMMIT")) {
            return false;
        }
        stationId = row->number(0, 0);
        const std::optional<PoolRows> locked =
            run("SELECT pg_try_advisory_lock($1, $2)", {text(stationLock), text(stationId)});
        if (!locked) {
            return false;
        }
        if (locked->text(0, 0) != "t") {
            opening.refusal = PoolRefusal::StationRunning;
            opening.holder = {row->text(0, 1), static_cast<std::uint64_t>(row->number(0, 2)),
                              row->text(0, 3)};
            return false;
        }
        return run("UPDATE pelimor_pool.station SET host = $2, pid = $3, since = now() WHERE id = $1",
                   {text(stationId), station.hostName(), std::to_string(station.processId())})
            .has_value();
    }

    Station& station;
    const PoolLocation& location;
    const BatchDescription& batch;
    PoolStoreOpening& opening;
    std::unique_ptr<PoolLink> link;
    std::int64_t stationId = 0;
};

} // namespace

std::string poolApplicationName(const std::string& station) {
    return "pelimor " + station;
}

PoolStoreOpening openPoolStore(Station& station, const PoolLocation& location,
                               const BatchDescription& batch) {
    PoolStoreOpening opening;
    PoolOpener(station, location, batch, opening).open();
    return opening;
}
