#include "cli/batch_command.h"

#include "cli/cli_messages.h"
#include "cli/exit_codes.h"
#include "line/identity_list.h"
#include "line/journal_format.h"
#include "line/journal_file.h"
#include "cli/json_output.h"
#include "config/text.h"
#include "workflow/provisioning.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// How often the devices present are looked at while the batch waits for one to come or go.
constexpr std::chrono::milliseconds pollInterval{100};

// An identity list is a text of a few hundred bytes a device; this is far more than any console exports.
constexpr std::uintmax_t largestIdentityList = 64 * 1024 * 1024;

std::u16string utf16(std::string_view utf8) {
    return fromUtf8(utf8).value_or(u"\uFFFD");
}

std::u16string number(std::size_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

bool isCloudPage(PageKind page) {
    return page != PageKind::PrinterSelfHosted && page != PageKind::BoxSelfHosted;
}

std::optional<std::string> readListFile(const std::u16string& path, bool& tooLarge) {
    const std::filesystem::path file(path);
    std::error_code failure;
    if (!std::filesystem::is_regular_file(file, failure)) {
        return std::nullopt;
    }
    tooLarge = std::filesystem::file_size(file, failure) > largestIdentityList;
    std::ifstream stream(file, std::ios::binary);
    if (tooLarge || !stream) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return std::nullopt;
    }
    return bytes;
}

CliText csvProblemText(CsvProblemKind kind) {
    switch (kind) {
    case CsvProblemKind::StrayQuote:
        return CliText::ListStrayQuote;
    case CsvProblemKind::UnterminatedQuote:
        return CliText::ListOpenQuote;
    case CsvProblemKind::NotUtf8:
        return CliText::ListNotUtf8;
    case CsvProblemKind::ZeroByte:
        return CliText::ListZeroByte;
    case CsvProblemKind::Utf16:
        break;
    }
    return CliText::ListUtf16;
}

std::u16string problemText(const ListProblem& problem, PageKind page, UiLanguage language) {
    const std::u16string row = number(problem.row);
    switch (problem.kind) {
    case ListProblemKind::Csv:
        return cliText(csvProblemText(problem.csvProblem), language, {row});
    case ListProblemKind::Empty:
        return cliText(CliText::ListEmpty, language, {row});
    case ListProblemKind::ColumnTwice:
        return cliText(CliText::ListColumnTwice, language, {row, problem.column});
    case ListProblemKind::ColumnAndOption: {
        const FieldSpec* field = columnField(page, problem.column);
        return cliText(CliText::ListColumnAndOption, language,
                       {row, problem.column, field != nullptr ? field->key : std::u16string_view()});
    }
    case ListProblemKind::NoIdentityColumn:
        return cliText(CliText::ListNoIdentityColumn, language,
                       {row, isCloudPage(page) ? u"DeviceName" : u"clientId"});
    case ListProblemKind::FieldCount:
        return cliText(CliText::ListFieldCount, language,
                       {row, number(problem.count), number(problem.columns)});
    case ListProblemKind::BadChoice:
        return cliText(CliText::ListBadChoice, language, {row, problem.column});
    case ListProblemKind::Refused:
        return cliText(CliText::ListRefused, language,
                       {row, localizeValidationMessage(problem.message, language)});
    case ListProblemKind::DuplicateIdentity:
        break;
    }
    return cliText(CliText::ListDuplicate, language, {row, number(problem.otherRow)});
}

std::u16string_view attemptOutcomeName(AttemptOutcome outcome) {
    switch (outcome) {
    case AttemptOutcome::Written:
        return u"written";
    case AttemptOutcome::Failed:
        return u"failed";
    case AttemptOutcome::Interrupted:
        return u"interrupted";
    case AttemptOutcome::Pending:
        break;
    }
    return u"under-way";
}

// One batch: the list read and checked, the journal taken, then device after device.
class Batch {
public:
    Batch(const BatchRequest& asked, CliSystem& host) : request(asked), system(host) {}

