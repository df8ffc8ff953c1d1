#pragma once

#include "cli/cli_system.h"
#include "cli/field_arguments.h"
#include "config/page_catalogue.h"
#include "line/line_report.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

struct Invocation;

// Why the line's records could not be read: the message and the exit code.
struct ReadRefusal {
    std::u16string message;
    int exitCode = 0;
    std::u16string_view outcome = u"journal-refused";
};

using LineReading = std::variant<LineReport, ReadRefusal>;

// Where the line's report comes from: the journals of its stations, or the pool.
class LineRecords {
public:
    virtual ~LineRecords() = default;
    virtual LineReading read() = 0;
    // Whether the records may have changed since the last read (true when that cannot be told cheaply).
    virtual bool mayHaveChanged() = 0;
    // Said when there is no batch to report.
    virtual std::u16string nothingYet(UiLanguage language) const = 0;
};

// The records a report or serve command names: its journals, or its pool (and the batch asked for).
std::unique_ptr<LineRecords> namedLineRecords(const Invocation& invocation, Station& station);

// Takes --journal FILE (again for each station), --pool CONNINFO or --batch N at `index` (also as
// --NAME=VALUE): the index of the next argument, a refusal, or nothing when the argument is none of them.
std::optional<std::variant<std::size_t, CliError>>
takeLineRecordsOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation);
// The journals or the pool, never both, and one of them (`none` says so); --batch goes with a pool.
std::optional<CliError> lineRecordsRefusal(const Invocation& invocation, CliText none);
