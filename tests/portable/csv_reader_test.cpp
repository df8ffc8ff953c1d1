/*
 * Checks how readCsv turns the bytes of a list into records and problems. Each test passes a text
 * in memory and compares the resulting table: the row and fields of its records, the separator it
 * settled on, and the problems with their rows. Rows count from 1 and include lines that yield no
 * record, so that a message can point to the place in the list. Texts without problems go through
 * expectRecords, which also insists that none was reported; faulty ones are compared by row and
 * kind of problem and by the rows that were still read.
 */
#include "line/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using Fields = std::vector<std::string>;

struct Expected {
    std::size_t row;
    Fields fields;
};

// The assertion on the count guards the indexing below. It leaves this helper but not the calling
// test, so the checks after the call still run.
void expectRecords(const CsvTable& table, const std::vector<Expected>& expected) {
    EXPECT_TRUE(table.problems.empty());
    ASSERT_EQ(table.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "record " << i);
        EXPECT_EQ(table.records[i].row, expected[i].row);
        EXPECT_EQ(table.records[i].fields, expected[i].fields);
    }
}

TEST(CsvReader, ReadsRecordsWhateverTheLineBreaksAndTheByteOrderMark) {
    const std::vector<Expected> twoRecords{{1, {"ProductKey", "DeviceName"}}, {2, {"a1B2", "dev-01"}}};
    // The last two texts end without a line break, and their second record must be there all the
    // same. The third separates its lines with CR alone.
    for (const std::string& text :
         {"ProductKey,DeviceName\na1B2,dev-01\n"s, "ProductKey,DeviceName\r\na1B2,dev-01\r\n"s,
          "ProductKey,DeviceName\ra1B2,dev-01"s, "\xEF\xBB\xBFProductKey,DeviceName\r\na1B2,dev-01"s}) {
        SCOPED_TRACE(text);
        expectRecords(readCsv(text), twoRecords);
    }
}

TEST(CsvReader, QuotedFieldsHoldCommasQuotesAndLineBreaks) {
    // A line break inside quotes does not start a new row: record 2 covers two lines of text, and
    // the next one is still row 3. In that row """" is a quoted field holding one doubled quote,
    // so its value is a single quote.
    expectRecords(readCsv("a,b,c\r\n\"x,y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n\"\",,\"\"\"\"\r\n"),
                  {{1, {"a", "b", "c"}}, {2, {"x,y", "say \"hi\"", "two\r\nlines"}}, {3, {"", "", "\""}}});
}

TEST(CsvReader, EmptyLinesAreNoRecordsButCountAsRows) {
    // Rows 2 and 4 are empty, so v1 is row 3 and v2 row 5.
    expectRecords(readCsv("h\n\nv1\r\n\r\nv2\n\n"), {{1, {"h"}}, {3, {"v1"}}, {5, {"v2"}}});
    expectRecords(readCsv(""), {});
    // A separator at the end of a line opens one more field, which is empty.
    expectRecords(readCsv("a,\n"), {{1, {"a", ""}}});
}

// A spreadsheet that clears rows leaves their commas: such a line is no record, as an empty line is not. A
// record of quoted empty fields was written as one.
TEST(CsvReader, LinesOfSeparatorsOnlyAreNoRecordsEither) {
    // Rows 3 and 4 hold nothing but commas and are passed over, yet they are counted: w1 stands in
    // row 5. The last such line has no line break and is passed over as well.
    const CsvTable table = readCsv("h1,h2,h3\r\nv1,v2,v3\r\n,,\r\n,,\r\nw1,w2,w3\r\n,,");
    expectRecords(table, {{1, {"h1", "h2", "h3"}}, {2, {"v1", "v2", "v3"}}, {5, {"w1", "w2", "w3"}}});
    expectRecords(readCsv("h1;h2\n;\nv1;v2\n"), {{1, {"h1", "h2"}}, {3, {"v1", "v2"}}});
    // One quoted empty field is enough to make the line a record.
    expectRecords(readCsv("h1,h2\n\"\",\n"), {{1, {"h1", "h2"}}, {2, {"", ""}}});
}