    int run() {
        if (std::optional<int> refused = readList()) {
            return *refused;
        }
        if (std::optional<int> refused = takeJournal()) {
            return *refused;
        }
        return provision();
    }

private:
    // --- Output -------------------------------------------------------------------------------------

    std::u16string text(CliText message, std::initializer_list<std::u16string_view> arguments = {}) const {
        return cliText(message, request.language, arguments);
    }

    // What the operator reads while the batch runs: on standard output, or on standard error when standard
    // output carries the JSON results.
    void tell(std::u16string_view line) {
        if (request.json) {
            system.writeErr(std::u16string(line) + u"\n");
        } else {
            system.writeOut(std::u16string(line) + u"\n");
        }
    }

    void printJson(const JsonObject& object) { system.writeOut(utf16(object.str()) + u"\n"); }

    // Ends the batch with a message and an exit code; in JSON one result object says so.
    int end(int exitCode, std::u16string_view outcome, const std::u16string& message,
            const std::vector<std::u16string>& details = {}) {
        if (request.json) {
            JsonObject object;
            object.addText("action", u"batch");
            object.addText("outcome", outcome);
            object.addNumber("exitCode", exitCode);
            object.addText("message", message);
            if (!details.empty()) {
                object.addJson("problems", jsonArray(details, [](const std::u16string& detail) {
                                   return "\"" + escapeJsonString(toUtf8(detail)) + "\"";
                               }));
            }
            if (list) {
                object.addNumber("written", static_cast<std::int64_t>(writtenCount));
                object.addNumber("total", static_cast<std::int64_t>(list->devices.size()));
            }
            printJson(object);
        } else {
            for (const std::u16string& detail : details) {
                system.writeErr(u"pelimor-cli: " + detail + u"\n");
            }
            if (exitCode == ExitCode::done) {
                system.writeOut(message + u"\n");
            } else {
                system.writeErr(u"pelimor-cli: " + message + u"\n");
            }
        }
        return exitCode;
    }

    // --- The identity list ----------------------------------------------------------------------------

    std::optional<int> readList() {
        std::map<std::u16string, std::u16string> given(request.fields.texts.begin(),
                                                       request.fields.texts.end());
        for (const auto& [key, source] : request.fields.secretSources) {
            auto secret = readSecret(*findField(*request.page, key), source, system);
            if (const auto* refused = std::get_if<CliError>(&secret)) {
                return end(refused->exitCode, u"refused", refused->message(request.language));
            }
            given[key] = std::get<std::u16string>(std::move(secret));
        }
        bool tooLarge = false;
        const std::optional<std::string> bytes = readListFile(request.identities, tooLarge);
        if (!bytes) {
            return end(
                ExitCode::refused, u"refused",
                text(tooLarge ? CliText::ListTooLarge : CliText::ListUnreadable, {request.identities}));
        }
        list = readIdentityList(*request.page, *bytes, given);
        if (!list->ignored.empty()) {
            std::u16string columns;
            for (const std::u16string& column : list->ignored) {
                columns += (columns.empty() ? u"" : u", ") + column;
            }
            system.writeErr(text(CliText::ListIgnoredColumns, {columns}) + u"\n");
        }
        if (list->problems.empty()) {
            return std::nullopt;
        }
        std::vector<std::u16string> details;
        for (const ListProblem& problem : list->problems) {
            details.push_back(problemText(problem, *request.page, request.language));
        }
        const std::u16string summary =
            text(CliText::ListRefusedSummary, {number(list->problems.size()), request.identities});
        list.reset();
        return end(ExitCode::refused, u"refused", summary, details);
    }

    // --- The journal ------------------------------------------------------------------------------------

    BatchIdentity batchIdentity() const {
        return {toUtf8(nameOfPage(*request.page)), list->devices.size(), list->listFingerprint,
                list->settingsFingerprint};
    }

    int journalFailure(CliText message, std::initializer_list<std::u16string_view> arguments) {
        return end(ExitCode::journal, u"journal-refused", text(message, arguments));
    }

