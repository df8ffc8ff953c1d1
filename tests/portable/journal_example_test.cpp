// The journal's example in line/journal_format.h, read back through the journal's reader: the example a
// reader of the code learns the format from is a journal the program accepts, checks included.

#include "line/journal_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The example's records as the journal holds them: the comment lines between the header's clang-format
// markers, a record's lines joined, and each run of two spaces or more a tab.
std::string exampleJournal(const std::string& header) {
    const std::string from = "// clang-format off\n";
    const std::size_t start = header.find(from);
    const std::size_t end = header.find("// clang-format on\n", start);
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::istringstream lines(header.substr(start + from.size(), end - start - from.size()));
    std::string records;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("//   ")) {
            return {};
        }
        const bool goesOn = line.starts_with("//    ");
        if (!records.empty()) {
            records += goesOn ? "\t" : "\n";
        }
        const std::string text = line.substr(line.find_first_not_of("/ "));
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "  ") == 0) {
                records += '\t';
                i = text.find_first_not_of(' ', i) - 1;
            } else {
                records += text[i];
            }
        }
    }
    return records + "\n";
}

TEST(JournalExampleTest, TheHeadersExampleIsAJournalTheReaderAccepts) {
    std::ifstream file(PELIMOR_JOURNAL_FORMAT_HEADER, std::ios::binary);
    ASSERT_TRUE(file) << PELIMOR_JOURNAL_FORMAT_HEADER;
    const std::string journal =
        exampleJournal(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    ASSERT_FALSE(journal.empty()) << "no example between the clang-format markers";

    const JournalReading reading = readJournal(journal);
    ASSERT_FALSE(reading.problem) << "at line " << reading.problem->line << " of\n" << journal;
    const JournalContents& contents = reading.contents;
    EXPECT_FALSE(contents.tornTail);
    EXPECT_EQ(contents.wholeLength, journal.size());
    EXPECT_EQ(contents.format, newestJournalFormat);
    ASSERT_TRUE(contents.batch);
    EXPECT_EQ(*contents.batch,
              (BatchIdentity{"printer-alibaba", 500, "9f3c2a17b04e6d85", "2ce5173aeebb3b8e", 501}));
    ASSERT_EQ(contents.sessions.size(), 2U);
    EXPECT_EQ(contents.sessions[1].pid, 4377U);
    EXPECT_EQ(contents.sessions[1].version, "16.0");
    // Written, failed (a unit without a serial) and interrupted by the next run.
    ASSERT_EQ(contents.attempts.size(), 3U);
    const Attempt& written = contents.attempts[0];
    EXPECT_EQ(written.outcome, AttemptOutcome::Written);
    EXPECT_EQ(written.identity, "dev-0001");
    EXPECT_EQ(written.unit.serial, "X5Q1004211");
    EXPECT_EQ(written.unit.slot, "1-1.3");
    EXPECT_EQ(written.unit.vendorId + ":" + written.unit.productId, "04b8:0202");
    const Attempt& failed = contents.attempts[1];
    EXPECT_EQ(failed.outcome, AttemptOutcome::Failed);
    EXPECT_TRUE(failed.withoutSerial);
    EXPECT_EQ(failed.reason, "write-failed");
    EXPECT_EQ(contents.attempts[2].outcome, AttemptOutcome::Interrupted);
    EXPECT_EQ(contents.attempts[2].row, 4U);
    EXPECT_TRUE(contents.pending.empty());
    EXPECT_EQ(contents.writtenCount(), 1U);
}

} // namespace
