// pelimor-cli batch: provisions one device after another from an identity list, each identity to exactly one
// device, with a journal that survives any stop or a pool that several stations share; and batch --report,
// what a journal says. The command reads its inputs and shows what the batch engine (line/batch_run.h)
// reports; the engine does the work.
//
//   batch PAGE --identities FILE.csv --journal FILE [--KEY VALUE]...   writes the list, device by device
//   batch PAGE --identities FILE.csv --pool CONNINFO [--station NAME] [--KEY VALUE]...
//                                                                      the same, one station of several
//   batch --journal FILE --report [--csv]                              what a journal says: written, failed,
//                                                                      remaining; or one row per attempt
//                                                                      (journal_report_command.cpp)
//   batch --pool CONNINFO --report [--json|--csv] [--watch] [--batch N]
//                                                                      what the pool says (pool_report.cpp)
//   --slots SLOT,SLOT...   only the fixture's sockets;   --require-serial   only units with serial numbers

#include "cli/batch_printers.h"
#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/csv_output.h"
#include "cli/exit_codes.h"
#include "cli/journal_texts.h"
#include "cli/line_serving.h"
#include "cli/json_output.h"
#include "cli/unit_text.h"
#include "cli/option_values.h"
#include "cli/pool_texts.h"
#include "cli/message_values.h"
#include "config/text.h"
#include "device/wipe.h"
#include "line/batch_run.h"
#include "line/identity_list.h"
#include "line/journal_store.h"
#include "line/slots.h"
#include "pelimor/version.h"
#include "pool/pool_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// An identity list is a text of a few hundred bytes a device; this is far more than any console exports.
constexpr std::uintmax_t largestIdentityList = 64 * 1024 * 1024;

CliError usageError(CliText text) {
    return CliError{ExitCode::usage, text, {}};
}

// Gives nothing on failure, and tooLarge tells the caller which message fits. Only a regular file
// is accepted, so a directory or a pipe is turned down before it is opened.
std::optional<std::string> readListFile(const std::u16string& path, bool& tooLarge) {
    const std::filesystem::path file(path);
    std::error_code failure;
    if (!std::filesystem::is_regular_file(file, failure)) {
        return std::nullopt;
    }
    // The size is tested before the content is read, so an oversized file never fills memory. A
    // file of exactly 67108864 bytes still passes.
    tooLarge = std::filesystem::file_size(file, failure) > largestIdentityList;
    // Binary mode hands the bytes on unchanged; text mode on Windows would translate line ends
    // before the list is parsed.
    std::ifstream stream(file, std::ios::binary);
    if (tooLarge || !stream) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        // The part already read holds list content, so it is wiped and not merely freed.
        wipe(bytes);
        return std::nullopt;
    }
    return bytes;
}

// The switch has no default, which lets the compiler warn about a kind without a case. Utf16
// leaves the switch, so the function returns a text on every path.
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
    case CsvProblemKind::ByteOrderMark:
        return CliText::ListByteOrderMark;
    case CsvProblemKind::Utf16:
        break;
    }
    return CliText::ListUtf16;
}

// U+202E
std::u16string codePointName(char32_t character) {
    std::string digits;
    // Whole bytes are written, highest first: two for characters up to U+FFFF, three above. 0x202E
    // gives 20 and 2E, while 0xE0001 gives 0E, 00 and 01.
    for (int shift = character > 0xFFFF ? 16 : 8; shift >= 0; shift -= 8) {
        appendHexByte(digits, static_cast<std::uint8_t>(character >> shift));
    }
    // Leading zeros go only down to four digits: 0E0001 becomes E0001, but 00AD stays 00AD, as
    // code points are usually written.
    while (digits.size() > 4 && digits.front() == '0') {
        digits.erase(0, 1);
    }
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    return u"U+" + std::u16string(digits.begin(), digits.end());
}