    // Who holds the journal: the process the system names, or the one its last session record names.
    std::u16string holderOf(const JournalOpening& opening) const {
        std::string reason;
        const std::optional<std::string> bytes = readJournalFile(request.journal, reason);
        const JournalContents held = bytes ? readJournal(*bytes).contents : JournalContents();
        if (!held.sessions.empty()) {
            const JournalSession& last = held.sessions.back();
            if (!opening.holderPid || *opening.holderPid == last.pid) {
                return text(CliText::JournalHolderSession,
                            {number(last.pid), utf16(last.host), utf16(last.time)});
            }
        }
        return opening.holderPid ? text(CliText::JournalHolderProcess, {number(*opening.holderPid)})
                                 : text(CliText::JournalHolderUnknown);
    }

    std::optional<int> takeJournal() {
        JournalOpening opening = openJournalFile(request.journal);
        if (!opening.file) {
            switch (opening.failure) {
            case JournalOpenFailure::Held:
                return journalFailure(CliText::JournalHeld, {request.journal, holderOf(opening)});
            case JournalOpenFailure::NotARegularFile:
                return journalFailure(CliText::JournalNotAFile, {request.journal});
            case JournalOpenFailure::CannotOpen:
                break;
            }
            return journalFailure(CliText::JournalCannotOpen, {request.journal, utf16(opening.reason)});
        }
        journal = std::move(opening.file);
        const std::optional<std::string> bytes = journal->readAll();
        if (!bytes) {
            return journalFailure(CliText::JournalCannotOpen, {request.journal, u"read error"});
        }
        JournalReading reading = readJournal(*bytes);
        if (reading.problem) {
            if (reading.problem->kind == JournalProblemKind::NotAJournal) {
                return journalFailure(CliText::JournalNotAJournal, {request.journal});
            }
            return journalFailure(CliText::JournalDamaged, {request.journal, number(reading.problem->line)});
        }
        contents = std::move(reading.contents);
        const BatchIdentity expected = batchIdentity();
        if (contents.batch) {
            if (contents.batch->page != expected.page) {
                return journalFailure(CliText::JournalOtherPage,
                                      {request.journal, utf16(contents.batch->page)});
            }
            if (contents.batch->rows != expected.rows ||
                contents.batch->listFingerprint != expected.listFingerprint) {
                return journalFailure(CliText::JournalOtherList, {request.journal});
            }
            if (contents.batch->settingsFingerprint != expected.settingsFingerprint) {
                return journalFailure(CliText::JournalOtherSettings, {request.journal});
            }
            if (contents.tornTail) {
                if (!journal->truncateTo(contents.wholeLength)) {
                    return journalFailure(CliText::JournalCannotWrite, {request.journal});
                }
                tell(text(CliText::JournalTornTail));
            }
        } else if (!journal->truncateTo(0) || !journal->append(batchRecord(journalTimeNow(), expected))) {
            return journalFailure(CliText::JournalCannotWrite, {request.journal});
        }
        if (!journal->append(sessionRecord({journalTimeNow(), currentProcessId(), hostName()}))) {
            return journalFailure(CliText::JournalCannotWrite, {request.journal});
        }
        if (const Attempt* pending = contents.pendingAttempt()) {
            Attempt closed = *pending;
            closed.outcome = AttemptOutcome::Interrupted;
            if (!journal->append(outcomeRecord(journalTimeNow(), closed))) {
                return journalFailure(CliText::JournalCannotWrite, {request.journal});
            }
            contents.attempts.back() = closed;
            tell(text(CliText::BatchInterrupted,
                      {number(closed.row), utf16(closed.identity), utf16(closed.device)}));
        }
        writtenCount = static_cast<std::size_t>(
            std::count_if(list->devices.begin(), list->devices.end(),
                          [this](const ListedDevice& device) { return contents.written(device.row); }));
        return std::nullopt;
    }

    // --- Device after device ----------------------------------------------------------------------------

    std::u16string progress() const {
        return u"[" + number(writtenCount) + u"/" + number(list->devices.size()) + u"]";
    }

