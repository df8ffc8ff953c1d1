// pelimor-cli batch --journal FILE --report [--json|--csv]: what a journal says, as it always said it
// (scripts read it); the line's report of any store is the report command (report_command.cpp).

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/csv_output.h"
#include "cli/exit_codes.h"
#include "cli/journal_texts.h"
#include "cli/json_output.h"
#include "cli/message_values.h"
#include "cli/unit_text.h"
#include "config/text.h"
#include "line/journal_store.h"

#include <algorithm>

namespace {

// These words go into both the JSON and the CSV output, so they stay the same whatever language
// was asked for. Pending leaves the switch and gets the word after it, as would a value outside
// the enumeration. With no default label, a compiler can still warn when a new outcome has no
// case.
std::u16string_view attemptOutcomeName(AttemptOutcome outcome) {
    switch (outcome) {
    case AttemptOutcome::Written:
        return u"written";
    case AttemptOutcome::Failed:
        return u"failed";
    case AttemptOutcome::Interrupted:
        return u"interrupted";
    case AttemptOutcome::Released:
        return u"released";
    case AttemptOutcome::Pending:
        break;
    }
    return u"under-way";
}

// What a journal says, also while a batch holds it.
class Report {
public:
    // Keeps references to both arguments, so they must outlive the report. The journal option is
    // dereferenced without a check: the caller must have made sure that it is set.
    Report(const Invocation& asked, CliSystem& host)
        : invocation(asked), system(host), journal(*asked.journal) {}

    // Reads the journal once and hands the one summary to exactly one of the three writers, whose
    // exit code it returns.
    int run() {
        const JournalReport report = readJournalReport(system.station(), journal);
        // Without a summary the refusal is dereferenced, so the reader must set one whenever it
        // leaves the summary out.
        if (!report.summary) {
            return fail(journalRefusalText(*report.refusal, journal, report.reason, report.line,
                                           invocation.language));
        }
        // Tested before JSON, so CSV wins if both flags are set.
        if (invocation.csv) {
            return showCsv(*report.summary);
        }
        return invocation.json ? showJson(*report.summary) : showText(*report.summary);
    }

private:
    int fail(const std::u16string& message) {
        return sayRefusal(system, invocation.json, u"report", u"journal-refused", ExitCode::journal, message);
    }

    // Writes the whole report as one JSON object. The counts come from the summary as they are;
    // nothing is recounted from the attempts, so this output relies on the reader for their
    // agreement.
    int showJson(const BatchSummary& summary) {
        JsonObject object;
        object.addText("action", u"report");
        object.addText("outcome", u"done");
        object.addNumber("exitCode", ExitCode::done);
        object.addUtf8("page", summary.batch.page);
        object.addNumber("rows", static_cast<std::int64_t>(summary.batch.rows));
        object.addNumber("written", static_cast<std::int64_t>(summary.written));
        object.addNumber("failedAttempts", static_cast<std::int64_t>(summary.failedAttempts));
        object.addNumber("interrupted", static_cast<std::int64_t>(summary.interrupted));
        object.addNumber("remaining", static_cast<std::int64_t>(summary.remaining));
        object.addNumber("sessions", static_cast<std::int64_t>(summary.sessions));
        object.addJson("attempts", jsonArray(summary.attempts, [](const Attempt& attempt) {
                           JsonObject entry;
                           entry.addNumber("row", static_cast<std::int64_t>(attempt.row));
                           // A key without a value is left out instead of being written empty,
                           // here as for the reason below; a script has to allow for its absence.
                           if (!attempt.productKey.empty()) {
                               entry.addUtf8("productKey", attempt.productKey);
                           }
                           entry.addUtf8("identity", attempt.identity);
                           addUnit(entry, attempt);
                           entry.addUtf8("started", attempt.started);
                           entry.addUtf8("ended", attempt.ended);
                           entry.addText("outcome", attemptOutcomeName(attempt.outcome));
                           if (!attempt.reason.empty()) {
                               entry.addUtf8("reason", attempt.reason);
                           }
                           return entry.str();
                       }));
        // The same start time that an attempt shows as "started" is called "since" here, and there
        // is neither an end nor an outcome.
        object.addJson("setAside", jsonArray(summary.setAside, [](const Attempt& attempt) {
                           JsonObject entry;
                           entry.addNumber("row", static_cast<std::int64_t>(attempt.row));
                           entry.addUtf8("identity", attempt.identity);
                           addUnit(entry, attempt);
                           entry.addUtf8("since", attempt.started);
                           return entry.str();
                       }));
        printJsonLine(system, object.str());
        return ExitCode::done;
    }