// Each message starts from the row number, so the operator can find the place in the list. As in
// csvProblemText, the last kind leaves the switch and is answered after it; a duplicate names both
// its own row and the other one.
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
        // The message names the column and the key of the option that fills the same field. A
        // column without a field gives an empty key instead of following a null pointer.
        return cliText(CliText::ListColumnAndOption, language,
                       {row, problem.column, field != nullptr ? field->key : std::u16string_view()});
    }
    case ListProblemKind::NoIdentityColumn:
        return cliText(CliText::ListNoIdentityColumn, language,
                       {row, pageSpec(page).isCloudPage ? u"DeviceName" : u"clientId"});
    case ListProblemKind::FieldCount:
        return cliText(CliText::ListFieldCount, language,
                       {row, number(problem.count), number(problem.columns)});
    case ListProblemKind::BadChoice:
        return cliText(CliText::ListBadChoice, language, {row, problem.column});
    case ListProblemKind::Refused:
        return cliText(CliText::ListRefused, language,
                       {row, localizeValidationMessage(problem.message, language)});
    case ListProblemKind::RepeatedHeader:
        return cliText(CliText::ListRepeatedHeader, language, {row});
    case ListProblemKind::InvisibleCharacter:
        return cliText(CliText::ListInvisible, language,
                       {row, problem.column, codePointName(problem.character)});
    case ListProblemKind::DuplicateIdentity:
        break;
    }
    return cliText(CliText::ListDuplicate, language, {row, number(problem.otherRow)});
}

// Who holds a journal: the process the system names, or the one its last session record names.
std::u16string holderText(const JournalHolder& holder, UiLanguage language) {
    // The session record comes first because it tells the most: process, host and time. The bare
    // process number is used only without one.
    if (holder.session) {
        return cliText(
            CliText::JournalHolderSession, language,
            {number(holder.session->pid), utf16(holder.session->host), utf16(holder.session->time)});
    }
    return holder.pid ? cliText(CliText::JournalHolderProcess, language, {number(*holder.pid)})
                      : cliText(CliText::JournalHolderUnknown, language);
}

// The station's name on a pool: the one given, else the computer's.
std::u16string stationName(const Invocation& invocation, CliSystem& system) {
    // The fixed word is the last resort, for a computer whose host name comes back empty.
    if (invocation.station) {
        return *invocation.station;
    }
    const std::u16string host = utf16(system.station().hostName());
    return host.empty() ? u"station" : host;
}

// Where the batch keeps its record, as its messages name it.
std::shared_ptr<BatchRecordPlace> recordPlace(const Invocation& invocation, CliSystem& system) {
    // The place is shared because it is not complete yet: the printer is handed the same object,
    // and openPool() fills in the pool's batch number later.
    auto place = std::make_shared<BatchRecordPlace>();
    if (invocation.pool) {
        place->pool = true;
        place->poolPlace = poolPlaceText(*invocation.pool, invocation.language);
        place->station = stationName(invocation, system);
    } else {
        // Without a pool the journal must be given, since it is read here untested; checkBatch()
        // demands one of the two.
        place->journal = *invocation.journal;
    }
    return place;
}

// One batch: the list read and checked, the journal or the pool taken, then the engine.
class Batch {
public:
    // Members are initialized in the order they are declared, so place must stay declared before
    // journal and printer, which are built from it. The page is read untested, and both references
    // must outlive the batch.
    Batch(const Invocation& asked, CliSystem& host)
        : invocation(asked), system(host), place(recordPlace(asked, host)), journal(place->journal),
          printer(makeBatchPrinter(host, asked.language, asked.json, place, *asked.page)) {}

    int run() {
        // Each step that can refuse has already told the printer and set exitCode through
        // refuse(), so run() only has to return that code.
        std::optional<IdentityList> list = readList();
        if (!list) {
            return exitCode;
        }
        // This description goes to the store when it is opened: page name, number of devices, both
        // fingerprints, last row, all identities and the program's version.
        const BatchDescription batch{{toUtf8(nameOfPage(*invocation.page)), list->devices.size(),
                                      list->listFingerprint, list->settingsFingerprint, list->lastRow()},
                                     list->identities(),
                                     toUtf8(pelimorVersion)};
        std::unique_ptr<ClaimStore> store = place->pool ? openPool(batch) : openJournal(batch);
        if (!store) {
            return exitCode;
        }
        // Started after the store is open, because a pool's page needs the batch number that
        // opening it gives. Locals are destroyed in reverse order, so the page ends before the
        // store it shows is closed.
        const std::unique_ptr<CliSystem::Companion> page = startPage();
        BatchRun engine(system.station(), *store, *list, *printer, BatchTiming{},
                        UnitRules{invocation.slots, invocation.requireSerial});
        return batchExitCode(engine.run(), place->pool);
    }

private:
    std::u16string text(CliText message, std::initializer_list<std::u16string_view> arguments = {}) const {
        return cliText(message, invocation.language, arguments);
    }

