/*
 * Gives commands one way to read the line's records, from journals or from a pool.
 * takeLineRecordsOption gathers the options into the invocation, lineRecordsRefusal checks the
 * combination, and namedLineRecords then picks the reader. A read gives either a report or a
 * refusal with its exit code, and mayHaveChanged lets a caller that polls skip reads.
 */
#include "cli/line_records.h"

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/journal_texts.h"
#include "cli/message_values.h"
#include "cli/option_values.h"
#include "cli/pool_texts.h"
#include "config/text.h"
#include "line/journal_report.h"
#include "pool/pool_report.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// What tells that a journal grew: its length and the time it was last written.
struct FileSignature {
    std::uintmax_t length = 0;
    std::filesystem::file_time_type written;
    // False for a file that cannot be examined, so a journal that appears or vanishes changes its
    // signature too.
    bool present = false;

    friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

// Uses the error_code overloads, so a missing file gives an empty signature instead of an
// exception.
FileSignature signatureOf(const std::u16string& path) {
    std::error_code failed;
    FileSignature signature;
    signature.length = std::filesystem::file_size(std::filesystem::path(path), failed);
    if (failed) {
        // On failure file_size gives the largest possible value, not 0, so the half-filled
        // signature is dropped for a default one.
        return {};
    }
    signature.written = std::filesystem::last_write_time(std::filesystem::path(path), failed);
    signature.present = !failed;
    return signature;
}

class JournalRecords : public LineRecords {
public:
    JournalRecords(Station& host, std::vector<std::u16string> paths, UiLanguage shownIn)
        : station(host), journals(std::move(paths)), language(shownIn) {}

    LineReading read() override {
        std::vector<StationJournal> read;
        // The first journal refused ends the whole reading: if the second of three fails, nothing
        // of the first is reported either.
        for (const std::u16string& journal : journals) {
            JournalRead records = readJournalRecords(station, journal);
            // The refusal is dereferenced below without a test, so it has to be set whenever
            // contents is empty.
            if (!records.contents) {
                return ReadRefusal{
                    journalRefusalText(*records.refusal, journal, records.reason, records.line, language),
                    ExitCode::journal};
            }
            read.push_back({std::move(*records.contents), records.held});
        }
        return journalLineReport(std::move(read));
    }

    // Compares each journal's length and time with those kept by the previous call. The first call
    // has none to compare with, so given at least one journal it answers true.
    bool mayHaveChanged() override {
        std::vector<FileSignature> now;
        for (const std::u16string& journal : journals) {
            now.push_back(signatureOf(journal));
        }
        const bool grew = now != signatures;
        signatures = std::move(now);
        // A batch that ends lets its journal go without writing to it: read again now and then.
        return grew || ++unchangedReads % 20 == 0;
    }

    std::u16string nothingYet(UiLanguage shownIn) const override {
        std::u16string names;
        for (const std::u16string& journal : journals) {
            // The separator is left out before the first name: a and b give "a, b".
            names += (names.empty() ? u"" : u", ") + journal;
        }
        return cliText(CliText::LineReportNoJournalBatch, shownIn, {names});
    }

private:
    Station& station;
    std::vector<std::u16string> journals;
    UiLanguage language;
    // In the order of journals, as the last call of mayHaveChanged found them.
    std::vector<FileSignature> signatures;
    // Moves only on looks that find no change, and a change does not reset it. The 20th, 40th and
    // 60th such look answer true all the same; at one look every 100 ms that is about every two
    // seconds.
    std::size_t unchangedReads = 0;
};

class PoolRecords : public LineRecords {
public:
    PoolRecords(Station& host, const std::u16string& conninfo, std::optional<std::int64_t> only,
                UiLanguage shownIn)
        : place(poolPlaceText(conninfo, shownIn)), reader(host, toUtf8(conninfo)), batch(only),
          language(shownIn) {}

    LineReading read() override {
        PoolReport report = reader.read(batch);
        if (report.refusal) {
            const PoolRefusalText refused = poolReportRefusalText(report, place, language);
            return ReadRefusal{refused.message, refused.exitCode, u"pool-refused"};
        }
        if (report.noSuchBatch) {
            // The batch is dereferenced without a test: noSuchBatch may be set only when a batch
            // was asked for.
            return ReadRefusal{cliText(CliText::PoolReportNoSuchBatch, language,
                                       {place, number(static_cast<std::uint64_t>(*batch))}),
                               ExitCode::refused, u"refused"};
        }
        LineReport line;
        line.batches = std::move(report.batches);
        return line;
    }

    // Nothing is compared here, so each look at a pool leads to a full read.
    bool mayHaveChanged() override { return true; }

    std::u16string nothingYet(UiLanguage shownIn) const override {
        return cliText(CliText::PoolReportNoBatch, shownIn, {place});
    }

private:
    std::u16string place;
    PoolReader reader;
    std::optional<std::int64_t> batch;
    UiLanguage language;
};

} // namespace

std::unique_ptr<LineRecords> namedLineRecords(const Invocation& invocation, Station& station) {
    // A pool wins over journals if both are named; lineRecordsRefusal is what rules that out.
    if (invocation.pool) {
        return std::make_unique<PoolRecords>(station, *invocation.pool, invocation.batch,
                                             invocation.language);
    }
    return std::make_unique<JournalRecords>(station, invocation.journals, invocation.language);
}

std::optional<std::variant<std::size_t, CliError>>
takeLineRecordsOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation) {
    // A fresh local for each call lets --journal be repeated; with one kept between calls,
    // takeTextOption would refuse the second as given twice.
    std::optional<std::u16string> journal;
    if (OptionTaken taken = takeTextOption(arguments, index, u"--journal", journal)) {
        // Taken but without a journal means a refusal, such as a missing value, which is passed on
        // with nothing added.
        if (journal) {
            invocation.journals.push_back(std::move(*journal));
        }
        return taken;
    }
    if (OptionTaken taken = takeTextOption(arguments, index, u"--pool", invocation.pool)) {
        return taken;
    }
    return takeBatchNumber(arguments, index, invocation);
}

std::optional<CliError> lineRecordsRefusal(const Invocation& invocation, CliText none) {
    if (!invocation.journals.empty() && invocation.pool) {
        return CliError{ExitCode::usage, CliText::JournalAndPool, {}};
    }
    if (invocation.journals.empty() && !invocation.pool) {
        return CliError{ExitCode::usage, none, {}};
    }
    // Just one source is left by now. With a pool only its connection text remains to be checked,
    // and --batch is let through; with journals --batch is refused below.
    if (invocation.pool) {
        return poolConninfoRefusal(*invocation.pool);
    }
    if (invocation.batch) {
        return CliError{ExitCode::usage, CliText::OnlyWithPool, {u"--batch"}};
    }
    return std::nullopt;
}