    const ListedDevice* nextDevice() const {
        for (const ListedDevice& device : list->devices) {
            if (!contents.written(device.row)) {
                return &device;
            }
        }
        return nullptr;
    }

    std::optional<PresentDevice> firstPresent() {
        std::vector<PresentDevice> present = system.printers().presentDevices();
        if (present.empty()) {
            return std::nullopt;
        }
        return std::move(present.front());
    }

    // Waits, looking every pollInterval, until the condition holds; false when the operator stops first.
    template <typename Condition>
    bool waitUntil(Condition condition) {
        while (!condition()) {
            if (system.stopRequested()) {
                return false;
            }
            system.pause(pollInterval);
        }
        return true;
    }

    bool waitUntilGone(const std::u16string& path) {
        return waitUntil([&] {
            const std::vector<PresentDevice> present = system.printers().presentDevices();
            return std::none_of(present.begin(), present.end(),
                                [&](const PresentDevice& device) { return device.path == path; });
        });
    }

    int stopped() {
        return end(ExitCode::stopped, u"stopped",
                   text(CliText::BatchStopped, {number(writtenCount), number(list->devices.size())}));
    }

    void reportAttempt(const ListedDevice& device, const Attempt& attempt, const ActionResult& result) {
        const std::u16string identity = utf16(attempt.identity);
        if (request.json) {
            JsonObject object;
            object.addText("action", u"batch-write");
            object.addNumber("row", static_cast<std::int64_t>(device.row));
            if (!attempt.productKey.empty()) {
                object.addUtf8("productKey", attempt.productKey);
            }
            object.addUtf8("identity", attempt.identity);
            object.addUtf8("device", attempt.device);
            object.addText("outcome", result.outcome == ActionOutcome::Done       ? u"written"
                                      : result.outcome == ActionOutcome::NoDevice ? u"no-device"
                                                                                  : u"write-failed");
            object.addText("message", outcomeText(result, request.language));
            object.addNumber("written", static_cast<std::int64_t>(writtenCount));
            object.addNumber("total", static_cast<std::int64_t>(list->devices.size()));
            printJson(object);
        }
        if (result.outcome == ActionOutcome::Done) {
            tell(progress() + u" " +
                 text(CliText::BatchWritten, {identity, number(device.row), utf16(attempt.device)}));
        } else {
            tell(progress() + u" " +
                 text(CliText::BatchFailed,
                      {identity, number(device.row), outcomeText(result, request.language)}));
        }
    }

    // For a script that works the line: what the batch waits for. A device to detach is named with the
    // identity the journal says it holds.
    void announceWait(std::u16string_view what, std::size_t row, const std::u16string& identity,
                      const std::u16string& device) {
        if (!request.json) {
            return;
        }
        JsonObject object;
        object.addText("action", u"batch-wait");
        object.addText("wait", what);
        object.addNumber("row", static_cast<std::int64_t>(row));
        object.addText("identity", identity);
        if (!device.empty()) {
            object.addText("device", device);
        }
        object.addNumber("written", static_cast<std::int64_t>(writtenCount));
        object.addNumber("total", static_cast<std::int64_t>(list->devices.size()));
        printJson(object);
    }

    int provision() {
        system.catchStopRequests();
        tell(text(CliText::BatchStart,
                  {nameOfPage(*request.page), number(list->devices.size()), number(writtenCount),
                   number(list->devices.size() - writtenCount), request.journal}));
        // A device still attached from before may be the one written last: it must go before the next comes.
        std::optional<std::u16string> mustGo;
        if (!contents.attempts.empty() && contents.attempts.back().outcome == AttemptOutcome::Written) {
            mustGo = utf16(contents.attempts.back().device);
        }
        while (const ListedDevice* device = nextDevice()) {
            if (mustGo) {
                if (std::optional<PresentDevice> present = firstPresent();
                    present && present->path == *mustGo) {
                    announceWait(u"detach", contents.attempts.back().row,
                                 utf16(contents.attempts.back().identity), *mustGo);
                    tell(text(CliText::BatchDetachFirst, {*mustGo}));
                }
                if (!waitUntilGone(*mustGo)) {
                    return stopped();
                }
                mustGo.reset();
            }
            std::optional<PresentDevice> present = firstPresent();
            if (!present) {
                announceWait(u"attach", device->row, utf16(device->prepared.payload.sn), {});
                tell(progress() + u" " +
                     text(CliText::BatchAttach, {number(device->row), utf16(device->prepared.payload.sn)}));
                if (!waitUntil([&] { return (present = firstPresent()).has_value(); })) {
                    return stopped();
                }
            }
            if (present->access) {
                return end(ExitCode::noDevice, u"no-device", accessText(*present->access, request.language));
            }
            if (std::optional<int> failed = attempt(*device, *present)) {
                return *failed;
            }
        }
        return end(ExitCode::done, u"complete", text(CliText::BatchComplete, {number(list->devices.size())}));
    }