// A spreadsheet's CSV where the decimal mark is a comma: semicolons between the fields, known by a first line
// with semicolons and no comma. Commas are then text; semicolons in a comma-separated list are text too.
TEST(CsvReader, ASemicolonSeparatedListIsReadAsSuch) {
    // An unquoted comma is text here, while a semicolon within a field needs quotes, as "s;1" has.
    const CsvTable semicolons =
        readCsv("\xEF\xBB\xBFProductKey;DeviceName;DeviceSecret\r\na1B2;dev,01;\"s;1\"\r\n");
    EXPECT_EQ(semicolons.separator, ';');
    expectRecords(semicolons,
                  {{1, {"ProductKey", "DeviceName", "DeviceSecret"}}, {2, {"a1B2", "dev,01", "s;1"}}});
    const CsvTable commas = readCsv("ProductKey,DeviceName\r\na;1,dev\r\n");
    EXPECT_EQ(commas.separator, ',');
    expectRecords(commas, {{1, {"ProductKey", "DeviceName"}}, {2, {"a;1", "dev"}}});
    EXPECT_EQ(readCsv("DeviceName\r\na;b\r\n").separator, ',') << "decided by the first line alone";
}

TEST(CsvReader, TextStaysAsWrittenIncludingSpacesAndChinese) {
    // Spaces and tabs next to a separator belong to the field, and characters of three and four
    // bytes pass through unchanged.
    expectRecords(readCsv(" a , b\t\n\xE6\x89\x93\xE5\x8D\xB0,\xF0\x9F\x96\xA8\n"),
                  {{1, {" a ", " b\t"}}, {2, {"\xE6\x89\x93\xE5\x8D\xB0", "\xF0\x9F\x96\xA8"}}});
}

TEST(CsvReader, ProblemsAreReportedWithTheirRowAndTheRestIsRead) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<CsvProblem> problems;
        std::vector<std::size_t> recordRows;
    };
    // A row with a problem gives no record, and reading goes on after it. An unclosed quote is
    // reported at the row where it opens, 3, and takes the rest of the text with it, so "more" is
    // no record. UTF-16 is reported once for row 1 and nothing is read. A byte-order mark is
    // accepted at the very start alone; later it is a problem even within quotes. The s suffix
    // keeps the zero bytes, at which a plain literal would end.
    const std::vector<Case> cases{
        {"quote inside an unquoted field", "h\nab\"c\nok\n", {{2, CsvProblemKind::StrayQuote}}, {1, 3}},
        {"text after a closing quote", "h\n\"ab\"c,d\nok\n", {{2, CsvProblemKind::StrayQuote}}, {1, 3}},
        {"quote never closed", "h\nok\n\"abc,d\nmore\n", {{3, CsvProblemKind::UnterminatedQuote}}, {1, 2}},
        {"not UTF-8", "h\n\xC3\x28,x\nok\n", {{2, CsvProblemKind::NotUtf8}}, {1, 3}},
        {"a zero byte", "h\na\0b\nok\n"s, {{2, CsvProblemKind::ZeroByte}}, {1, 3}},
        {"UTF-16", "\xFF\xFEh\0"s, {{1, CsvProblemKind::Utf16}}, {}},
        {"a byte order mark after the start",
         "\xEF\xBB\xBFh\nok\n\xEF\xBB\xBFh\n\"a\xEF\xBB\xBF\"\n",
         {{3, CsvProblemKind::ByteOrderMark}, {4, CsvProblemKind::ByteOrderMark}},
         {1, 2}},
        {"two problems",
         "h\n\"x\"y\n\nz\"\n",
         {{2, CsvProblemKind::StrayQuote}, {4, CsvProblemKind::StrayQuote}},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvTable table = readCsv(c.text);
        ASSERT_EQ(table.problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(table.problems[i].row, c.problems[i].row);
            EXPECT_EQ(table.problems[i].kind, c.problems[i].kind);
        }
        // Only the rows are compared: they show which lines survived, and their fields are covered
        // by the tests above.
        std::vector<std::size_t> rows;
        for (const CsvRecord& record : table.records) {
            rows.push_back(record.row);
        }
        EXPECT_EQ(rows, c.recordRows);
    }
}

} // namespace
