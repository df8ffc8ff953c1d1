/*
 * Builds the pool's report by running a fixed set of SELECT statements over one connection and
 * sorting their rows into one record per batch. A read first enters the pool if the connection is
 * down, then settles which batch numbers it covers, then fetches batches, stations, attempts and
 * set-aside claims for exactly those numbers. The rows are joined in memory by batch number, and
 * each finished record goes through batchReport. A failure at any step becomes the report's
 * refusal and leaves it without batches; the connection outlives the read unless the failure may
 * have cost it.
 */
#include "pool/pool_report.h"

#include "line/journal_format.h"
#include "pool/pool_entry.h"
#include "pool/sql_text.h"

#include <chrono>
#include <cstdlib>
#include <utility>

namespace {

// The batches a report covers when none is named: those with identities not written yet, else the last one
// registered.
constexpr std::string_view openBatchesStatement =
    "SELECT b.id FROM pelimor_pool.batch b WHERE EXISTS (SELECT 1 FROM pelimor_pool.identity i "
    "WHERE i.batch_id = b.id AND i.state <> 'written') ORDER BY b.id";
// max() without GROUP BY gives one row holding NULL even for an empty table. HAVING removes that
// row, so a pool without batches yields no number at all and the report stays empty.
constexpr std::string_view lastBatchStatement = "SELECT max(id) FROM pelimor_pool.batch HAVING count(*) > 0";
constexpr std::string_view namedBatchStatement = "SELECT id FROM pelimor_pool.batch WHERE id = $1";

constexpr std::string_view batchesStatement =
    "SELECT id, page, row_count, pelimor_pool.utc(registered) AS registered, registered_by "
    "FROM pelimor_pool.batch WHERE id = ANY ($1::integer[]) ORDER BY id";

constexpr std::string_view stationsStatement =
    "SELECT batch_id, name, host, id IN (SELECT pelimor_pool.running_stations()) AS running "
    "FROM pelimor_pool.station WHERE batch_id = ANY ($1::integer[]) ORDER BY batch_id, name";

// Every claim as an attempt, in the order they were made; its times in milliseconds (the records' time text
// is made here: a hundred thousand claims are read several times faster so).
constexpr std::string_view attemptsStatement =
    "SELECT c.batch_id, c.number, c.row_number, i.product_key, i.identity, s.name AS station, c.device, "
    "c.slot, c.vendor_id, c.product_id, c.serial, c.again, floor(extract(epoch FROM c.started) * "
    "1000)::bigint "
    "AS started_ms, floor(extract(epoch FROM c.ended) * 1000)::bigint AS ended_ms, c.outcome, c.reason "
    "FROM pelimor_pool.claim c JOIN pelimor_pool.identity i USING (batch_id, row_number) "
    "JOIN pelimor_pool.station s ON s.id = c.station_id "
    "WHERE c.batch_id = ANY ($1::integer[]) ORDER BY c.number";

// Looks only at the claim an identity currently points to, not at its earlier ones. A claim
// without outcome at a running station is still under way and is left out; the same claim at a
// station no longer running is listed, and so is one with an outcome whose identity is still
// 'claimed'. IS NOT DISTINCT FROM makes failed_again false, not NULL, while there is no outcome.
constexpr std::string_view setAsideStatement =
    "WITH running AS (SELECT pelimor_pool.running_stations() AS id) "
    "SELECT i.batch_id, c.number, c.row_number, i.product_key, i.identity, s.name AS station, c.device, "
    "c.slot, c.vendor_id, c.product_id, c.serial, pelimor_pool.utc(c.started) AS started, "
    "c.outcome IS NOT DISTINCT FROM 'failed' AS failed_again "
    "FROM pelimor_pool.identity i JOIN pelimor_pool.claim c ON c.number = i.claim "
    "JOIN pelimor_pool.station s ON s.id = c.station_id "
    "WHERE i.batch_id = ANY ($1::integer[]) AND i.state = 'claimed' "
    "AND NOT (c.outcome IS NULL AND c.station_id IN (SELECT id FROM running)) ORDER BY c.number";

std::size_t count(const PoolRows& rows, int row, const char* column) {
    return static_cast<std::size_t>(rows.number(row, column));
}

// Where each value of an attempt is in the attempts' rows, looked up once for all of them.
struct AttemptColumns {
    // The names must match the columns and aliases of attemptsStatement, such as started_ms, and
    // the positions hold only for the rows they were looked up in.
    explicit AttemptColumns(const PoolRows& rows)
        : batch(rows.column("batch_id")), number(rows.column("number")), row(rows.column("row_number")),
          productKey(rows.column("product_key")), identity(rows.column("identity")),
          station(rows.column("station")), device(rows.column("device")), slot(rows.column("slot")),
          vendorId(rows.column("vendor_id")), productId(rows.column("product_id")),
          serial(rows.column("serial")), again(rows.column("again")), started(rows.column("started_ms")),
          ended(rows.column("ended_ms")), outcome(rows.column("outcome")), reason(rows.column("reason")) {}

