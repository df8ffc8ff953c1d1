/*
 * Turns a report, or the attempts found for one unit or identity, into UTF-16 text in the chosen
 * language. The public functions create a ReportText, which holds the language, and join the lines
 * it returns for each batch or found attempt. The wording comes from cliText, so the arguments
 * given here must keep the order that the messages expect. The stations' table is laid out by the
 * helpers above the class, and unitsPerHourText serves the JSON report as well.
 */
#include "cli/report_text.h"

#include "cli/cli_messages.h"
#include "cli/message_values.h"
#include "cli/unit_text.h"
#include "config/text.h"

#include <algorithm>
#include <cstdio>

namespace {

// A table of text: the columns as wide as their widest cell, the first two to the left, the rest to the
// right.
std::u16string table(const std::vector<std::vector<std::u16string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length: the widths grow to the longest row, with new columns starting
        // at 0.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::u16string text;
    for (const auto& row : rows) {
        std::u16string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::u16string padding(widths[i] - row[i].size(), u' ');
            // Two spaces go before each cell. In a column 5 wide, the figure 42 is padded with
            // three spaces on its left, while a name gets its padding on the right.
            line += u"  " + (i < 2 ? row[i] + padding : padding + row[i]);
        }
        // Padding after a last cell aligned to the left, or an empty last cell, would otherwise
        // leave spaces at the line's end.
        while (!line.empty() && line.back() == u' ') {
            line.pop_back();
        }
        text += line + u"\n";
    }
    return text;
}

// The cells of a header given as one text, separated by |.
std::vector<std::u16string> headerCells(const std::u16string& columns) {
    std::vector<std::u16string> cells;
    // The end of the text closes a cell as a bar does, hence min and <=. "A|BC" gives "A" from 0
    // to 1, then "BC" from 2 to 4, and stops at 5. A bar at the very end gives an empty last cell,
    // and an empty text gives one empty cell.
    for (std::size_t at = 0; at <= columns.size();) {
        const std::size_t bar = std::min(columns.find(u'|', at), columns.size());
        cells.push_back(columns.substr(at, bar - at));
        at = bar + 1;
    }
    return cells;
}

CliText slotStateText(SlotState state) {
    switch (state) {
    case SlotState::Writing:
        return CliText::LineReportWriting;
    case SlotState::Written:
        break;
    case SlotState::Failed:
        return CliText::LineReportFailed;
    case SlotState::Interrupted:
        return CliText::LineReportInterrupted;
    }
    return CliText::LineReportWritten;
}

// A pending attempt gets the same word as a slot that is writing, so the two views agree. Written
// is taken from the return below the switch.
CliText outcomeText(AttemptOutcome outcome) {
    switch (outcome) {
    case AttemptOutcome::Pending:
        return CliText::LineReportWriting;
    case AttemptOutcome::Written:
        break;
    case AttemptOutcome::Failed:
        return CliText::LineReportFailed;
    case AttemptOutcome::Interrupted:
        return CliText::LineReportInterrupted;
    case AttemptOutcome::Released:
        return CliText::LineReportReleased;
    }
    return CliText::LineReportWritten;
}

class ReportText {
public:
    explicit ReportText(UiLanguage shownIn) : language(shownIn) {}

