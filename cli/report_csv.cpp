/*
 * Flattens a report into CSV by walking its batches and their attempts, with the unit's fields
 * spread over the row and the outcome worded by attemptOutcomeWord, as in the JSON.
 */
#include "cli/report_csv.h"

#include "cli/csv_output.h"
#include "cli/report_json.h"

std::string lineReportCsv(const LineReport& report) {
    std::string csv =
        csvRow({"batch", "claim", "row", "productKey", "identity", "serial", "slot", "vendorProduct",
                "device", "station", "version", "started", "ended", "outcome", "reason"});
    for (const BatchReport& batch : report.batches) {
        for (const Attempt& attempt : batch.attempts) {
            const LineUnit& unit = attempt.unit;
            // The cells must keep the header's order. An empty serial cell means the record does
            // not say; "(no serial)" means the unit is known to have none.
            csv += csvRow({std::to_string(batch.number), std::to_string(attempt.claim),
                           std::to_string(attempt.row), attempt.productKey, attempt.identity,
                           unit.hasSerial() ? unit.serial : (attempt.withoutSerial ? "(no serial)" : ""),
                           unit.slot, unit.vendorId.empty() ? "" : unit.vendorId + ":" + unit.productId,
                           unit.device, attempt.station, attempt.version, attempt.started, attempt.ended,
                           std::string(attemptOutcomeWord(attempt.outcome)), attempt.reason});
        }
    }
    return csv;
}
