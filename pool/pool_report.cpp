#include "pool/pool_report.h"

#include "pool/pool_entry.h"
#include "pool/sql_text.h"

#include <cstdlib>
#include <utility>

namespace {

// The batches a report covers when none is named: those with identities not written yet, else the last one
// registered.
constexpr std::string_view openBatchesStatement =
    "SELECT b.id FROM pelimor_pool.batch b WHERE EXISTS (SELECT 1 FROM pelimor_pool.identity i "
    "WHERE i.batch_id = b.id AND i.state <> 'written') ORDER BY b.id";
constexpr std::string_view lastBatchStatement = "SELECT max(id) FROM pelimor_pool.batch HAVING count(*) > 0";
constexpr std::string_view namedBatchStatement = "SELECT id FROM pelimor_pool.batch WHERE id = $1";

// Each batch's identities counted by state in one pass over them, and those under way (claimed at a station
// running now) among the few claimed.
constexpr std::string_view batchesStatement =
    "WITH running AS (SELECT pelimor_pool.running_stations() AS id), "
    "states AS (SELECT batch_id, count(*) FILTER (WHERE state = 'written') AS written, "
    "count(*) FILTER (WHERE state = 'claimed') AS claimed, count(*) FILTER (WHERE state = 'free') AS free "
    "FROM pelimor_pool.identity WHERE batch_id = ANY ($1::integer[]) GROUP BY batch_id), "
    "under_way AS (SELECT i.batch_id, count(*) AS claims FROM pelimor_pool.identity i "
    "JOIN pelimor_pool.claim c ON c.number = i.claim WHERE i.batch_id = ANY ($1::integer[]) "
    "AND i.state = 'claimed' AND c.outcome IS NULL AND c.station_id IN (SELECT id FROM running) "
    "GROUP BY i.batch_id) "
    "SELECT b.id, b.page, b.row_count, pelimor_pool.utc(b.registered), b.registered_by, s.written, "
    "coalesce(u.claims, 0), s.claimed, s.free "
    "FROM pelimor_pool.batch b JOIN states s ON s.batch_id = b.id LEFT JOIN under_way u ON u.batch_id = b.id "
    "ORDER BY b.id";

constexpr std::string_view stationsStatement =
    "WITH running AS (SELECT pelimor_pool.running_stations() AS id) "
    "SELECT s.batch_id, s.name, s.host, s.id IN (SELECT id FROM running), "
    "count(c.number) FILTER (WHERE c.outcome = 'written'), count(c.number) FILTER (WHERE c.outcome = "
    "'failed'), "
    "count(c.number) FILTER (WHERE c.outcome = 'interrupted' OR (c.outcome IS NULL AND s.id NOT IN "
    "(SELECT id FROM running))), "
    "count(c.number) FILTER (WHERE c.outcome IS NULL AND s.id IN (SELECT id FROM running)), "
    "pelimor_pool.utc(min(c.started)), pelimor_pool.utc(greatest(max(c.started), max(c.ended))), "
    "extract(epoch FROM max(c.ended) FILTER (WHERE c.outcome = 'written') - min(c.started)) "
    "FROM pelimor_pool.station s LEFT JOIN pelimor_pool.claim c ON c.station_id = s.id "
    "WHERE s.batch_id = ANY ($1::integer[]) GROUP BY s.id ORDER BY s.batch_id, s.name";

constexpr std::string_view setAsideStatement =
    "WITH running AS (SELECT pelimor_pool.running_stations() AS id) "
    "SELECT i.batch_id, c.number, c.row_number, i.product_key, i.identity, s.name, c.device, c.slot, "
    "c.vendor_id, c.product_id, c.serial, pelimor_pool.utc(c.started), c.outcome IS NOT DISTINCT FROM "
    "'failed' "
    "FROM pelimor_pool.identity i JOIN pelimor_pool.claim c ON c.number = i.claim "
    "JOIN pelimor_pool.station s ON s.id = c.station_id "
    "WHERE i.batch_id = ANY ($1::integer[]) AND i.state = 'claimed' "
    "AND NOT (c.outcome IS NULL AND c.station_id IN (SELECT id FROM running)) ORDER BY c.number";

std::size_t count(const PoolRows& rows, int row, int column) {
    return static_cast<std::size_t>(rows.number(row, column));
}

BatchReport* batchNumbered(PoolReport& report, std::int64_t number) {
    for (BatchReport& batch : report.batches) {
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
            const PoolEntry entry = enterPool(link, false);
            report.version = entry.version;
            if (entry.refusal || entry.noSchema) {
                report.refusal = entry.refusal;
                report.reason = entry.reason;
                report.signIn = entry.signIn;
                report.noSchema = entry.noSchema;
                link.drop();
                return report;
            }
        }
        if (std::optional<LinkFailure> failed = fill(report, batch)) {
            report.refusal = refusalOf(*failed);
            report.reason = failed->message;
            report.batches.clear();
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
            report.noSuchBatch = !failure && numbers.empty();
        } else {
            take(openBatchesStatement, {});
            if (!failure && numbers.empty()) {
                take(lastBatchStatement, {});
            }
        }
        if (failure || numbers.empty()) {
            return failure;
        }
        const std::string wanted = textArray(numbers);
        const std::optional<PoolRows> batches = rowsOf(batchesStatement, {wanted}, failure);
        const std::optional<PoolRows> stations = rowsOf(stationsStatement, {wanted}, failure);
        const std::optional<PoolRows> setAside = rowsOf(setAsideStatement, {wanted}, failure);
        if (failure) {
            return failure;
        }
        for (int row = 0; row < batches->count(); ++row) {
            BatchReport made;
            made.number = batches->number(row, 0);
            made.page = batches->text(row, 1);
            made.rows = count(*batches, row, 2);
            made.registered = batches->text(row, 3);
            made.registeredBy = batches->text(row, 4);
            made.written = count(*batches, row, 5);
            made.underWay = count(*batches, row, 6);
            made.setAside = count(*batches, row, 7) - made.underWay;
            made.free = count(*batches, row, 8);
            report.batches.push_back(std::move(made));
        }
        for (int row = 0; row < stations->count(); ++row) {
            BatchReport* owner = batchNumbered(report, stations->number(row, 0));
            if (owner == nullptr) {
                continue;
            }
            StationReport made;
            made.name = stations->text(row, 1);
            made.host = stations->text(row, 2);
            made.running = stations->text(row, 3) == "t";
            made.written = count(*stations, row, 4);
            made.failed = count(*stations, row, 5);
            made.interrupted = count(*stations, row, 6);
            made.underWay = count(*stations, row, 7);
            made.first = stations->text(row, 8);
            made.last = stations->text(row, 9);
            if (made.written >= 2 && !stations->isNull(row, 10)) {
                const double seconds = std::strtod(stations->text(row, 10).c_str(), nullptr);
                if (seconds > 0) {
                    made.unitsPerHour = static_cast<double>(made.written) * 3600.0 / seconds;
                }
            }
            owner->stations.push_back(std::move(made));
        }
        for (int row = 0; row < setAside->count(); ++row) {
            BatchReport* owner = batchNumbered(report, setAside->number(row, 0));
            if (owner == nullptr) {
                continue;
            }
            SetAsideClaim made;
            made.number = static_cast<std::uint64_t>(setAside->number(row, 1));
            made.row = count(*setAside, row, 2);
            made.productKey = setAside->text(row, 3);
            made.identity = setAside->text(row, 4);
            made.station = setAside->text(row, 5);
            made.device = setAside->text(row, 6);
            made.slot = setAside->text(row, 7);
            made.vendorId = setAside->text(row, 8);
            made.productId = setAside->text(row, 9);
            made.serial = setAside->text(row, 10);
            made.started = setAside->text(row, 11);
            made.failedAgain = setAside->text(row, 12) == "t";
            owner->setAsideClaims.push_back(std::move(made));
        }
        return std::nullopt;
    }

    PoolLink link;
};

PoolReader::PoolReader(Station& station, const std::string& conninfo)
    : link(std::make_unique<Link>(station, conninfo)) {}

PoolReader::~PoolReader() = default;

PoolReport PoolReader::read(std::optional<std::int64_t> batch) {
    return link->read(batch);
}