    // Writes the device's identity to the device present, recording the attempt before the first byte goes
    // out and its outcome after the last, then waits until the device has gone. An exit code when the batch
    // ends here.
    std::optional<int> attempt(const ListedDevice& device, const PresentDevice& present) {
        Attempt attempt;
        attempt.row = device.row;
        if (isCloudPage(*request.page)) {
            attempt.productKey = toUtf8(trimText(device.values.text(u"productKey")));
        }
        attempt.identity = device.prepared.payload.sn;
        attempt.device = toUtf8(present.path);
        if (!journal->append(writingRecord(journalTimeNow(), attempt))) {
            return journalFailure(CliText::JournalCannotWrite, {request.journal});
        }
        contents.attempts.push_back(attempt);

        const ActionResult result = deliverWrite(system.printers(), device.prepared);
        attempt.outcome =
            result.outcome == ActionOutcome::Done ? AttemptOutcome::Written : AttemptOutcome::Failed;
        attempt.reason = result.outcome == ActionOutcome::NoDevice ? "no-device" : "write-failed";
        if (!journal->append(outcomeRecord(journalTimeNow(), attempt))) {
            return end(ExitCode::journal, u"journal-refused",
                       text(CliText::JournalOutcomeLost,
                            {request.journal, number(device.row), utf16(attempt.identity), present.path}));
        }
        contents.attempts.back() = attempt;
        if (attempt.outcome == AttemptOutcome::Written) {
            ++writtenCount;
        }
        reportAttempt(device, attempt, result);
        if (result.outcome == ActionOutcome::NoDevice) {
            // Gone before it could be opened, or not ours to write: look again.
            if (const std::optional<AccessProblem> access = system.printers().accessRefused()) {
                return end(ExitCode::noDevice, u"no-device", accessText(*access, request.language));
            }
            return std::nullopt;
        }
        if (nextDevice() == nullptr) {
            return std::nullopt; // the last one: the batch is complete, detached or not
        }
        if (system.stopRequested() || !waitUntilGone(present.path)) {
            return stopped();
        }
        return std::nullopt;
    }

    const BatchRequest& request;
    CliSystem& system;
    std::optional<IdentityList> list;
    std::unique_ptr<JournalFile> journal;
    JournalContents contents;
    std::size_t writtenCount = 0;
};

// --- The report
// ---------------------------------------------------------------------------------------------

class Report {
public:
    Report(const BatchRequest& asked, CliSystem& host) : request(asked), system(host) {}

    int run() {
        std::string reason;
        const std::optional<std::string> bytes = readJournalFile(request.journal, reason);
        if (!bytes) {
            return fail(
                cliText(CliText::JournalCannotOpen, request.language, {request.journal, utf16(reason)}));
        }
        const JournalReading reading = readJournal(*bytes);
        if (reading.problem || !reading.contents.batch) {
            if (reading.problem && reading.problem->kind != JournalProblemKind::NotAJournal) {
                return fail(cliText(CliText::JournalDamaged, request.language,
                                    {request.journal, number(reading.problem->line)}));
            }
            return fail(cliText(CliText::JournalNotAJournal, request.language, {request.journal}));
        }
        return show(reading.contents);
    }

private:
    int fail(const std::u16string& message) {
        if (request.json) {
            JsonObject object;
            object.addText("action", u"report");
            object.addText("outcome", u"journal-refused");
            object.addNumber("exitCode", ExitCode::journal);
            object.addText("message", message);
            system.writeOut(utf16(object.str()) + u"\n");
        } else {
            system.writeErr(u"pelimor-cli: " + message + u"\n");
        }
        return ExitCode::journal;
    }

