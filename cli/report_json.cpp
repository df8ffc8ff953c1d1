/*
 * Builds the line's report, single attempts and search results as JSON text, from the inside out:
 * the helpers fill a JsonObject and hand its text to the enclosing object through addJson or
 * jsonArray. The full report and the summary come from the same builders; a BatchParts value
 * handed down from reportJson through batchJson to stationJson decides whether attempts or rates
 * are written. Attempts in reports, events and searches all go through attemptJson, so their
 * fields agree.
 */
#include "cli/report_json.h"

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/report_text.h"

#include <cstdio>

namespace {

std::int64_t count(std::size_t value) {
    return static_cast<std::int64_t>(value);
}

// knownWithoutSerial: the unit has no serial (an attempt of an old record may not say).
void addUnit(JsonObject& entry, const LineUnit& unit, bool knownWithoutSerial = true) {
    entry.addUtf8("device", unit.device);
    if (!unit.slot.empty()) {
        entry.addUtf8("slot", unit.slot);
    }
    // productId depends on vendorId: without a vendor ID neither key appears, and with one
    // productId is written even if it is empty.
    if (!unit.vendorId.empty()) {
        entry.addUtf8("vendorId", unit.vendorId);
        entry.addUtf8("productId", unit.productId);
    }
    // There are three cases: a serial is given; the unit is known to have none, so noSerial is
    // true; or nothing is known and both keys stay out, so that a reader does not take unknown for
    // none.
    if (unit.hasSerial()) {
        entry.addUtf8("serial", unit.serial);
    } else if (knownWithoutSerial) {
        entry.addBool("noSerial", true);
    }
}

// Written leaves the switch for the return below it, so a value outside the listed cases would
// read "written" as well.
std::string_view slotStateWord(SlotState state) {
    switch (state) {
    case SlotState::Writing:
        return "writing";
    case SlotState::Written:
        break;
    case SlotState::Failed:
        return "failed";
    case SlotState::Interrupted:
        return "interrupted";
    }
    return "written";
}

// page: given for an attempt that stands alone (an event), where the batch alone does not name it.
std::string attemptJson(const Attempt& attempt, std::int64_t batch, std::string_view page = {}) {
    JsonObject entry;
    // A batch of 0 leaves the key out. batchJson passes 0, since the enclosing object already
    // carries the number.
    if (batch != 0) {
        entry.addNumber("batch", batch);
    }
    if (!page.empty()) {
        entry.addUtf8("page", page);
    }
    entry.addNumber("claim", static_cast<std::int64_t>(attempt.claim));
    entry.addNumber("row", count(attempt.row));
    entry.addUtf8("productKey", attempt.productKey);
    entry.addUtf8("identity", attempt.identity);
    addUnit(entry, attempt.unit, attempt.withoutSerial);
    entry.addUtf8("station", attempt.station);
    if (!attempt.version.empty()) {
        entry.addUtf8("version", attempt.version);
    }
    // A missing "again" means false; version and reason are likewise left out when empty, so
    // readers must not count on these keys.
    if (attempt.again) {
        entry.addBool("again", true);
    }
    entry.addUtf8("started", attempt.started);
    entry.addUtf8("ended", attempt.ended);
    entry.addUtf8("outcome", attemptOutcomeWord(attempt.outcome));
    if (!attempt.reason.empty()) {
        entry.addUtf8("reason", attempt.reason);
    }
    return entry.str();
}

std::string slotJson(const SlotReport& slot) {
    JsonObject entry;
    entry.addUtf8("slot", slot.slot);
    JsonObject unit;
    addUnit(unit, slot.unit);
    entry.addJson("unit", unit.str());
    entry.addUtf8("state", slotStateWord(slot.state));
    entry.addUtf8("identity", slot.identity);
    if (!slot.reason.empty()) {
        entry.addUtf8("reason", slot.reason);
    }
    entry.addUtf8("since", slot.since);
    entry.addNumber("written", count(slot.written));
    entry.addNumber("units", count(slot.units));
    entry.addNumber("firstPass", count(slot.firstPass));
    // The yield goes in as a bare JSON number with four decimals, so 0.975 becomes 0.9750; with no
    // yield the text stays null. snprintf takes the decimal point from the C locale, which must be
    // a point for this to be valid JSON.
    const std::optional<double> yield = slot.firstPassYield();
    char text[32] = "null";
    if (yield) {
        std::snprintf(text, sizeof(text), "%.4f", *yield);
    }
    entry.addJson("firstPassYield", text);
    return entry.str();
}

// Points become pairs with the time first: 1700000000000 at 42 units per hour gives
// [1700000000000,42.0].
std::string rateJson(const std::vector<RatePoint>& points) {
    return jsonArray(points, [](const RatePoint& point) {
        char text[64];
        std::snprintf(text, sizeof(text), "[%lld,%.1f]", static_cast<long long>(point.time), point.perHour);
        return std::string(text);
    });
}

// The page's view: the units per hour over the batch's time in place of the attempts.
enum class BatchParts : std::uint8_t { Everything, Summary };

// The batch is needed just for the summary's rate, which is worked out from the whole batch for
// this station's name.
std::string stationJson(const StationReport& station, const BatchReport& batch, BatchParts parts) {
    JsonObject entry;
    entry.addUtf8("station", station.name);
    entry.addUtf8("host", station.host);
    entry.addBool("running", station.running);
    entry.addNumber("written", count(station.written));
    entry.addNumber("failed", count(station.failed));
    entry.addNumber("interrupted", count(station.interrupted));
    entry.addNumber("underWay", count(station.underWay));
    entry.addNumber("setAside", count(station.setAside));
    entry.addUtf8("first", station.first);
    entry.addUtf8("last", station.last);
    // unitsPerHourText gives "-" when there is no figure, which is not JSON, so that case becomes
    // null here.
    entry.addJson("unitsPerHour", station.unitsPerHour ? unitsPerHourText(station.unitsPerHour) : "null");
    entry.addJson("slots", jsonArray(station.slots, slotJson));
    if (parts == BatchParts::Summary) {
        entry.addJson("rate", rateJson(unitsPerHourOver(batch, station.name)));
    }
    return entry.str();
}

std::string setAsideJson(const SetAsideClaim& claim) {
    JsonObject entry;
    entry.addNumber("claim", static_cast<std::int64_t>(claim.claim));
    entry.addNumber("row", count(claim.row));
    entry.addUtf8("productKey", claim.productKey);
    entry.addUtf8("identity", claim.identity);
    entry.addUtf8("station", claim.station);
    // Without a serial this unit gets noSerial by addUnit's default, whereas an attempt passes on
    // what its own record says.
    addUnit(entry, claim.unit);
    entry.addUtf8("started", claim.started);
    entry.addBool("failedAgain", claim.failedAgain);
    return entry.str();
}

std::string batchJson(const BatchReport& batch, BatchParts parts) {
    JsonObject entry;
    entry.addNumber("batch", batch.number);
    entry.addUtf8("page", batch.page);
    entry.addNumber("rows", count(batch.rows));
    entry.addNumber("written", count(batch.written));
    entry.addNumber("underWay", count(batch.underWay));
    entry.addNumber("setAside", count(batch.setAside));
    entry.addNumber("free", count(batch.free));
    entry.addUtf8("registered", batch.registered);
    entry.addUtf8("registeredBy", batch.registeredBy);
    entry.addJson("stations", jsonArray(batch.stations, [&](const StationReport& station) {
                      return stationJson(station, batch, parts);
                  }));
    entry.addJson("setAsideClaims", jsonArray(batch.setAsideClaims, setAsideJson));
    // The summary has no "attempts" key at all, rather than an empty array.
    if (parts == BatchParts::Everything) {
        entry.addJson("attempts", jsonArray(batch.attempts,
                                            [](const Attempt& attempt) { return attemptJson(attempt, 0); }));
    }
    return entry.str();
}

} // namespace

