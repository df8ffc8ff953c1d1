// The journal on a Windows file system (under Wine): held by one process at a time through its share mode
// (another opening is refused as held, a report still reads it), every append on the disk and readable
// through another handle when it returns (FlushFileBuffers), a record cut off at the end dropped when the
// batch goes on, and a journal moved away from its name noticed.

#include "line/journal_file.h"
#include "line/journal_store.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

class WindowsJournalFileTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t base[MAX_PATH]{};
        ASSERT_GT(::GetTempPathW(MAX_PATH, base), 0U);
        directory = std::wstring(base) + L"pelimor-journal-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(directory.c_str(), nullptr);
    }
    void TearDown() override {
        for (const wchar_t* name : {L"\\batch.journal", L"\\moved.journal", L"\\store.journal"}) {
            ::DeleteFileW((directory + name).c_str());
        }
        ::RemoveDirectoryW(directory.c_str());
    }

    std::u16string path(const wchar_t* name) const {
        const std::wstring wide = directory + name;
        return std::u16string(wide.begin(), wide.end());
    }

    // The file's bytes as another handle sees them.
    static std::string seenByAnother(const std::u16string& file) {
        const std::wstring wide(file.begin(), file.end());
        const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string bytes;
        if (handle == INVALID_HANDLE_VALUE) {
            return bytes;
        }
        char chunk[4096];
        DWORD got = 0;
        while (::ReadFile(handle, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
            bytes.append(chunk, got);
        }
        ::CloseHandle(handle);
        return bytes;
    }

    std::wstring directory;
};

TEST_F(WindowsJournalFileTest, OneProcessHoldsItAndEveryAppendIsOnTheDiskWhenItReturns) {
    const std::u16string journal = path(L"\\batch.journal");
    JournalOpening opening = openJournalFile(journal);
    ASSERT_TRUE(opening.file) << opening.reason;
    std::string reason;
    ASSERT_TRUE(opening.file->append("first\n", reason)) << reason;
    EXPECT_EQ(seenByAnother(journal), "first\n");
    ASSERT_TRUE(opening.file->append("second\n", reason));
    EXPECT_EQ(seenByAnother(journal), "first\nsecond\n");

    // Held: a second opening (as another batch would) is refused, a report still reads it.
    const JournalOpening second = openJournalFile(journal);
    EXPECT_FALSE(second.file);
    EXPECT_EQ(second.failure, JournalOpenFailure::Held);
    const JournalReadout read = readJournalFile(journal);
    EXPECT_EQ(read.bytes, "first\nsecond\n");
    EXPECT_TRUE(read.held);

    ASSERT_TRUE(opening.file->truncateTo(6, reason));
    ASSERT_TRUE(opening.file->append("third\n", reason));
    EXPECT_EQ(opening.file->readAll(reason), "first\nthird\n");
    EXPECT_TRUE(opening.file->stillAtPath());
    opening.file.reset();
    EXPECT_FALSE(readJournalFile(journal).held);
    EXPECT_TRUE(openJournalFile(journal).file) << "the journal stayed held after its batch let it go";
}

TEST_F(WindowsJournalFileTest, AJournalMovedAwayFromItsNameIsNoticed) {
    const std::u16string journal = path(L"\\batch.journal");
    JournalOpening opening = openJournalFile(journal);
    ASSERT_TRUE(opening.file);
    const std::wstring from(journal.begin(), journal.end());
    // The batch's own handle shares no deletion, so the file cannot be moved while it is held; a file made
    // in its place after the batch let it go is another file.
    EXPECT_FALSE(::MoveFileW(from.c_str(), (directory + L"\\moved.journal").c_str()));
    EXPECT_TRUE(opening.file->stillAtPath());
    const JournalOpening device = openJournalFile(u"NUL");
    EXPECT_FALSE(device.file);
    EXPECT_EQ(device.failure, JournalOpenFailure::NotARegularFile);
}

// A power cut while a record was written leaves it cut off at the end: the batch drops it and goes on.
TEST_F(WindowsJournalFileTest, ARecordCutOffAtTheEndIsDroppedWhenTheBatchGoesOn) {
    const std::u16string journal = path(L"\\store.journal");
    BatchDescription batch{{"printer-alibaba", 2, "0123456789abcdef", "fedcba9876543210", 3},
                           {{2, "a1B2c3", "dev-01"}, {3, "a1B2c3", "dev-02"}}};
    class Host final : public Station {
    public:
        std::vector<PresentDevice> presentDevices() override { return {}; }
        DeviceOpening openDevice(const PresentDevice&) override { return {}; }
        void waitForDevices(std::chrono::milliseconds) override {}
        void wakeUp() override {}
        void catchStopRequests() override {}
        bool stopRequested() const override { return false; }
        std::chrono::steady_clock::time_point monotonicNow() const override { return {}; }
        std::chrono::system_clock::time_point utcNow() const override {
            return std::chrono::system_clock::now();
        }
        JournalOpening openJournal(std::u16string_view at) override { return openJournalFile(at); }
        JournalReadout readJournal(std::u16string_view at) override { return readJournalFile(at); }
        std::uint64_t processId() const override { return ::GetCurrentProcessId(); }
        std::string hostName() const override { return "line-pc-3"; }
    } host;
    {
        JournalStoreOpening opening = openJournalStore(host, journal, batch);
        ASSERT_TRUE(opening.store);
        LineUnit unit;
        unit.device = "\\\\?\\usb#vid_0000&pid_0001#pelimora";
        ASSERT_TRUE(opening.store->claim(unit).claim);
    }
    const std::string whole = seenByAnother(journal);
    {
        // Cut off as a power cut leaves it: the start of an outcome record, without its line end.
        JournalOpening file = openJournalFile(journal);
        std::string reason;
        ASSERT_TRUE(file.file->readAll(reason));
        ASSERT_TRUE(file.file->append("written\t2026-12-16T07:0", reason));
    }
    JournalStoreOpening opening = openJournalStore(host, journal, batch);
    ASSERT_TRUE(opening.store) << opening.reason;
    EXPECT_TRUE(opening.tornTailDropped);
    EXPECT_EQ(opening.store->interrupted().size(), 1U);
    const std::string after = seenByAnother(journal);
    EXPECT_EQ(after.find("written\t2026-12-16T07:0"), std::string::npos);
    EXPECT_EQ(after.substr(0, whole.size()), whole) << "the whole records before it were changed";
    EXPECT_NE(after.find("interrupted\t"), std::string::npos) << after;
}

} // namespace