    int batch, number, row, productKey, identity, station, device, slot, vendorId, productId, serial, again,
        started, ended, outcome, reason;
};

// A time of the server as the records write times, from its milliseconds since 1970; empty for none.
std::string recordTime(const PoolRows& rows, int row, int column) {
    // A claim still open has no end, so NULL must be caught before it is read as a number.
    if (rows.isNull(row, column)) {
        return {};
    }
    // The statement has already floored to whole milliseconds: 12.3456 seconds arrive as 12345.
    return journalTime(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(rows.number(row, column))));
}

// Any text but the four names counts as pending, so an outcome added to the schema shows as
// pending until it is added here too.
AttemptOutcome outcomeNamed(const std::string& outcome) {
    if (outcome == "written") {
        return AttemptOutcome::Written;
    }
    if (outcome == "failed") {
        return AttemptOutcome::Failed;
    }
    if (outcome == "interrupted") {
        return AttemptOutcome::Interrupted;
    }
    return outcome == "released" ? AttemptOutcome::Released : AttemptOutcome::Pending;
}

Attempt attemptOf(const PoolRows& rows, int row, const AttemptColumns& at) {
    Attempt made;
    made.claim = static_cast<std::uint64_t>(rows.number(row, at.number));
    made.row = static_cast<std::size_t>(rows.number(row, at.row));
    made.productKey = rows.text(row, at.productKey);
    made.identity = rows.text(row, at.identity);
    made.unit = {rows.text(row, at.device), rows.text(row, at.slot), rows.text(row, at.vendorId),
                 rows.text(row, at.productId), rows.text(row, at.serial)};
    // Derived from the unit's serial text; the statement has no column for it.
    made.withoutSerial = made.unit.serial.empty();
    // PostgreSQL writes a boolean as "t" or "f" in its text form.
    made.again = rows.text(row, at.again) == "t";
    made.station = rows.text(row, at.station);
    made.started = recordTime(rows, row, at.started);
    made.ended = recordTime(rows, row, at.ended);
    made.outcome = outcomeNamed(rows.text(row, at.outcome));
    made.reason = rows.text(row, at.reason);
    return made;
}

// Looks the columns up by name on each call, unlike attemptOf, which goes through the far longer
// list of claims.
LineUnit unitOf(const PoolRows& rows, int row) {
    return {rows.text(row, "device"), rows.text(row, "slot"), rows.text(row, "vendor_id"),
            rows.text(row, "product_id"), rows.text(row, "serial")};
}

// The pointer is into the vector and lasts only until the vector grows, so fill adds every batch
// before it looks one up. Null when no batch has the number.
BatchRecords* batchNumbered(std::vector<BatchRecords>& batches, std::int64_t number) {
    for (BatchRecords& batch : batches) {
        if (batch.number == number) {
            return &batch;
        }
    }
    return nullptr;
}

} // namespace

class PoolReader::Link {
public:
    Link(Station& station, const std::string& conninfo) : link(station, conninfo, "pelimor report") {}

    PoolReport read(std::optional<std::int64_t> batch) {
        PoolReport report;
        if (!link.connected()) {
            // Entered only on a new connection, so a later read over the same one goes straight to
            // the statements.
            const PoolEntry entry = enterPool(link, false);
            report.version = entry.version;
            if (entry.refusal || entry.noSchema) {
                report.refusal = entry.refusal;
                report.reason = entry.reason;
                report.signIn = entry.signIn;
                report.noSchema = entry.noSchema;
                // Without this the next read would find the link connected and skip enterPool, and
                // with it the check that failed here.
                link.drop();
                return report;
            }
        }
        if (std::optional<LinkFailure> failed = fill(report, batch)) {
            report.refusal = refusalOf(*failed);
            report.reason = failed->message;
            // fill adds batches only after its last statement succeeded; clearing keeps the rule
            // that a refused report carries none.
            report.batches.clear();
            // A statement the server rejected leaves the connection usable. After any other
            // problem it is dropped, so that the next read connects anew.
            if (failed->problem != LinkProblem::Statement) {
                link.drop();
            }
        }
        return report;
    }

private:
    // The rows of the statement, or the failure (left in `failure`).
    std::optional<PoolRows> rowsOf(std::string_view statement, const std::vector<std::string>& parameters,
                                   std::optional<LinkFailure>& failure) {
        LinkAnswer answer = link.run(statement, parameters);
        if (auto* failed = std::get_if<LinkFailure>(&answer)) {
            failure = std::move(*failed);
            return std::nullopt;
        }
        return std::get<PoolRows>(answer);
    }

