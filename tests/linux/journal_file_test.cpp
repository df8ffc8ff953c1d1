// The journal on a Linux file system: made where its name leads and nowhere else, held by one process at a
// time (a second one learns who holds it), records that stay whole; read for a report only when it is a
// regular file.

#include "line/journal_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
    std::string reason;
    EXPECT_EQ(opening.file->readAll(reason), "");
    ASSERT_TRUE(opening.file->append("first\n", reason));
    ASSERT_TRUE(opening.file->append("second\n", reason));
    EXPECT_EQ(opening.file->readAll(reason), "first\nsecond\n");
    ASSERT_TRUE(opening.file->truncateTo(6, reason));
    ASSERT_TRUE(opening.file->append("third\n", reason));
    EXPECT_EQ(opening.file->readAll(reason), "first\nthird\n");
    opening.file.reset();

    EXPECT_EQ(readJournalFile(path("batch.journal")).bytes, "first\nthird\n");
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
        const JournalReadout read = readJournalFile(path("batch.journal"));
        const bool readableAndSeenHeld = read.bytes.has_value() && read.held;
        std::_Exit(refused && readableAndSeenHeld ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the second process was not refused with the holder's pid, or could not read it and see it held";

    // Once the holder is gone the journal can be taken, and a report sees nobody holding it.
    held.file.reset();
    EXPECT_FALSE(readJournalFile(path("batch.journal")).held);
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
    EXPECT_EQ(link.failure, JournalOpenFailure::SymbolicLink);
    // A report does not follow it either.
    EXPECT_FALSE(readJournalFile(path("link.journal")).bytes);
    EXPECT_EQ(readJournalFile(path("link.journal")).failure, JournalOpenFailure::SymbolicLink);

    ASSERT_EQ(::mkfifo((directory / "fifo.journal").c_str(), 0600), 0);
    const JournalOpening fifo = openJournalFile(path("fifo.journal"));
    EXPECT_FALSE(fifo.file);
    EXPECT_EQ(fifo.failure, JournalOpenFailure::NotARegularFile);

    fs::create_directory(directory / "dir.journal");
    EXPECT_FALSE(openJournalFile(path("dir.journal")).file);
    EXPECT_FALSE(openJournalFile(path("missing-directory/batch.journal")).file);

    EXPECT_EQ(readJournalFile(path("elsewhere")).bytes, "not to be touched\n");
}

// The file the batch holds stays its journal only while the journal's path leads to it.
TEST_F(JournalFileTest, AJournalDeletedMovedOrReplacedIsNoLongerAtItsPath) {
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> changes{
        {"deleted", [](const fs::path& file) { fs::remove(file); }},
        {"moved away", [](const fs::path& file) { fs::rename(file, file.string() + ".old"); }},
        {"replaced",
         [](const fs::path& file) {
             std::ofstream(file.string() + ".new") << "other\n";
             fs::rename(file.string() + ".new", file);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const fs::path file = directory / (std::string(name) + ".journal");
        const std::string text = file.string();
        JournalOpening opening = openJournalFile(std::u16string(text.begin(), text.end()));
        ASSERT_TRUE(opening.file);
        EXPECT_TRUE(opening.file->stillAtPath());
        change(file);
        EXPECT_FALSE(opening.file->stillAtPath());
    }
}

// A first start that cannot write its first record takes back the empty file it made, and only that.
TEST_F(JournalFileTest, AnEmptyJournalIsRemovedOnlyByTheOpeningThatMadeIt) {
    JournalOpening made = openJournalFile(path("new.journal"));
    ASSERT_TRUE(made.file);
    made.file->removeIfMadeEmpty();
    EXPECT_FALSE(fs::exists(directory / "new.journal"));

    std::ofstream(directory / "there.journal").flush();
    JournalOpening there = openJournalFile(path("there.journal"));
    ASSERT_TRUE(there.file);
    there.file->removeIfMadeEmpty();
    EXPECT_TRUE(fs::exists(directory / "there.journal"));

    JournalOpening written = openJournalFile(path("written.journal"));
    std::string reason;
    ASSERT_TRUE(written.file->append("batch\n", reason));
    written.file->removeIfMadeEmpty();
    EXPECT_TRUE(fs::exists(directory / "written.journal"));
}

// Reading for a report takes a regular file only, so that it never waits for a writer (a FIFO) or reads
// without end (a device). Each reading runs in a child that an alarm ends if it hangs.
TEST_F(JournalFileTest, ReadingTakesOnlyARegularFile) {
    ASSERT_EQ(::mkfifo((directory / "fifo.journal").c_str(), 0600), 0);
    fs::create_directory(directory / "dir.journal");
    for (const std::u16string& name :
         {path("fifo.journal"), path("dir.journal"), std::u16string(u"/dev/zero")}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            const JournalReadout readout = readJournalFile(name);
            const bool refused = !readout.bytes && readout.failure == JournalOpenFailure::NotARegularFile;
            std::_Exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "not refused");
    }
}

} // namespace
