// libFuzzer target: an identity list reads back as the table it was written from, in whatever way a
// spreadsheet or a console quoted it and ended its lines, and any bytes at all are read without a fault into
// records of UTF-8 text, in the order of their rows.
//
// The input is a plan: records of fields made of characters that need quoting and some that do not, the
// line end after each record, and whether the file starts with a byte order mark and ends with a line end.

#include "line/csv_reader.h"
#include "config/text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool holds, const char* what, std::size_t row = 0) {
    if (!holds) {
        std::fprintf(stderr, "identity list: %s (row %zu)\n", what, row);
        std::abort();
    }
}

constexpr std::array<std::string_view, 9> pieces{"a", "7", ",", "\"", "\r", "\n", " ", "\xE4\xB8\xAD", "="};
constexpr std::array<std::string_view, 3> lineEnds{"\r\n", "\n", "\r"};

bool needsQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

bool allEmpty(const std::vector<std::string>& record) {
    return std::all_of(record.begin(), record.end(), [](const std::string& field) { return field.empty(); });
}

std::string quoted(std::string_view field) {
    std::string out = "\"";
    for (const char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

void checkWrittenTable(FuzzedDataProvider& data) {
    std::vector<std::vector<std::string>> table(data.ConsumeIntegralInRange<std::size_t>(1, 12));
    for (std::vector<std::string>& record : table) {
        record.resize(data.ConsumeIntegralInRange<std::size_t>(1, 5));
        for (std::string& field : record) {
            const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, 8);
            for (std::size_t i = 0; i < length; ++i) {
                field += pieces[data.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)];
            }
        }
    }
    std::string text = data.ConsumeBool() ? "\xEF\xBB\xBF" : "";
    for (std::size_t r = 0; r < table.size(); ++r) {
        const std::vector<std::string>& record = table[r];
        for (std::size_t f = 0; f < record.size(); ++f) {
            // Empty fields unquoted alone would be an empty line, or a line of commas, which holds no record.
            const bool quote = needsQuotes(record[f]) || (f == 0 && allEmpty(record)) ||
                               (data.ConsumeIntegral<std::uint8_t>() < 32);
            text += (f > 0 ? "," : "") + (quote ? quoted(record[f]) : record[f]);
        }
        if (r + 1 < table.size() || data.ConsumeBool()) {
            text += lineEnds[data.ConsumeIntegralInRange<std::size_t>(0, lineEnds.size() - 1)];
        }
    }

    const CsvTable read = readCsv(text);
    check(read.problems.empty(), "a problem in a list written by the rules",
          read.problems.empty() ? 0 : read.problems[0].row);
    check(read.records.size() == table.size(), "records lost or added");
    for (std::size_t r = 0; r < table.size(); ++r) {
        check(read.records[r].row == r + 1, "a record on the wrong row", r + 1);
        check(read.records[r].fields == table[r], "a record read other than written", r + 1);
    }
}

void checkAnyBytes(std::string_view bytes) {
    const CsvTable read = readCsv(bytes);
    std::size_t lastRow = 0;
    for (const CsvRecord& record : read.records) {
        check(record.row > lastRow, "records out of row order", record.row);
        lastRow = record.row;
        check(!record.fields.empty(), "a record without fields", record.row);
        for (const std::string& field : record.fields) {
            for (std::size_t pos = 0; pos < field.size();) {
                const std::size_t length = utf8SequenceLength(field, pos);
                check(length > 0 && field[pos] != '\0', "a field that is not UTF-8 text", record.row);
                pos += length;
            }
        }
    }
    for (const CsvProblem& problem : read.problems) {
        check(problem.row >= 1, "a problem before the first row", problem.row);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool()) {
        checkWrittenTable(data);
    } else {
        checkAnyBytes(data.ConsumeRemainingBytesAsString());
    }
    return 0;
}
