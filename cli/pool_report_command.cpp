// pelimor-cli batch --pool CONNINFO --report [--json|--csv] [--watch] [--batch N]: what the pool says of its
// batches for the line's supervisor, per station; with --watch again every second (redrawn in place on a
// terminal) until Ctrl+C.

#include "cli/command.h"
#include "cli/csv_output.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/pool_texts.h"
#include "cli/report_text.h"
#include "cli/message_values.h"
#include "config/text.h"
#include "pool/pool_report.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

// One reader serves the whole run: each round reads a PoolReport, and show turns it into a refusal
// or one of three formats. The object keeps references to the invocation and the system, so both
// must outlive it.
class PoolReportCommand {
public:
    // Dereferences asked.pool unchecked, so the caller must have made sure that a pool was given.
    // The place is worded once here and reused by the messages.
    PoolReportCommand(const Invocation& asked, CliSystem& host)
        : invocation(asked), system(host), place(poolPlaceText(*asked.pool, asked.language)),
          reader(host.station(), toUtf8(*asked.pool)) {}

    // Without --watch the exit code is that of the single report. With it, show's result is
    // dropped: a refused read is printed, the next round tries again, and a stop request ends the
    // run with done.
    int run() {
        if (!invocation.watch) {
            return show(reader.read(invocation.batch));
        }
        Station& station = system.station();
        // Must come before the loop, whose conditions rely on stopRequested to end the watch in an
        // orderly way.
        station.catchStopRequests();
        const bool redraw = system.outputIsTerminal() && !invocation.json;
        while (!station.stopRequested()) {
            // Read before the terminal is cleared, so that the previous figures stay visible while
            // the pool answers.
            const PoolReport report = reader.read(invocation.batch);
            if (redraw) {
                system.clearTerminal();
            }
            show(report);
            // Counted from the end of the output, so a round takes the time of reading and showing
            // plus one second, and slow reads do not pile up.
            const auto next = station.monotonicNow() + 1s;
            // Should the wait return early, it is repeated for what remains, until the time is
            // reached or a stop is asked for.
            while (!station.stopRequested() && station.monotonicNow() < next) {
                // Rounded up: with 0.4 ms left, ceil gives 1 ms, where truncation would give 0 and
                // let the loop spin until the time came.
                station.waitForDevices(
                    std::chrono::ceil<std::chrono::milliseconds>(next - station.monotonicNow()));
            }
        }
        return ExitCode::done;
    }

private:
    std::u16string text(CliText message, std::initializer_list<std::u16string_view> arguments = {}) const {
        return cliText(message, invocation.language, arguments);
    }

    // Both kinds of refusal return before a format is chosen, so the show methods below handle
    // only a report that was read.
    int show(const PoolReport& report) {
        if (report.refusal) {
            const PoolRefusalText refused = poolReportRefusalText(report, place, invocation.language);
            return fail(refused.message, refused.exitCode);
        }
        if (report.noSuchBatch) {
            // Relies on the reader to set noSuchBatch only when a batch was asked for:
            // invocation.batch is dereferenced without a check.
            return fail(text(CliText::PoolReportNoSuchBatch,
                             {place, number(static_cast<std::uint64_t>(*invocation.batch))}),
                        ExitCode::refused);
        }
        if (invocation.json) {
            showJson(report);
        } else if (invocation.csv) {
            showCsv(report);
        } else {
            showText(report);
        }
        return ExitCode::done;
    }

    // The outcome word follows from the code: refused, as for a batch the pool does not know,
    // gives "refused", and any other code gives "pool-refused".
    int fail(const std::u16string& message, int code) {
        return sayRefusal(system, invocation.json, u"report",
                          code == ExitCode::refused ? u"refused" : u"pool-refused", code, message);
    }

    void showText(const PoolReport& report) {
        if (report.batches.empty()) {
            system.writeOut(text(CliText::PoolReportNoBatch, {place}) + u"\n");
            return;
        }
        // lineReportText works on a LineReport, so the batches are copied into one and its other
        // fields keep their defaults.
        LineReport line;
        line.batches = report.batches;
        system.writeOut(lineReportText(line, invocation.language));
    }

