// pelimor-cli report: what the line's records say, from the journals of its stations or from the pool, also
// while batches run; or every attempt of one unit or one identity.
//
//   report --journal FILE [--journal FILE]... [--json|--csv] [--watch] [--unit SERIAL|--identity NAME]
//   report --pool CONNINFO [--batch N] [--json|--csv] [--watch] [--unit SERIAL|--identity NAME]

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/csv_output.h"
#include "cli/exit_codes.h"
#include "cli/line_records.h"
#include "cli/message_values.h"
#include "cli/option_values.h"
#include "cli/pool_texts.h"
#include "cli/report_csv.h"
#include "cli/report_json.h"
#include "cli/report_text.h"
#include "config/text.h"

#include <chrono>
#include <memory>
#include <utility>
#include <variant>

namespace {

using namespace std::chrono_literals;

// Copies the arguments into strings of its own, so the error can outlive the views it was made
// from.
CliError usageError(CliText text, std::initializer_list<std::u16string_view> arguments = {}) {
    return CliError{ExitCode::usage, text, std::vector<std::u16string>(arguments.begin(), arguments.end())};
}

// Works on a LineRecords, so that journals and pool look the same from here: each round reads a
// LineReading, which show prints as a refusal, a search's result or a whole report.
class ReportCommand {
public:
    // run dereferences records without a check, so the options must name a source from which
    // namedLineRecords can make one.
    ReportCommand(const Invocation& asked, CliSystem& host) : invocation(asked), system(host) {
        records = namedLineRecords(asked, host.station());
    }

    // In a watch the result of show is dropped, so records that cannot be read for a moment are
    // reported and tried again about a second later; a stop request ends it with done.
    int run() {
        if (!invocation.watch) {
            return show(records->read());
        }
        Station& station = system.station();
        station.catchStopRequests();
        // Clearing would put control sequences among the JSON or CSV, so only the text form is
        // redrawn.
        const bool redraw = system.outputIsTerminal() && !invocation.json && !invocation.csv;
        while (!station.stopRequested()) {
            LineReading reading = records->read();
            if (redraw) {
                system.clearTerminal();
            }
            show(std::move(reading));
            const auto next = station.monotonicNow() + 1s;
            while (!station.stopRequested() && station.monotonicNow() < next) {
                // Rounding up keeps a remainder below a millisecond from becoming a wait of 0 and
                // a busy loop.
                station.waitForDevices(
                    std::chrono::ceil<std::chrono::milliseconds>(next - station.monotonicNow()));
            }
        }
        return ExitCode::done;
    }

private:
    int show(LineReading reading) {
        if (const auto* refused = std::get_if<ReadRefusal>(&reading)) {
            return sayRefusal(system, invocation.json, u"report", refused->outcome, refused->exitCode,
                              refused->message);
        }
        const LineReport& report = std::get<LineReport>(reading);
        // A search comes before the check for empty batches, so finding nothing is worded by the
        // search's own output in the chosen format.
        if (invocation.unitSought || invocation.identitySought) {
            showFound(report);
        } else if (invocation.json) {
            system.writeOutUtf8(lineReportJson(report) + "\n");
        } else if (invocation.csv) {
            // The byte order mark once, before the first report: one watched into a file is a single CSV.
            system.writeOutUtf8(toUtf8(std::exchange(start, u"")) + lineReportCsv(report));
        } else if (report.batches.empty()) {
            system.writeOut(records->nothingYet(invocation.language) + u"\n");
        } else {
            system.writeOut(lineReportText(report, invocation.language));
        }
        return ExitCode::done;
    }