    // The device, the unit behind it as the journal records it, and the computer and the program version it
    // was written with.
    static void addUnit(JsonObject& entry, const Attempt& attempt) {
        entry.addUtf8("device", attempt.unit.device);
        if (!attempt.unit.slot.empty()) {
            entry.addUtf8("slot", attempt.unit.slot);
        }
        // The vendor decides for both ids: without it the product id is left out too.
        if (!attempt.unit.vendorId.empty()) {
            entry.addUtf8("vendorId", attempt.unit.vendorId);
            entry.addUtf8("productId", attempt.unit.productId);
        }
        // Three cases: a serial is written as it is; an empty one with withoutSerial set becomes
        // "noSerial": true; an empty one without that flag adds neither key, so a reader can tell
        // a unit noted as having no serial from one whose serial is merely not recorded.
        if (!attempt.unit.serial.empty()) {
            entry.addUtf8("serial", attempt.unit.serial);
        } else if (attempt.withoutSerial) {
            entry.addBool("noSerial", true);
        }
        if (attempt.again) {
            entry.addBool("again", true);
        }
        if (!attempt.station.empty()) {
            entry.addUtf8("station", attempt.station);
        }
        if (!attempt.version.empty()) {
            entry.addUtf8("version", attempt.version);
        }
    }

    // One row per attempt, for the line's trace systems. A cell a spreadsheet would take for a formula is
    // written so that it is shown as text (a quotation mark before it).
    int showCsv(const BatchSummary& summary) {
        // These ten headings must stay in the order of the ten cells built in the loop below. With
        // no attempts, the heading row is still written.
        std::string csv = csvRow({"row", "productKey", "identity", "serial", "slot", "vendorProduct",
                                  "station", "started", "ended", "outcome"});
        for (const Attempt& attempt : summary.attempts) {
            // Vendor "12ab" and product "34cd" give "12ab:34cd". Without a vendor the cell is
            // empty, not a lone colon.
            const std::string usb = attempt.unit.vendorId.empty()
                                        ? std::string()
                                        : attempt.unit.vendorId + ":" + attempt.unit.productId;
            const std::string serial =
                attempt.unit.serial.empty() && attempt.withoutSerial ? "(no serial)" : attempt.unit.serial;
            csv += csvRow({std::to_string(attempt.row), attempt.productKey, attempt.identity, serial,
                           attempt.unit.slot, usb, attempt.station, attempt.started, attempt.ended,
                           toUtf8(attemptOutcomeName(attempt.outcome))});
        }
        system.writeOut(csvStart(invocation, system) + fromUtf8(csv).value_or(u""));
        return ExitCode::done;
    }

    // Goes from the whole to the details: heading, counts, set-aside units, then the attempts that
    // need a look. Unlike the JSON keys and CSV headings, its wording follows the language asked
    // for.
    int showText(const BatchSummary& summary) {
        // The arguments are views, so temporaries made for them last only until the call returns;
        // the text must be finished and written within it.
        const auto line = [&](CliText message, std::initializer_list<std::u16string_view> arguments) {
            system.writeOut(cliText(message, invocation.language, arguments) + u"\n");
        };
        line(CliText::ReportHeading,
             {journal, utf16(summary.batch.page), number(summary.batch.rows), number(summary.sessions)});
        line(CliText::ReportCounts, {number(summary.written), number(summary.failedAttempts),
                                     number(summary.interrupted), number(summary.remaining)});
        // Counts attempts of any outcome, not units: a unit tried twice without a serial counts
        // twice. At zero the line is dropped.
        const auto withoutSerial =
            std::count_if(summary.attempts.begin(), summary.attempts.end(),
                          [](const Attempt& attempt) { return attempt.withoutSerial; });
        if (withoutSerial > 0) {
            line(CliText::ReportWithoutSerial, {number(static_cast<std::size_t>(withoutSerial))});
        }
        for (const Attempt& attempt : summary.setAside) {
            line(CliText::ReportSetAside, {number(attempt.row), utf16(attempt.identity),
                                           unitText(attempt, invocation.language), utf16(attempt.started)});
        }
        // Written and released attempts get no line of their own. Attempts that ended written,
        // failed and interrupted thus give two lines, in the summary's order.
        for (const Attempt& attempt : summary.attempts) {
            if (attempt.outcome == AttemptOutcome::Interrupted ||
                attempt.outcome == AttemptOutcome::Pending) {
                line(attempt.outcome == AttemptOutcome::Pending ? CliText::ReportUnderWay
                                                                : CliText::ReportInterrupted,
                     {number(attempt.row), utf16(attempt.identity), unitText(attempt, invocation.language),
                      utf16(attempt.started)});
            } else if (attempt.outcome == AttemptOutcome::Failed) {
                line(CliText::ReportFailed,
                     {number(attempt.row), utf16(attempt.identity), unitText(attempt, invocation.language),
                      utf16(attempt.started), utf16(attempt.reason)});
            }
        }
        return ExitCode::done;
    }

    const Invocation& invocation;
    CliSystem& system;
    std::u16string journal;
};

} // namespace

// The temporary Report lives until run has returned, so its references to the two parameters stay
// valid throughout.
int runJournalReport(const Invocation& invocation, CliSystem& system) {
    return Report(invocation, system).run();
}