    int show(const JournalContents& contents) {
        std::size_t written = 0;
        std::size_t failed = 0;
        std::size_t interrupted = 0;
        for (const Attempt& attempt : contents.attempts) {
            written += attempt.outcome == AttemptOutcome::Written ? 1 : 0;
            failed += attempt.outcome == AttemptOutcome::Failed ? 1 : 0;
            interrupted += attempt.outcome == AttemptOutcome::Interrupted ? 1 : 0;
        }
        const BatchIdentity& batch = *contents.batch;
        const std::size_t remaining = batch.rows - std::min(batch.rows, written);
        if (request.json) {
            JsonObject object;
            object.addText("action", u"report");
            object.addText("outcome", u"done");
            object.addNumber("exitCode", ExitCode::done);
            object.addUtf8("page", batch.page);
            object.addNumber("rows", static_cast<std::int64_t>(batch.rows));
            object.addNumber("written", static_cast<std::int64_t>(written));
            object.addNumber("failedAttempts", static_cast<std::int64_t>(failed));
            object.addNumber("interrupted", static_cast<std::int64_t>(interrupted));
            object.addNumber("remaining", static_cast<std::int64_t>(remaining));
            object.addNumber("sessions", static_cast<std::int64_t>(contents.sessions.size()));
            object.addJson("attempts", jsonArray(contents.attempts, [](const Attempt& attempt) {
                               JsonObject entry;
                               entry.addNumber("row", static_cast<std::int64_t>(attempt.row));
                               if (!attempt.productKey.empty()) {
                                   entry.addUtf8("productKey", attempt.productKey);
                               }
                               entry.addUtf8("identity", attempt.identity);
                               entry.addUtf8("device", attempt.device);
                               entry.addUtf8("started", attempt.started);
                               entry.addUtf8("ended", attempt.ended);
                               entry.addText("outcome", attemptOutcomeName(attempt.outcome));
                               if (!attempt.reason.empty()) {
                                   entry.addUtf8("reason", attempt.reason);
                               }
                               return entry.str();
                           }));
            system.writeOut(utf16(object.str()) + u"\n");
            return ExitCode::done;
        }
        const auto line = [&](CliText message, std::initializer_list<std::u16string_view> arguments) {
            system.writeOut(cliText(message, request.language, arguments) + u"\n");
        };
        line(CliText::ReportHeading,
             {request.journal, utf16(batch.page), number(batch.rows), number(contents.sessions.size())});
        line(CliText::ReportCounts,
             {number(written), number(failed), number(interrupted), number(remaining)});
        for (const Attempt& attempt : contents.attempts) {
            if (attempt.outcome == AttemptOutcome::Interrupted ||
                attempt.outcome == AttemptOutcome::Pending) {
                line(attempt.outcome == AttemptOutcome::Pending ? CliText::ReportUnderWay
                                                                : CliText::ReportInterrupted,
                     {number(attempt.row), utf16(attempt.identity), utf16(attempt.device),
                      utf16(attempt.started)});
            } else if (attempt.outcome == AttemptOutcome::Failed) {
                line(CliText::ReportFailed,
                     {number(attempt.row), utf16(attempt.identity), utf16(attempt.device),
                      utf16(attempt.started), utf16(attempt.reason)});
            }
        }
        return ExitCode::done;
    }

    const BatchRequest& request;
    CliSystem& system;
};

} // namespace

int runBatch(const BatchRequest& request, CliSystem& system) {
    return Batch(request, system).run();
}

int reportBatch(const BatchRequest& request, CliSystem& system) {
    return Report(request, system).run();
}