    std::optional<LinkFailure> fill(PoolReport& report, std::optional<std::int64_t> batch) {
        std::optional<LinkFailure> failure;
        std::vector<std::string> numbers;
        const auto take = [&](std::string_view statement, const std::vector<std::string>& parameters) {
            if (const std::optional<PoolRows> rows = rowsOf(statement, parameters, failure)) {
                for (int row = 0; row < rows->count(); ++row) {
                    numbers.push_back(rows->text(row, 0));
                }
            }
        };
        if (batch) {
            take(namedBatchStatement, {std::to_string(*batch)});
            // An empty result means a missing batch only when the query itself succeeded.
            report.noSuchBatch = !failure && numbers.empty();
        } else {
            take(openBatchesStatement, {});
            // Falls back to the last batch only when the first query worked and found nothing
            // open; a failure must not pass for "all complete".
            if (!failure && numbers.empty()) {
                take(lastBatchStatement, {});
            }
        }
        // No numbers and no failure is a valid end: the report then has no batches and no refusal.
        if (failure || numbers.empty()) {
            return failure;
        }
        // The numbers stay text throughout; the statements cast the array to integer[].
        const std::string wanted = textArray(numbers);
        const std::optional<PoolRows> batches = rowsOf(batchesStatement, {wanted}, failure);
        const std::optional<PoolRows> stations = rowsOf(stationsStatement, {wanted}, failure);
        const std::optional<PoolRows> attempts = rowsOf(attemptsStatement, {wanted}, failure);
        const std::optional<PoolRows> setAside = rowsOf(setAsideStatement, {wanted}, failure);
        // One check serves all four statements: a success never resets the failure, and if several
        // fail the last one is kept. The dereferences below rely on it.
        if (failure) {
            return failure;
        }
        std::vector<BatchRecords> records;
        for (int row = 0; row < batches->count(); ++row) {
            BatchRecords& made = records.emplace_back();
            made.number = batches->number(row, "id");
            made.page = batches->text(row, "page");
            made.rows = count(*batches, row, "row_count");
            made.registered = batches->text(row, "registered");
            made.registeredBy = batches->text(row, "registered_by");
        }
        for (int row = 0; row < stations->count(); ++row) {
            if (BatchRecords* owner = batchNumbered(records, stations->number(row, "batch_id"))) {
                owner->stations.push_back({stations->text(row, "name"), stations->text(row, "host"),
                                           stations->text(row, "running") == "t"});
            }
        }
        const AttemptColumns columns(*attempts);
        for (int row = 0; row < attempts->count(); ++row) {
            if (BatchRecords* owner = batchNumbered(records, attempts->number(row, columns.batch))) {
                owner->attempts.push_back(attemptOf(*attempts, row, columns));
            }
        }
        for (int row = 0; row < setAside->count(); ++row) {
            if (BatchRecords* owner = batchNumbered(records, setAside->number(row, "batch_id"))) {
                // Filled by position, so the order of these values must follow the fields of the
                // record.
                owner->setAside.push_back(
                    {static_cast<std::uint64_t>(setAside->number(row, "number")),
                     count(*setAside, row, "row_number"), setAside->text(row, "product_key"),
                     setAside->text(row, "identity"), setAside->text(row, "station"), unitOf(*setAside, row),
                     setAside->text(row, "started"), setAside->text(row, "failed_again") == "t"});
            }
        }
        // Each record is moved out, so they are spent after this loop; the report keeps the order
        // by id of batchesStatement.
        for (BatchRecords& made : records) {
            report.batches.push_back(batchReport(std::move(made)));
        }
        return std::nullopt;
    }

    PoolLink link;
};

PoolReader::PoolReader(Station& station, const std::string& conninfo)
    : link(std::make_unique<Link>(station, conninfo)) {}

// Defined here because unique_ptr needs the complete Link to delete it, and the header only
// declares that class.
PoolReader::~PoolReader() = default;

PoolReport PoolReader::read(std::optional<std::int64_t> batch) {
    return link->read(batch);
}
