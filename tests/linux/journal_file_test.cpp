// The journal on a Linux file system: made where its name leads and nowhere else, held by one process at a
// time (a second one learns who holds it), records that stay whole.

#include "line/journal_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class JournalFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pelimor-journal.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    std::u16string path(const std::string& name) const {
        const std::string text = (directory / name).string();
        return std::u16string(text.begin(), text.end());
    }

    fs::path directory;
};

TEST_F(JournalFileTest, AppendedRecordsAreReadBackAndTruncationDropsATornTail) {
    JournalOpening opening = openJournalFile(path("batch.journal"));
    ASSERT_TRUE(opening.file) << opening.reason;
    EXPECT_EQ(opening.file->readAll(), "");
    ASSERT_TRUE(opening.file->append("first\n"));
    ASSERT_TRUE(opening.file->append("second\n"));
    EXPECT_EQ(opening.file->readAll(), "first\nsecond\n");
    ASSERT_TRUE(opening.file->truncateTo(6));
    ASSERT_TRUE(opening.file->append("third\n"));
    EXPECT_EQ(opening.file->readAll(), "first\nthird\n");
    opening.file.reset();

    std::string reason;
    EXPECT_EQ(readJournalFile(path("batch.journal"), reason), "first\nthird\n");
    struct stat status {};
    ASSERT_EQ(::stat((directory / "batch.journal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777 & ~0644, 0U) << "a journal is no more than readable to others";
}

TEST_F(JournalFileTest, ASecondProcessIsRefusedAndToldWhichProcessHoldsTheJournal) {
    JournalOpening held = openJournalFile(path("batch.journal"));
    ASSERT_TRUE(held.file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const JournalOpening second = openJournalFile(path("batch.journal"));
        const bool refused = !second.file && second.failure == JournalOpenFailure::Held &&
                             second.holderPid == static_cast<std::uint64_t>(::getppid());
        std::string reason;
        const bool readable = readJournalFile(path("batch.journal"), reason).has_value();
        std::_Exit(refused && readable ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the second process was not refused with the holder's pid, or could not read";

    // Once the holder is gone the journal can be taken.
    held.file.reset();
    const pid_t next = ::fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        std::_Exit(openJournalFile(path("batch.journal")).file ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(JournalFileTest, OnlyARegularFileAtTheNameItselfIsUsed) {
    std::ofstream(directory / "elsewhere") << "not to be touched\n";
    fs::create_symlink(directory / "elsewhere", directory / "link.journal");
    const JournalOpening link = openJournalFile(path("link.journal"));
    EXPECT_FALSE(link.file);
    EXPECT_EQ(link.failure, JournalOpenFailure::CannotOpen);
    EXPECT_FALSE(link.reason.empty());

    ASSERT_EQ(::mkfifo((directory / "fifo.journal").c_str(), 0600), 0);
    const JournalOpening fifo = openJournalFile(path("fifo.journal"));
    EXPECT_FALSE(fifo.file);
    EXPECT_EQ(fifo.failure, JournalOpenFailure::NotARegularFile);

    fs::create_directory(directory / "dir.journal");
    EXPECT_FALSE(openJournalFile(path("dir.journal")).file);
    EXPECT_FALSE(openJournalFile(path("missing-directory/batch.journal")).file);

    std::string reason;
    EXPECT_EQ(readJournalFile(path("elsewhere"), reason), "not to be touched\n");
}

} // namespace