// The JSON, the CSV and the outcome label of the metrics all use these words, so changing one
// changes all three outputs. The views point to string literals, so callers may keep them, as the
// metrics do in a map key. Pending leaves the switch and becomes "under-way".
std::string_view attemptOutcomeWord(AttemptOutcome outcome) {
    switch (outcome) {
    case AttemptOutcome::Written:
        return "written";
    case AttemptOutcome::Failed:
        return "failed";
    case AttemptOutcome::Interrupted:
        return "interrupted";
    case AttemptOutcome::Released:
        return "released";
    case AttemptOutcome::Pending:
        break;
    }
    return "under-way";
}

namespace {

// The outcome and exit code are fixed: a report without batches is still "done".
std::string reportJson(const LineReport& report, BatchParts parts) {
    JsonObject object;
    object.addUtf8("action", "report");
    object.addUtf8("outcome", "done");
    object.addNumber("exitCode", ExitCode::done);
    object.addJson("batches", jsonArray(report.batches, [parts](const BatchReport& batch) {
                       return batchJson(batch, parts);
                   }));
    return object.str();
}

} // namespace

std::string lineReportJson(const LineReport& report) {
    return reportJson(report, BatchParts::Everything);
}

std::string lineSummaryJson(const LineReport& report) {
    return reportJson(report, BatchParts::Summary);
}

// Unlike in batchJson, number and page are both passed, because no enclosing object names the
// batch; where the number is 0, the page alone does.
std::string attemptEventJson(const BatchReport& batch, const Attempt& attempt) {
    return attemptJson(attempt, batch.number, batch.page);
}

std::string foundAttemptsJson(const std::vector<FoundAttempt>& found, std::string_view soughtField,
                              std::string_view sought) {
    JsonObject object;
    object.addUtf8("action", "report");
    // Finding nothing is an answer, not a failure: the exit code stays ExitCode::done and the
    // outcome tells the two apart.
    object.addUtf8("outcome", found.empty() ? "not-found" : "found");
    object.addNumber("exitCode", ExitCode::done);
    // soughtField becomes the key itself, so it must differ from the object's fixed keys: action,
    // outcome, exitCode and attempts.
    object.addUtf8(soughtField, sought);
    object.addJson("attempts", jsonArray(found, [](const FoundAttempt& attempt) {
                       return attemptJson(attempt.attempt, attempt.batch);
                   }));
    return object.str();
}
