#pragma once

#include "cli/cli_system.h"
#include "cli/field_arguments.h"
#include "config/page_catalogue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// pelimor-cli's commands: one table of what each command is called, what it reads besides the options every
// command knows, how it runs and what its help says. Each command's work is in a file of its own
// (devices_command.cpp; write_command.cpp, also selftest; batch_command.cpp; journal_report_command.cpp and
// pool_report_command.cpp, batch --report; report_command.cpp, the line's report; pool_command.cpp;
// version_command.cpp); the
// domain it calls is elsewhere
// (workflow/, line/, pool/).

struct Command;

// What the whole command line says.
struct Invocation {
    UiLanguage language = UiLanguage::English;
    bool json = false;
    bool help = false;
    const Command* command = nullptr;
    std::optional<PageKind> page;
    FieldArguments fields;
    // batch only
    std::optional<std::u16string> identities;
    std::optional<std::u16string> journal;
    bool report = false;
    bool csv = false;               // --report --csv
    bool bom = false;               // --report --csv --bom: a byte order mark before the CSV
    bool noBom = false;             // --report --csv --no-bom: none, also where the system's default has one
    std::vector<std::string> slots; // --slots: the fixture's slots (UTF-8)
    bool requireSerial = false;     // --require-serial
    std::optional<std::u16string> serveBeside; // --serve [ADDR:]PORT: the line's page beside the batch
    // batch and pool: the pool of several stations (a libpq connection string or URI)
    std::optional<std::u16string> pool;
    std::optional<std::u16string> station; // batch on a pool: the station's name
    bool watch = false;                    // batch --pool --report: again every second
    std::optional<std::int64_t> batch;     // batch --pool --report: this batch of the pool only
    // report only (besides --pool, --batch, --watch, --csv and its byte order mark)
    std::vector<std::u16string> journals;         // --journal FILE, one per station
    std::optional<std::u16string> unitSought;     // --unit SERIAL
    std::optional<std::u16string> identitySought; // --identity NAME
    // serve only (besides --journal, --pool and --batch)
    std::optional<std::u16string> listen;    // --listen [ADDR:]PORT
    std::optional<std::u16string> tokenFile; // --token-file FILE
    // pool only: setup, or release --claim N --reason TEXT [--by NAME] [--carried]
    std::u16string poolAction;
    std::optional<std::uint64_t> claim;
    std::optional<std::u16string> reason;
    std::optional<std::u16string> by;
    bool carried = false;
};

// Takes an option of the command's own at `index`: the index of the next argument, a refusal, or nothing when
// the argument is no such option.
using OptionReader = std::optional<std::variant<std::size_t, CliError>> (*)(std::span<const std::u16string>,
                                                                            std::size_t, Invocation&);

struct Command {
    std::u16string_view name;
    bool takesPage = false; // a page is named after the command (write, batch)
    bool pageFirst = false; // and before any field (write)
    OptionReader options = nullptr;
    // What the command needs once the whole command line is read; the refusal when something is missing.
    std::optional<CliError> (*check)(const Invocation&) = nullptr;
    int (*run)(const Invocation&, CliSystem&) = nullptr;
    std::u16string (*help)(std::optional<PageKind> page) = nullptr;
};

// The commands, in the order the help lists them.
std::span<const Command> commandTable();
const Command* commandNamed(std::u16string_view name);

// The commands' runs.
int runDevices(const Invocation& invocation, CliSystem& system);
int runWrite(const Invocation& invocation, CliSystem& system);
int runSelfTest(const Invocation& invocation, CliSystem& system);
int runBatch(const Invocation& invocation, CliSystem& system);
std::optional<std::variant<std::size_t, CliError>> takeBatchOption(std::span<const std::u16string> arguments,
                                                                   std::size_t index, Invocation& invocation);
std::optional<CliError> checkBatch(const Invocation& invocation);
int runPool(const Invocation& invocation, CliSystem& system);
std::optional<std::variant<std::size_t, CliError>> takePoolOption(std::span<const std::u16string> arguments,
                                                                  std::size_t index, Invocation& invocation);
std::optional<CliError> checkPool(const Invocation& invocation);
// batch --pool CONNINFO --report [--json|--csv] [--watch] [--batch N]
int runPoolReport(const Invocation& invocation, CliSystem& system);
// batch --journal FILE --report [--json|--csv]
int runJournalReport(const Invocation& invocation, CliSystem& system);
// --batch N, of a pool's report
std::optional<std::variant<std::size_t, CliError>> takeBatchNumber(std::span<const std::u16string> arguments,
                                                                   std::size_t index, Invocation& invocation);
int runReport(const Invocation& invocation, CliSystem& system);
std::optional<std::variant<std::size_t, CliError>>
takeReportOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation);
std::optional<CliError> checkReport(const Invocation& invocation);
int runServe(const Invocation& invocation, CliSystem& system);
std::optional<std::variant<std::size_t, CliError>> takeServeOption(std::span<const std::u16string> arguments,
                                                                   std::size_t index, Invocation& invocation);
std::optional<CliError> checkServe(const Invocation& invocation);

// Says why the command line or its values were refused (as text, or as one JSON object); its exit code.
int refuse(const Invocation& invocation, const CliError& error, CliSystem& system);
// One JSON object on its line of standard output.
void printJsonLine(CliSystem& system, std::string_view json);
// Says why a command could not do its work: one JSON object (action, outcome, exit code, message) with
// --json, else the message on standard error. Answers the exit code.
int sayRefusal(CliSystem& system, bool json, std::u16string_view action, std::u16string_view outcome,
               int exitCode, std::u16string_view message);
