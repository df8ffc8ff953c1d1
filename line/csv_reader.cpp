#include "line/csv_reader.h"

#include "config/text.h"

#include <cstdint>

namespace {

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

bool startsWithUtf16ByteOrderMark(std::string_view text) {
    return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
}

// Reads records one by one from the text.
class CsvParser {
public:
    explicit CsvParser(std::string_view input) : text(input) {}

    CsvTable read() {
        if (startsWithUtf16ByteOrderMark(text)) {
            table.problems.push_back({1, CsvProblemKind::Utf16});
            return table;
        }
        if (text.starts_with(utf8ByteOrderMark)) {
            pos = utf8ByteOrderMark.size();
        }
        separator = table.separator = separatorOfFirstLine();
        while (pos < text.size()) {
            readRecord();
        }
        return std::move(table);
    }

private:
    // A comma, or a semicolon where the first line has semicolons and no comma.
    char separatorOfFirstLine() const {
        const std::string_view first = text.substr(pos, text.find_first_of("\r\n", pos) - pos);
        return first.find(',') == std::string_view::npos && first.find(';') != std::string_view::npos ? ';'
                                                                                                      : ',';
    }

    bool atLineBreak() const { return text[pos] == '\n' || text[pos] == '\r'; }

    // Steps over one line break (CR LF counts as one) and counts the row.
    void skipLineBreak() {
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            ++pos;
        }
        ++pos;
        ++row;
    }

    // After a problem: the record ends at the next line break.
    void skipRestOfLine() {
        while (pos < text.size() && !atLineBreak()) {
            ++pos;
        }
        if (pos < text.size()) {
            skipLineBreak();
        }
    }

    void problem(std::size_t at, CsvProblemKind kind) { table.problems.push_back({at, kind}); }

    // Appends the character at `pos` to the field, checking that it is text.
    bool takeCharacter(std::string& field, std::size_t recordRow) {
        if (text[pos] == '\0') {
            problem(recordRow, CsvProblemKind::ZeroByte);
            return false;
        }
        const std::size_t length = utf8SequenceLength(text, pos);
        if (length == 0) {
            problem(recordRow, CsvProblemKind::NotUtf8);
            return false;
        }
        if (text.substr(pos, length) == utf8ByteOrderMark) {
            problem(recordRow, CsvProblemKind::ByteOrderMark);
            return false;
        }
        field.append(text.substr(pos, length));
        pos += length;
        return true;
    }

    // A quoted field from its opening quote up to the separator or line break after its closing quote.
    bool readQuotedField(std::string& field, std::size_t recordRow) {
        ++pos;
        while (true) {
            if (pos >= text.size()) {
                problem(recordRow, CsvProblemKind::UnterminatedQuote);
                return false;
            }
            if (text[pos] == '"') {
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    field += '"';
                    pos += 2;
                    continue;
                }
                ++pos;
                if (pos < text.size() && text[pos] != separator && !atLineBreak()) {
                    problem(recordRow, CsvProblemKind::StrayQuote);
                    return false;
                }
                return true;
            }
            if (atLineBreak()) {
                // A line break inside quotes belongs to the field; the record goes on on the next line.
                const bool crLf = text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
                field.append(text.substr(pos, crLf ? 2 : 1));
                pos += crLf ? 2 : 1;
                continue;
            }
            if (!takeCharacter(field, recordRow)) {
                return false;
            }
        }
    }

    bool readPlainField(std::string& field, std::size_t recordRow) {
        while (pos < text.size() && text[pos] != separator && !atLineBreak()) {
            if (text[pos] == '"') {
                problem(recordRow, CsvProblemKind::StrayQuote);
                return false;
            }
            if (!takeCharacter(field, recordRow)) {
                return false;
            }
        }
        return true;
    }

    void readRecord() {
        const std::size_t recordRow = row;
        if (atLineBreak()) {
            skipLineBreak(); // an empty line: no record
            return;
        }
        CsvRecord record{recordRow, {}};
        bool onlySeparators = true; // what a spreadsheet leaves of a row it cleared: no record either
        while (true) {
            std::string field;
            const bool quoted = pos < text.size() && text[pos] == '"';
            const bool read = quoted ? readQuotedField(field, recordRow) : readPlainField(field, recordRow);
            if (!read) {
                // Reported at its start; reading goes on after the line on which the problem was found.
                if (pos < text.size()) {
                    skipRestOfLine();
                }
                return;
            }
            onlySeparators = onlySeparators && !quoted && field.empty();
            record.fields.push_back(std::move(field));
            if (pos < text.size() && text[pos] == separator) {
                ++pos;
                continue;
            }
            break;
        }
        if (!onlySeparators) {
            table.records.push_back(std::move(record));
        }
        if (pos < text.size()) {
            skipLineBreak();
        }
    }

    std::string_view text;
    std::size_t pos = 0;
    std::size_t row = 1; // a record is one row, whatever line breaks its quoted fields hold
    char separator = ',';
    CsvTable table;
};

} // namespace

CsvTable readCsv(std::string_view text) {
    return CsvParser(text).read();
}