    // Makes one row per station of a batch, so a batch without stations adds no row.
    void showCsv(const PoolReport& report) {
        std::string out = csvRow({"batch", "page", "station", "host", "running", "written", "failed",
                                  "interrupted", "under_way", "units_per_hour", "first", "last"});
        for (const BatchReport& batch : report.batches) {
            for (const StationReport& station : batch.stations) {
                // The values must stay in the order of the header's names. A rate that is zero or
                // absent gives an empty field instead of a figure.
                out += csvRow({std::to_string(batch.number), batch.page, station.name, station.host,
                               station.running ? "yes" : "no", std::to_string(station.written),
                               std::to_string(station.failed), std::to_string(station.interrupted),
                               std::to_string(station.underWay),
                               station.unitsPerHour ? unitsPerHourText(station.unitsPerHour) : std::string(),
                               station.first, station.last});
            }
        }
        // Once, before the first report: one watched to a file is a single CSV.
        system.writeOut(std::exchange(start, u"") + utf16(out));
    }

    void showJson(const PoolReport& report) {
        JsonObject object;
        object.addText("action", u"report");
        object.addText("outcome", u"done");
        object.addNumber("exitCode", ExitCode::done);
        object.addJson("batches", jsonArray(report.batches, [](const BatchReport& batch) {
                           JsonObject entry;
                           entry.addNumber("batch", batch.number);
                           entry.addUtf8("page", batch.page);
                           entry.addNumber("rows", static_cast<std::int64_t>(batch.rows));
                           entry.addNumber("written", static_cast<std::int64_t>(batch.written));
                           entry.addNumber("underWay", static_cast<std::int64_t>(batch.underWay));
                           entry.addNumber("setAside", static_cast<std::int64_t>(batch.setAside));
                           entry.addNumber("free", static_cast<std::int64_t>(batch.free));
                           entry.addUtf8("registered", batch.registered);
                           entry.addUtf8("registeredBy", batch.registeredBy);
                           entry.addJson("stations", jsonArray(batch.stations, stationJson));
                           entry.addJson("setAsideClaims", jsonArray(batch.setAsideClaims, claimJson));
                           return entry.str();
                       }));
        printJsonLine(system, object.str());
    }

    static std::string stationJson(const StationReport& station) {
        JsonObject entry;
        entry.addUtf8("station", station.name);
        entry.addUtf8("host", station.host);
        entry.addBool("running", station.running);
        entry.addNumber("written", static_cast<std::int64_t>(station.written));
        entry.addNumber("failed", static_cast<std::int64_t>(station.failed));
        entry.addNumber("interrupted", static_cast<std::int64_t>(station.interrupted));
        entry.addNumber("underWay", static_cast<std::int64_t>(station.underWay));
        entry.addUtf8("first", station.first);
        entry.addUtf8("last", station.last);
        // addJson takes ready JSON text, so the word null stands there as a JSON null, where
        // addUtf8 would make it a string.
        entry.addJson("unitsPerHour", station.unitsPerHour ? unitsPerHourText(station.unitsPerHour) : "null");
        return entry.str();
    }

    static std::string claimJson(const SetAsideClaim& claim) {
        JsonObject entry;
        entry.addNumber("claim", static_cast<std::int64_t>(claim.claim));
        entry.addNumber("row", static_cast<std::int64_t>(claim.row));
        entry.addUtf8("productKey", claim.productKey);
        entry.addUtf8("identity", claim.identity);
        entry.addUtf8("station", claim.station);
        entry.addUtf8("device", claim.unit.device);
        entry.addUtf8("slot", claim.unit.slot);
        entry.addUtf8("vendorId", claim.unit.vendorId);
        entry.addUtf8("productId", claim.unit.productId);
        entry.addUtf8("serial", claim.unit.serial);
        entry.addUtf8("started", claim.started);
        entry.addBool("failedAgain", claim.failedAgain);
        return entry.str();
    }

    const Invocation& invocation;
    CliSystem& system;
    std::u16string place;
    PoolReader reader;
    // Initialised from invocation and system, so it must stay declared after them. showCsv empties
    // it on first use.
    std::u16string start = csvStart(invocation, system); // before the first CSV
};

} // namespace

int runPoolReport(const Invocation& invocation, CliSystem& system) {
    return PoolReportCommand(invocation, system).run();
}