    // The one way out for a batch that cannot start. It concludes the printer and keeps the code
    // for run(), so the caller must return nothing afterwards and must not conclude a second time.
    int refuse(int code, std::u16string_view outcome, std::u16string message,
               std::optional<BatchProgress> progress = std::nullopt,
               std::vector<std::u16string> details = {}) {
        printer->conclude({code, std::u16string(outcome), std::move(message), std::move(details), progress});
        exitCode = code;
        return code;
    }

    // The line's page over this batch's records (--serve), as a run of its own that ends with the batch.
    // Where it cannot start, the batch goes on without it.
    std::unique_ptr<CliSystem::Companion> startPage() {
        if (!invocation.serveBeside) {
            return nullptr;
        }
        // The arguments are built as a user would type them, for example: serve --listen ADDRESS
        // --lang zh --journal FILE. The language is always passed on, so the page speaks the
        // batch's language whatever its own fallback would be.
        std::vector<std::u16string> arguments{u"serve", u"--listen", *invocation.serveBeside, u"--lang",
                                              invocation.language == UiLanguage::Chinese ? u"zh" : u"en"};
        if (place->pool) {
            // The page is tied to this batch by its number, as a pool can hold others.
            arguments.insert(arguments.end(), {u"--pool", *invocation.pool, u"--batch",
                                               number(static_cast<std::uint64_t>(place->poolBatch))});
        } else {
            arguments.insert(arguments.end(), {u"--journal", journal});
        }
        if (invocation.json) {
            arguments.push_back(u"--json");
        }
        std::unique_ptr<CliSystem::Companion> started = system.startBeside(arguments);
        if (!started) {
            // Only said, not refused: a null companion is a valid result here, and run() goes on
            // to the engine.
            printer->say(text(CliText::ServeUnavailable));
        }
        return started;
    }

    std::unique_ptr<ClaimStore> openJournal(const BatchDescription& batch) {
        JournalStoreOpening opening = openJournalStore(system.station(), journal, batch);
        if (!opening.store) {
            // No device has been written at this point, so the progress is 0 of the whole list.
            refuse(ExitCode::journal, u"journal-refused", journalRefusal(opening),
                   BatchProgress{0, batch.identities.size()});
            return nullptr;
        }
        // The journal is open and usable here. The operator is told that an incomplete end was
        // dropped, and the batch continues.
        if (opening.tornTailDropped) {
            printer->say(text(CliText::JournalTornTail));
        }
        return std::move(opening.store);
    }

    std::unique_ptr<ClaimStore> openPool(const BatchDescription& batch) {
        // The station name comes from place, so the pool records the same name that the messages
        // show.
        const PoolLocation location{toUtf8(*invocation.pool), toUtf8(place->station)};
        PoolStoreOpening opening = openPoolStore(system.station(), location, batch);
        if (!opening.store) {
            PoolRefusalText refused = poolRefusalText(opening, place->poolPlace, place->station,
                                                      *invocation.identities, invocation.language);
            // Opening a pool can also end because a stop was requested. That is told apart by its
            // exit code and reported as "stopped", not as a refusal by the pool.
            refuse(refused.exitCode, refused.exitCode == ExitCode::stopped ? u"stopped" : u"pool-refused",
                   std::move(refused.message), BatchProgress{0, batch.identities.size()},
                   std::move(refused.details));
            return nullptr;
        }
        // Must be set before startPage() runs, which passes this number to the page.
        place->poolBatch = opening.batch;
        if (opening.schemaCreated) {
            printer->say(text(CliText::PoolSchemaMade, {number(static_cast<std::size_t>(opening.version))}));
        }
        if (opening.registered) {
            printer->say(text(CliText::PoolRegistered, {number(static_cast<std::size_t>(opening.batch)),
                                                        number(batch.identities.size())}));
        }
        return std::move(opening.store);
    }

    std::u16string journalRefusal(const JournalStoreOpening& opening) const {
        // Called only when no store came back, and relies on a refusal being set then. Two kinds
        // are answered here because they need the holder or the other page's name; the rest share
        // journalRefusalText().
        switch (*opening.refusal) {
        case JournalRefusal::Held:
            return text(CliText::JournalHeld, {journal, holderText(opening.holder, invocation.language)});
        case JournalRefusal::OtherPage:
            return text(CliText::JournalOtherPage, {journal, utf16(opening.page)});
        default:
            return journalRefusalText(*opening.refusal, journal, opening.reason, opening.line,
                                      invocation.language);
        }
    }