    void showFound(const LineReport& report) {
        const bool unit = invocation.unitSought.has_value();
        // With both set the unit would win, but checkReport rules that out. The dereference holds
        // because show comes here only when one of them is set.
        const std::u16string& sought = unit ? *invocation.unitSought : *invocation.identitySought;
        const std::vector<FoundAttempt> found =
            unit ? attemptsOfUnit(report, toUtf8(sought)) : attemptsOfIdentity(report, toUtf8(sought));
        if (invocation.json) {
            printJsonLine(system, foundAttemptsJson(found, unit ? "serial" : "identity", toUtf8(sought)));
        } else if (invocation.csv) {
            // The CSV writer takes a LineReport, so each attempt found is wrapped in a batch of
            // its own that carries just the number and that attempt: finds from batches 4, 4 and 9
            // make three entries, in that order.
            LineReport only;
            for (const FoundAttempt& attempt : found) {
                BatchReport& batch = only.batches.emplace_back();
                batch.number = attempt.batch;
                batch.attempts.push_back(attempt.attempt);
            }
            system.writeOut(std::exchange(start, u"") + utf16(lineReportCsv(only)));
        } else {
            system.writeOut(foundAttemptsText(found, unit ? Sought::Unit : Sought::Identity, sought,
                                              invocation.language));
        }
    }

    const Invocation& invocation;
    CliSystem& system;
    std::unique_ptr<LineRecords> records;
    // Emptied by the first CSV written, so later rounds put nothing before theirs.
    std::u16string start = csvStart(invocation, system); // before the first CSV
};

} // namespace

// The records' options (line_records.h), --unit SERIAL, --identity NAME (each also as --NAME=VALUE), --watch,
// --csv, --bom, --no-bom.
std::optional<std::variant<std::size_t, CliError>>
takeReportOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation) {
    for (const auto& [name, target] :
         {std::pair{std::u16string_view(u"--unit"), &invocation.unitSought},
          std::pair{std::u16string_view(u"--identity"), &invocation.identitySought}}) {
        // An empty result means that the argument is not this option, and the next name is tried.
        // A set one carries either a number or an error, and both are returned at once.
        if (OptionTaken taken = takeTextOption(arguments, index, name, *target)) {
            return taken;
        }
    }
    for (const auto& [name, target] : {std::pair{std::u16string_view(u"--watch"), &invocation.watch},
                                       std::pair{std::u16string_view(u"--csv"), &invocation.csv},
                                       std::pair{std::u16string_view(u"--bom"), &invocation.bom},
                                       std::pair{std::u16string_view(u"--no-bom"), &invocation.noBom}}) {
        if (OptionTaken taken = takeFlag(arguments, index, name, *target)) {
            return taken;
        }
    }
    // Comes last, so its answer also stands for arguments that none of the options above matched.
    return takeLineRecordsOption(arguments, index, invocation);
}

// The journals or the pool, never both; --batch goes with a pool; one search at a time; one format.
std::optional<CliError> checkReport(const Invocation& invocation) {
    if (std::optional<CliError> refused = lineRecordsRefusal(invocation, CliText::ReportNeedsStore)) {
        return refused;
    }
    if (invocation.unitSought && invocation.identitySought) {
        return usageError(CliText::ReportOneSearch);
    }
    for (const std::optional<std::u16string>* sought : {&invocation.unitSought, &invocation.identitySought}) {
        // An option that was given but left empty is set and refused here; one that was not given
        // is unset and passes.
        if (*sought && sought->value().empty()) {
            return usageError(CliText::MissingValue,
                              {sought == &invocation.unitSought ? u"--unit" : u"--identity"});
        }
    }
    if (invocation.csv && invocation.json) {
        return usageError(CliText::CsvAndJson);
    }
    if (invocation.bom && invocation.noBom) {
        return usageError(CliText::BomAndNoBom);
    }
    if ((invocation.bom || invocation.noBom) && !invocation.csv) {
        // Both together were refused above, so exactly one is set here and the choice names the
        // right one.
        return usageError(CliText::OnlyWithCsv, {invocation.bom ? u"--bom" : u"--no-bom"});
    }
    return std::nullopt;
}

int runReport(const Invocation& invocation, CliSystem& system) {
    return ReportCommand(invocation, system).run();
}
