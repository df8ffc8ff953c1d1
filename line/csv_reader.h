#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as RFC 4180 writes them: fields separated by commas, records by line breaks (CR LF,
// LF or CR), a field in double quotes where it holds a comma, a quote ("" inside) or a line break. UTF-8,
// with or without a byte order mark. Made for the identity lists that cloud consoles export, and that
// spreadsheets save: separated by semicolons where the first line has semicolons and no comma (a
// spreadsheet's CSV in the many locales whose decimal mark is a comma).

enum class CsvProblemKind : std::uint8_t {
    StrayQuote,        // a quotation mark inside an unquoted field, or text right after a closing one
    UnterminatedQuote, // a quoted field still open at the end of the file
    NotUtf8,           // bytes that are not UTF-8
    ZeroByte,          // a zero byte: not a text file
    Utf16,             // the file is UTF-16 (a byte order mark of UTF-16 at its start)
    ByteOrderMark,     // a byte order mark after the start: files run together (cat a.csv b.csv)
};

struct CsvProblem {
    std::size_t row = 0; // where the record with the problem starts
    CsvProblemKind kind = CsvProblemKind::StrayQuote;
};

struct CsvRecord {
    std::size_t row = 0; // 1 for the first record; rows are counted as a spreadsheet shows them
    std::vector<std::string> fields;
};

struct CsvTable {
    // Empty lines, and lines of separators only (a spreadsheet's cleared rows), are left out (but counted as
    // rows).
    std::vector<CsvRecord> records;
    std::vector<CsvProblem> problems;
    char separator = ','; // or ';'
};

// Reads the whole text. A record with a problem is reported and left out; reading goes on with the next.
CsvTable readCsv(std::string_view text);