    // The list, read and checked with the values the command line gives; nothing when it was refused.
    std::optional<IdentityList> readList() {
        // Starts from the plain field values of the command line; the secrets join them below, so
        // the list is checked against everything given.
        std::map<std::u16string, std::u16string> given(invocation.fields.texts.begin(),
                                                       invocation.fields.texts.end());
        const PageKind page = *invocation.page;
        for (const auto& [key, source] : invocation.fields.secretSources) {
            // A secret is fetched before the list is opened, so one that cannot be read ends the
            // batch before any list work. The key came from the field parser for this page, so the
            // field is taken to exist.
            auto secret = readSecret(*findField(page, key), source, system);
            if (const auto* refused = std::get_if<CliError>(&secret)) {
                refuse(refused->exitCode, u"refused", refused->message(invocation.language));
                return std::nullopt;
            }
            given[key] = std::get<std::u16string>(std::move(secret));
        }
        // From here on Ctrl+C stops the batch (exit code 6) wherever it stands: reading a long list, taking
        // the journal or the pool, or in the engine's run. A secret's prompt before it ends the program.
        system.station().catchStopRequests();
        bool tooLarge = false;
        std::optional<std::string> bytes = readListFile(*invocation.identities, tooLarge);
        if (!bytes) {
            refuse(
                ExitCode::refused, u"refused",
                text(tooLarge ? CliText::ListTooLarge : CliText::ListUnreadable, {*invocation.identities}));
            return std::nullopt;
        }
        IdentityList list = readIdentityList(page, *bytes, std::move(given));
        // The raw bytes are not needed once parsed. Wiping here, before the problems are looked
        // at, covers accepted and refused lists alike.
        wipe(*bytes);
        // The separator and the ignored columns are notes, not problems: the list is still used,
        // and the operator learns how it was understood.
        if (list.separator == ';') {
            system.writeErr(text(CliText::ListSemicolons) + u"\n");
        }
        if (!list.ignored.empty()) {
            std::u16string columns;
            for (const std::u16string& column : list.ignored) {
                columns += (columns.empty() ? u"" : u", ") + column;
            }
            system.writeErr(text(CliText::ListIgnoredColumns, {columns}) + u"\n");
        }
        // One problem is enough to refuse the whole list, so no device is written from a list that
        // is partly wrong. All problems are gathered first, so that they can be corrected in one
        // go.
        if (list.problems.empty()) {
            return list;
        }
        std::vector<std::u16string> details;
        for (const ListProblem& problem : list.problems) {
            details.push_back(problemText(problem, page, invocation.language));
        }
        refuse(ExitCode::refused, u"refused",
               text(CliText::ListRefusedSummary, {number(list.problems.size()), *invocation.identities}),
               std::nullopt, std::move(details));
        return std::nullopt;
    }

    const Invocation& invocation;
    CliSystem& system;
    std::shared_ptr<BatchRecordPlace> place;
    std::u16string journal;
    std::unique_ptr<BatchPrinter> printer;
    // Has a meaning only after refuse() has set it; a batch that reaches the engine returns the
    // engine's code instead.
    int exitCode = ExitCode::done;
};

} // namespace

// The fixture's slots, separated by commas; nothing when that is not such a list.
std::optional<std::vector<std::string>> slotList(std::u16string_view text) {
    // "1-2,1-3" gives two slots. An empty text, "1-2,," and a trailing comma as in "1-2," each
    // contain an empty slot and give nothing. A blank after a comma is refused too, since blanks
    // and control characters are not allowed in a slot.
    std::vector<std::string> slots;
    while (true) {
        // Without a further comma, find() gives the largest size, which min() turns into the end
        // of the text; that marks the last slot.
        const std::size_t comma = std::min(text.find(u','), text.size());
        const std::u16string_view slot = text.substr(0, comma);
        if (slot.empty() || slot.size() > 255 ||
            std::any_of(slot.begin(), slot.end(), [](char16_t c) { return c <= u' ' || c == 0x7F; })) {
            return std::nullopt;
        }
        slots.push_back(toUtf8(slot));
        if (comma == text.size()) {
            return slots;
        }
        text.remove_prefix(comma + 1);
    }
}