    std::u16string of(const BatchReport& batch) const {
        std::u16string out =
            text(CliText::LineReportHeading,
                 {number(static_cast<std::uint64_t>(batch.number)), utf16(batch.page), number(batch.rows),
                  number(batch.written), number(batch.underWay), number(batch.setAside), number(batch.free),
                  utf16(batch.registered), utf16(batch.registeredBy)}) +
            u"\n";
        // The header goes in as the table's first row, so that its words count towards the widths.
        // The message must hold seven cells, in the order of the station rows below.
        std::vector<std::vector<std::u16string>> rows{headerCells(text(CliText::LineReportColumns))};
        for (const StationReport& station : batch.stations) {
            rows.push_back({utf16(station.name),
                            text(station.running ? CliText::LineReportYes : CliText::LineReportNo),
                            number(station.written), number(station.failed), number(station.interrupted),
                            number(station.underWay), utf16(unitsPerHourText(station.unitsPerHour))});
        }
        out += table(rows);
        // The slots need a second pass over the stations, because the table can be laid out only
        // once all its rows are known.
        for (const StationReport& station : batch.stations) {
            if (station.slots.empty()) {
                continue;
            }
            out += text(CliText::LineReportSlots, {utf16(station.name)}) + u"\n";
            for (const SlotReport& slot : station.slots) {
                const LineUnit& unit = slot.unit;
                // Missing facts are replaced, not left blank: an unnamed slot gets the message for
                // an unknown one, and a unit without a vendor ID is shown by its device.
                out +=
                    text(CliText::LineReportSlot,
                         {slot.slot.empty() ? text(CliText::LineReportUnknownSlot) : utf16(slot.slot),
                          utf16(unit.vendorId.empty() ? unit.device : unit.vendorId + ":" + unit.productId),
                          unit.hasSerial() ? text(CliText::UnitSerial, {utf16(unit.serial)})
                                           : text(CliText::UnitNoSerial),
                          text(slotStateText(slot.state)), utf16(slot.identity), number(slot.written),
                          number(slot.firstPass), number(slot.units)}) +
                    u"\n";
            }
        }
        for (const SetAsideClaim& claim : batch.setAsideClaims) {
            // A claim whose unit has no serial gets the release-only note appended to the unit's
            // text.
            out += text(CliText::LineReportSetAside,
                        {number(claim.claim), number(claim.row), utf16(claim.identity),
                         unitText(claim.unit, language) +
                             (claim.unit.hasSerial() ? u"" : u" " + text(CliText::LineReportReleaseOnly)),
                         utf16(claim.station), utf16(claim.started)}) +
                   u"\n";
        }
        return out;
    }

    std::u16string of(const FoundAttempt& found) const {
        const Attempt& attempt = found.attempt;
        std::u16string line =
            text(CliText::LineReportFoundAttempt,
                 {utf16(attempt.started), number(static_cast<std::uint64_t>(found.batch)),
                  number(attempt.row), utf16(attempt.identity), unitText(attempt, language),
                  utf16(attempt.station), text(outcomeText(attempt.outcome)), utf16(attempt.reason)});
        while (!line.empty() && line.back() == u' ') {
            line.pop_back(); // no reason to give
        }
        return line + u"\n";
    }

    // The arguments are views, often of strings made within the call itself. Those live until the
    // full expression ends, so the views must not be kept beyond it; the result is a string of its
    // own.
    std::u16string text(CliText message, std::initializer_list<std::u16string_view> arguments = {}) const {
        return cliText(message, language, arguments);
    }

private:
    UiLanguage language;
};

} // namespace

// The JSON report inserts this text unquoted as a number, so a unit or a thousands separator must
// not be added here. A rate of 41.96 gives "42.0". Callers that need JSON must handle the missing
// figure themselves.
std::string unitsPerHourText(const std::optional<double>& unitsPerHour) {
    if (!unitsPerHour) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", *unitsPerHour);
    return text;
}

std::u16string lineReportText(const LineReport& report, UiLanguage language) {
    const ReportText shown(language);
    std::u16string out;
    // The text for a batch ends with a line feed, so the batches can simply be joined. A report
    // without batches gives an empty text.
    for (const BatchReport& batch : report.batches) {
        out += shown.of(batch);
    }
    return out;
}

std::u16string foundAttemptsText(const std::vector<FoundAttempt>& found, Sought sought,
                                 std::u16string_view what, UiLanguage language) {
    const ReportText shown(language);
    // The search is already done at this point; sought just picks the wording for a unit or an
    // identity. With nothing found, a single line naming what was sought is the whole answer.
    if (found.empty()) {
        return shown.text(sought == Sought::Unit ? CliText::LineReportUnitNotFound
                                                 : CliText::LineReportIdentityNotFound,
                          {what}) +
               u"\n";
    }
    std::u16string out =
        shown.text(sought == Sought::Unit ? CliText::LineReportUnitFound : CliText::LineReportIdentityFound,
                   {what, number(found.size())}) +
        u"\n";
    for (const FoundAttempt& attempt : found) {
        out += shown.of(attempt);
    }
    return out;
}