// --identities FILE, --journal FILE, --pool CONNINFO, --station NAME, --batch N, --slots LIST (each also as
// --NAME=VALUE), --report, --watch, --csv, --require-serial.
std::optional<std::variant<std::size_t, CliError>>
takeBatchOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation) {
    // Each helper gives an empty answer when the argument is not its option, so the first
    // non-empty one ends the search, whether it holds the next index or an error. The targets
    // point into the invocation and are filled directly.
    for (const auto& [name, target] :
         {std::pair{std::u16string_view(u"--identities"), &invocation.identities},
          std::pair{std::u16string_view(u"--journal"), &invocation.journal},
          std::pair{std::u16string_view(u"--pool"), &invocation.pool},
          std::pair{std::u16string_view(u"--station"), &invocation.station},
          std::pair{std::u16string_view(u"--serve"), &invocation.serveBeside}}) {
        if (OptionTaken taken = takeTextOption(arguments, index, name, *target)) {
            return taken;
        }
    }
    for (const auto& [name, target] :
         {std::pair{std::u16string_view(u"--report"), &invocation.report},
          std::pair{std::u16string_view(u"--watch"), &invocation.watch},
          std::pair{std::u16string_view(u"--csv"), &invocation.csv},
          std::pair{std::u16string_view(u"--bom"), &invocation.bom},
          std::pair{std::u16string_view(u"--no-bom"), &invocation.noBom},
          std::pair{std::u16string_view(u"--require-serial"), &invocation.requireSerial}}) {
        if (OptionTaken taken = takeFlag(arguments, index, name, *target)) {
            return taken;
        }
    }
    // The text goes into a local first because it still has to be split and checked;
    // invocation.slots changes only when the whole list is good.
    std::optional<std::u16string> slots;
    if (OptionTaken taken = takeTextOption(arguments, index, u"--slots", slots); taken && slots) {
        // An empty vector can stand for "not given yet", because slotList() never returns an empty
        // list.
        if (!invocation.slots.empty()) {
            return CliError{ExitCode::usage, CliText::GivenTwice, {u"--slots"}};
        }
        std::optional<std::vector<std::string>> list = slotList(*slots);
        if (!list) {
            return CliError{ExitCode::usage, CliText::SlotsNotAList, {}};
        }
        for (const std::string& slot : *list) {
            // slotList() looks only at characters and length; whether a name has the form this
            // system uses for its ports is decided here.
            if (!isSlotName(slot, systemSlotNaming)) {
                return CliError{ExitCode::usage, CliText::SlotNotAPortPath, {utf16(slot)}};
            }
        }
        invocation.slots = std::move(*list);
        return taken;
    } else if (taken) {
        // The option was --slots but no value was stored, so the answer, such as an error, is
        // passed on as it is.
        return taken;
    }
    // The last option tried. An empty answer from here tells ArgumentReader to read the argument
    // as the page or a field.
    return takeBatchNumber(arguments, index, invocation);
}

std::optional<std::variant<std::size_t, CliError>>
takeBatchNumber(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation) {
    // Read into a local so that an earlier number is still visible in invocation.batch, which is
    // how a repeated option is noticed.
    std::optional<std::u16string> batch;
    OptionTaken taken = takeTextOption(arguments, index, u"--batch", batch);
    if (taken && batch) {
        const std::optional<std::uint64_t> value = positiveNumber(*batch);
        // Repetition is reported ahead of a bad value: "--batch 3 --batch x" complains about the
        // second --batch, not about "x".
        if (invocation.batch || !value) {
            return CliError{ExitCode::usage,
                            invocation.batch ? CliText::GivenTwice : CliText::BadBatchNumber,
                            {invocation.batch ? u"--batch" : *batch}};
        }
        invocation.batch = static_cast<std::int64_t>(*value);
    }
    return taken;
}

namespace {

// A station's name: printable text of a sensible length.
bool isStationName(std::u16string_view name) {
    if (name.empty() || name.size() > 63) {
        return false;
    }
    return std::none_of(name.begin(), name.end(),
                        [](char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); });
}

CliError onlyWith(CliText text, std::u16string_view option) {
    return CliError{ExitCode::usage, text, {std::u16string(option)}};
}

} // namespace

// What a batch needs: a journal or a pool, never both; for a run the page and the list, for a report nothing
// else. The options of a pool go with a pool, those of a pool's report with a report.
std::optional<CliError> checkBatch(const Invocation& invocation) {
    // Returns the first conflict found, so the order decides which message the user sees. Batch
    // and recordPlace() read the page, the list path and the journal or pool without testing them,
    // so a run must have passed this check.
    if (invocation.journal && invocation.pool) {
        return usageError(CliText::JournalAndPool);
    }
    if (!invocation.journal && !invocation.pool) {
        return usageError(CliText::BatchNeedsJournal);
    }
    if (invocation.pool) {
        if (std::optional<CliError> refused = poolConninfoRefusal(*invocation.pool)) {
            return refused;
        }
    } else {
        // With a journal these options would have no effect, so they are refused instead of being
        // silently ignored. This holds for reports and runs alike.
        for (const auto& [option, given] :
             {std::pair{u"--station", invocation.station.has_value()},
              std::pair{u"--watch", invocation.watch}, std::pair{u"--batch", invocation.batch.has_value()}}) {
            if (given) {
                return onlyWith(CliText::OnlyWithPool, option);
            }
        }
    }
    if (invocation.report) {
        // Secrets count as well: a field given only by its secret source leaves texts empty.
        const bool fields = !invocation.fields.texts.empty() || !invocation.fields.secretSources.empty();
        if (invocation.page || invocation.identities || fields || invocation.station) {
            return usageError(invocation.pool ? CliText::ReportOnlyPool : CliText::ReportOnlyJournal);
        }
        if (invocation.csv && invocation.json) {
            return usageError(CliText::CsvAndJson);
        }
        if (invocation.bom && invocation.noBom) {
            return usageError(CliText::BomAndNoBom);
        }
        // A byte order mark is a matter of the CSV output, so either choice needs --csv. Both at
        // once were turned down above, so the message can name the one given.
        if ((invocation.bom || invocation.noBom) && !invocation.csv) {
            return onlyWith(CliText::OnlyWithCsv, invocation.bom ? u"--bom" : u"--no-bom");
        }
        // These options shape a run: which units are taken and whether a page is served beside it.
        // A report writes no device, so they are refused there.
        for (const auto& [option, given] : {std::pair{u"--require-serial", invocation.requireSerial},
                                            std::pair{u"--slots", !invocation.slots.empty()},
                                            std::pair{u"--serve", invocation.serveBeside.has_value()}}) {
            if (given) {
                return CliError{ExitCode::usage, CliText::UnitOptionsOnlyForRun, {option}};
            }
        }
        return std::nullopt;
    }
    // From here on a run is meant. --batch belongs to this group because a run gets its number
    // from the pool on opening it.
    for (const auto& [option, given] :
         {std::pair{u"--watch", invocation.watch}, std::pair{u"--csv", invocation.csv},
          std::pair{u"--bom", invocation.bom}, std::pair{u"--no-bom", invocation.noBom},
          std::pair{u"--batch", invocation.batch.has_value()}}) {
        if (given) {
            return onlyWith(CliText::OnlyWithReport, option);
        }
    }
    // Only a name given on the command line is tested here; the computer's name is looked up
    // later, in stationName().
    if (invocation.station && !isStationName(*invocation.station)) {
        return usageError(CliText::BadStationName);
    }
    // The argument reader lets a batch name its options before the page, so a page that never came
    // is noticed here.
    if (!invocation.page) {
        return CliError{ExitCode::usage, CliText::NoPage, {pageNameList()}};
    }
    if (!invocation.identities) {
        return usageError(CliText::BatchNeedsIdentities);
    }
    if (invocation.serveBeside) {
        // The address is tested before availability, so a mistyped one is reported as a usage
        // error even where no page can be served.
        if (!serveAddress(*invocation.serveBeside)) {
            return CliError{ExitCode::usage, CliText::ServeBadListen, {*invocation.serveBeside}};
        }
        if (!serveAvailable()) {
            // The command line itself is correct here, hence a different exit code. Asking before
            // the run tells the user early, while a page that fails to start later only causes a
            // message.
            return CliError{ExitCode::otherFailure, CliText::ServeUnavailable, {}};
        }
    }
    return std::nullopt;
}

int runBatch(const Invocation& invocation, CliSystem& system) {
    // A report goes straight to the journal or pool reader and builds no Batch, which would need a
    // page and a list that checkBatch() refuses for reports.
    if (invocation.report) {
        return invocation.pool ? runPoolReport(invocation, system) : runJournalReport(invocation, system);
    }
    return Batch(invocation, system).run();
}
