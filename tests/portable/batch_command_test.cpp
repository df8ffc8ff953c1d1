// pelimor-cli batch on stand-ins for the printers and the console, with its journal on the real file system
// (the Windows one under Wine): the command line, a whole batch, the operator stopping it, a refused list in
// either language, and the report.

#include "cli/commands.h"
#include "line/journal_format.h"
#include "line/slots.h"
#include "pelimor/version.h"
#include "config/text.h"
#include "device/frames.h"
#include "tests/portable/companion_fake_system.h"
#include "tests/portable/scratch_directory.h"
#include "workflow/provisioning.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every device secret in the lists below starts with this text, so one search finds any of them in
// the output or the journal.
constexpr std::string_view secretMark = "Sx-s3cret-";

// Runs the command line in-process through runCli. The list and the journal lie in a scratch
// directory, while the devices and the console are in system. Assigning a new FakeSystem therefore
// plays a new start of the program: the earlier output, frames and hooks are gone, but a journal
// on disk still holds what earlier runs recorded.
class BatchCommandTest : public testing::Test {
protected:
    // Looks at the file that journal names when the test ends. A test that left no such file
    // passes, because fileText gives an empty string for it.
    void TearDown() override {
        const std::string journalText = fileText(journal);
        EXPECT_EQ(journalText.find(secretMark), std::string::npos) << journalText;
    }

    // Binary mode keeps "\r\n" as it stands on Windows too, so that tests can compare whole files
    // byte for byte.
    static std::string fileText(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // The header is row 1, so the first identity given here is row 2; the row numbers in the
    // expected messages and reports count this way. The temporary stream closes at the end of the
    // statement, so the file is complete before a run reads it.
    void writeList(const std::string& rows) const {
        std::ofstream(list, std::ios::binary) << "ProductKey,DeviceName,DeviceSecret\r\n" << rows;
    }

    // Every run goes through here, so that both output streams are searched for secrets whatever
    // else the test checks. The exit codes expected below are 0 for a finished batch or report, 2
    // for a refused command line, 3 for a list that is missing or refused, 6 for a batch stopped
    // with work left, and 7 for trouble with the journal.
    int run(std::vector<std::u16string> arguments) {
        const int code = runCli(arguments, system);
        const std::string said = toUtf8(system.out) + toUtf8(system.err);
        EXPECT_EQ(said.find(secretMark), std::string::npos) << said;
        return code;
    }

    // The subTopic given here must stay the same as the one in configFrameOf, or the expected
    // frames no longer match those written.
    std::vector<std::u16string> batch(std::vector<std::u16string> more = {}) const {
        std::vector<std::u16string> arguments{
            u"batch",     u"printer-alibaba",  u"--identities", list.u16string(),
            u"--journal", journal.u16string(), u"--subTopic",   u"get"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    // The operator: takes a written device out, and puts the next one in, while the batch waits.
    void operateTheLine() {
        // Each wait flips the state: a printer that is present goes, and an empty line gets one.
        // The new one comes back under the same node name with nothing else to tell it by, so the
        // empty turn in between is what marks it as another unit.
        system.devices.onWait = [](MemoryStation& devices) {
            devices.present = devices.present.empty()
                                  ? std::vector<PresentDevice>{{u"/dev/usb/lp0", std::nullopt, {}, {}}}
                                  : std::vector<PresentDevice>{};
        };
    }

    // Builds the expected frame with the program's own prepareWrite, so a match shows that the
    // batch sends what that function makes of the same values; it does not pin the JSON itself.
    // The product key is fixed, so lists whose frames are compared must use a1B2c3.
    static ByteBuffer configFrameOf(std::u16string_view deviceName, std::u16string_view secret) {
        PageValues values(PageKind::PrinterAlibabaCloud);
        values.setText(u"productKey", u"a1B2c3");
        values.setText(u"deviceName", std::u16string(deviceName));
        values.setText(u"deviceSecret", std::u16string(secret));
        values.setText(u"subTopic", u"get");
        return makePrinterConfigFrame(prepareWrite(values).payload.json);
    }

    // Members are initialised in the order of their declaration, and the two paths below are made
    // from this one, so it has to stay first.
    ScratchDirectory directory{"batch"};
    fs::path list = directory.path() / "identities.csv";
    fs::path journal = directory.path() / "batch.journal";
    FakeSystem system;
};

TEST_F(BatchCommandTest, TheCommandLineNamesWhatABatchNeeds) {
    struct Case {
        std::vector<std::u16string> arguments;
        int exitCode;
    };
    // Nothing here creates x.csv, yet the cases that name it expect 2, while the otherwise valid
    // command with missing.csv expects 3: the command line is judged before the list is read.
    // Among the refused forms are an empty entry between two slots, a space after a slot, batch
    // options given to a report, and byte order mark options without --csv.
    const std::vector<Case> cases{
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv"}, 2},
        {{u"batch", u"printer-alibaba", u"--journal", u"x.journal"}, 2},
        {{u"batch", u"--identities", u"x.csv", u"--journal", u"x.journal"}, 2},
        {{u"batch", u"--journal", u"x.journal", u"--report", u"printer-alibaba"}, 2},
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv", u"--journal", u"a", u"--journal", u"b"},
         2},
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv", u"--journal", u"j", u"--deviceSecret",
          u"s"},
         2},
        {{u"batch", u"no-such-page", u"--identities", u"x.csv", u"--journal", u"j"}, 2},
        {{u"batch", u"printer-alibaba", u"--identities", u"missing.csv", u"--journal", u"j"}, 3},
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv", u"--journal", u"j", u"--slots",
          u"1-1.1,,1-1.2"},
         2},
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv", u"--journal", u"j", u"--slots"}, 2},
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv", u"--journal", u"j", u"--slots=1-1.1 "}, 2},
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv", u"--journal", u"j", u"--csv"}, 2},
        {{u"batch", u"--journal", u"x.journal", u"--report", u"--require-serial"}, 2},
        {{u"batch", u"--journal", u"x.journal", u"--report", u"--slots", u"1-1.1"}, 2},
        {{u"batch", u"--journal", u"x.journal", u"--report", u"--csv", u"--bom", u"--no-bom"}, 2},
        {{u"batch", u"--journal", u"x.journal", u"--report", u"--bom"}, 2},
        {{u"batch", u"--journal", u"x.journal", u"--report", u"--json", u"--no-bom"}, 2},
        {{u"batch", u"printer-alibaba", u"--identities", u"x.csv", u"--journal", u"j", u"--bom"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.arguments.back()));
        // A fresh system for each case keeps the messages and frames of one from counting for the
        // next.
        system = FakeSystem();
        EXPECT_EQ(run(c.arguments), c.exitCode) << toUtf8(system.err);
        EXPECT_TRUE(system.devices.frames.empty());
    }
    // The name j is relative to the working directory, not the scratch directory. A file there
    // would mean that a refused command had already created its journal.
    EXPECT_FALSE(fs::exists("j"));
}

TEST_F(BatchCommandTest, ABatchWritesEachRowToTheNextDeviceAndTheReportSaysSo) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\na1B2c3,dev-02,Sx-s3cret-2\r\n");
    operateTheLine();
    ASSERT_EQ(run(batch()), 0) << toUtf8(system.err);
    // Each unit takes two frames, the configuration and then the serial number frame, so two
    // identities make four.
    ASSERT_EQ(system.devices.frames.size(), 4U);
    EXPECT_EQ(system.devices.frames[0], configFrameOf(u"dev-01", u"Sx-s3cret-1"));
    EXPECT_EQ(system.devices.frames[1], makePrinterSnFrame("dev-01"));
    EXPECT_EQ(system.devices.frames[2], configFrameOf(u"dev-02", u"Sx-s3cret-2"));
    EXPECT_NE(toUtf8(system.out).find("Batch complete: all 2 identities written"), std::string::npos)
        << toUtf8(system.out);

    // The report runs on a system where no batch has run, so what it says of the two attempts
    // comes from the journal on disk.
    system = FakeSystem();
    ASSERT_EQ(run({u"batch", u"--journal", journal.u16string(), u"--report", u"--json"}), 0);
    const nlohmann::json report = nlohmann::json::parse(toUtf8(system.out));
    EXPECT_EQ(report.value("page", ""), "printer-alibaba");
    // The fallbacks given to value() differ from the expected numbers, so a key missing from the
    // report fails the test instead of passing by chance; this matters most for "remaining", where
    // 0 is the right answer.
    EXPECT_EQ(report.value("written", -1), 2);
    EXPECT_EQ(report.value("remaining", -1), 0);
    ASSERT_EQ(report["attempts"].size(), 2U);
    EXPECT_EQ(report["attempts"][1].value("identity", ""), "dev-02");
    // The header is row 1 and dev-01 row 2, so dev-02 is row 3.
    EXPECT_EQ(report["attempts"][1].value("row", 0), 3);
    EXPECT_EQ(report["attempts"][1].value("device", ""), "/dev/usb/lp0");
    // Which program version wrote each attempt: this one, as the journal's session record says.
    EXPECT_EQ(report["attempts"][1].value("version", ""), toUtf8(pelimorVersion));
    const JournalReading journalRead = readJournal(fileText(journal));
    // One session after a batch and a report: reading a journal for a report adds no session to
    // it.
    ASSERT_EQ(journalRead.contents.sessions.size(), 1U);
    EXPECT_EQ(journalRead.contents.sessions[0].version, toUtf8(pelimorVersion));

    // Nothing is left to do: the same command ends at once, touching no device.
    system = FakeSystem();
    EXPECT_EQ(run(batch()), 0);
    EXPECT_TRUE(system.devices.frames.empty());
}

TEST_F(BatchCommandTest, TheOperatorStopsTheBatchAndTheNextRunGoesOnWhereItStopped) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\na1B2c3,dev-02,Sx-s3cret-2\r\na1B2c3,dev-03,Sx-s3cret-3\r\n");
    operateTheLine();
    system.devices.waitsBeforeStop = 0; // Ctrl+C once the first device is written and taken out
    EXPECT_EQ(run(batch({u"--json"})), 6);
    EXPECT_EQ(system.devices.frames.size(), 2U);

    system = FakeSystem();
    operateTheLine();
    ASSERT_EQ(run(batch()), 0) << toUtf8(system.err);
    // Two identities were left, at two frames each. The serial number frames stand second and
    // fourth, and they name dev-02 and dev-03, so dev-01 is not written again.
    ASSERT_EQ(system.devices.frames.size(), 4U);
    EXPECT_EQ(system.devices.frames[1], makePrinterSnFrame("dev-02"));
    EXPECT_EQ(system.devices.frames[3], makePrinterSnFrame("dev-03"));
    const JournalReading reading = readJournal(fileText(journal));
    ASSERT_FALSE(reading.problem);
    // Each run adds its own session to the same journal, and the three attempts over both runs
    // show that no row was tried twice.
    EXPECT_EQ(reading.contents.sessions.size(), 2U);
    EXPECT_EQ(reading.contents.attempts.size(), 3U);
}

// A report reads a regular file only: a device could give nothing, or never end.
TEST_F(BatchCommandTest, AReportOfWhatIsNoRegularFileIsRefused) {
    EXPECT_EQ(run({u"batch", u"--journal", std::u16string(nullDevice), u"--report"}), 7);
    // The whole error output is compared, so nothing may be said beside this one line.
    EXPECT_EQ(toUtf8(system.err),
              "pelimor-cli: the journal '" + toUtf8(nullDevice) + "' is not a regular file.\n");
}

// The journal names the device that is written: one attached between the look at the devices present and
// the write takes nothing meant for another.
TEST_F(BatchCommandTest, TheDeviceTheJournalNamesIsTheDeviceWritten) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\n");
    system.devices.present = {{u"/dev/usb/lp1", std::nullopt, {}, {}}};
    // The flag lives inside the lambda, which is mutable for that reason, so only the first look
    // at the devices adds lp0. It goes in ahead of lp1, so a write that simply took the first
    // device present would reach the wrong printer and fail the checks below.
    system.devices.onList = [plugged = false](MemoryStation& devices) mutable {
        if (!plugged) {
            plugged = true;
            devices.present.insert(devices.present.begin(), {u"/dev/usb/lp0", std::nullopt, {}, {}});
        }
    };
    ASSERT_EQ(run(batch()), 0) << toUtf8(system.err);
    const JournalReading reading = readJournal(fileText(journal));
    ASSERT_EQ(reading.contents.attempts.size(), 1U);
    EXPECT_EQ(reading.contents.attempts[0].unit.device, "/dev/usb/lp1");
    ASSERT_EQ(system.devices.frames.size(), 2U);
    // Both frames of the attempt must have gone to the journal's device, not just the first.
    for (const std::u16string& device : system.devices.frameDevices) {
        EXPECT_EQ(toUtf8(device), reading.contents.attempts[0].unit.device);
    }
}

TEST_F(BatchCommandTest, ARefusedListIsReportedRowByRowInEitherLanguage) {
    // Row 2 is good, row 3 lacks its DeviceName, and row 4 has four values under three columns.
    // Row 4 also repeats dev-01, but the expected total is two problems, so that repetition is not
    // counted as one of its own.
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\na1B2c3,,Sx-s3cret-2\r\na1B2c3,dev-01,Sx-s3cret-3,extra\r\n");
    for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
        system = FakeSystem();
        system.language = language;
        EXPECT_EQ(run(batch()), 3);
        const std::string err = toUtf8(system.err);
        if (language == UiLanguage::English) {
            EXPECT_NE(err.find("row 3: Please enter DeviceName."), std::string::npos) << err;
            EXPECT_NE(err.find("row 4: 4 values where the header names 3 columns."), std::string::npos)
                << err;
            EXPECT_NE(err.find("2 problem(s)"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(toUtf8(u"第 3 行：请输入 DeviceName！")), std::string::npos) << err;
            EXPECT_NE(err.find(toUtf8(u"第 4 行：有 4 个值，而表头有 3 列。")), std::string::npos) << err;
        }
        EXPECT_TRUE(system.devices.frames.empty());
        // One good row does not start a batch: a list with any refused row leaves no journal
        // behind and writes no device.
        EXPECT_FALSE(fs::exists(journal));
    }
}

// A list as a spreadsheet saves it where the decimal mark is a comma (semicolons), with rows cleared (their
// separators left): read, and said so once; a batch of one identity says "1 identity".
TEST_F(BatchCommandTest, ASpreadsheetsSemicolonListWithClearedRowsIsReadAndSaidSo) {
    for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
        SCOPED_TRACE(language == UiLanguage::English ? "English" : "Chinese");
        // Each language needs a journal of its own. With a shared one, the second round would find
        // dev-01 already written and have nothing to do.
        journal = directory.path() / (language == UiLanguage::English ? "en.journal" : "zh.journal");
        // Rows 2, 4 and 5 hold separators only. They are neither reported as lacking values nor
        // counted as identities, so the batch has one identity and writes two frames.
        std::ofstream(list, std::ios::binary)
            << "ProductKey;DeviceName;DeviceSecret\r\n;;\r\na1B2c3;dev-01;Sx-s3cret-1\r\n;;\r\n;;\r\n";
        system = FakeSystem();
        system.language = language;
        operateTheLine();
        ASSERT_EQ(run(batch()), 0) << toUtf8(system.err);
        ASSERT_EQ(system.devices.frames.size(), 2U);
        EXPECT_EQ(system.devices.frames[0], configFrameOf(u"dev-01", u"Sx-s3cret-1"));
        const std::string out = toUtf8(system.out);
        const std::string err = toUtf8(system.err);
        if (language == UiLanguage::English) {
            // Comparing the whole error output, rather than searching in it, is what shows that
            // the notice comes once and alone.
            EXPECT_EQ(err,
                      "pelimor-cli: the identity list is separated by semicolons, as spreadsheets save CSV "
                      "where the decimal mark is a comma: it is read so.\n");
            EXPECT_NE(out.find("Batch printer-alibaba: 1 identity, 0 written before, 1 to go."),
                      std::string::npos)
                << out;
            EXPECT_NE(out.find("\u2714  Batch complete: its 1 identity written."), std::string::npos) << out;
        } else {
            EXPECT_EQ(err,
                      toUtf8(u"pelimor-cli：设备身份列表以分号分隔（小数点为逗号的地区，电子表格如此保存 "
                             u"CSV）：按分号读取。\n"));
        }
    }
}

TEST_F(BatchCommandTest, AJournalOfSomethingElseIsNeverChanged) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\n");
    // A CSV table stands where the journal should be, as when the wrong file is named on the
    // command line. The batch has to notice this before it appends anything, and the report
    // refuses the file with the same exit code.
    std::ofstream(journal, std::ios::binary) << "ProductKey,DeviceName\r\nsomething,else\r\n";
    EXPECT_EQ(run(batch()), 7);
    EXPECT_EQ(fileText(journal), "ProductKey,DeviceName\r\nsomething,else\r\n");
    EXPECT_TRUE(system.devices.frames.empty());

    system = FakeSystem();
    EXPECT_EQ(run({u"batch", u"--journal", journal.u16string(), u"--report"}), 7);
}

// Lists run together and characters nobody can see are refused with their rows, in the operator's words.
TEST_F(BatchCommandTest, ListsRunTogetherAndInvisibleCharactersAreRefusedWithTheirRows) {
    // The header comes again as row 3, row 4 has the bytes E2 80 AE (U+202E in UTF-8) inside its
    // device name, and row 5 starts with a byte order mark. The literal is broken after \xAE
    // because a hexadecimal escape takes in every hex digit that follows: joined, \xAE02 would be
    // read as one escape.
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\nProductKey,DeviceName,DeviceSecret\r\n"
              "a1B2c3,dev-\xE2\x80\xAE"
              "02,Sx-s3cret-2\r\n\xEF\xBB\xBFProductKey,DeviceName,DeviceSecret\r\n");
    EXPECT_EQ(run(batch()), 3);
    const std::string err = toUtf8(system.err);
    EXPECT_NE(err.find("row 3: the header once more"), std::string::npos) << err;
    EXPECT_NE(
        err.find("row 4: the value in the column 'DeviceName' holds a character that cannot be seen or that "
                 "reorders the text (U+202E)"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("row 5: a byte order mark inside the list"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(journal));
}

// A journal that can no longer be written to, or no longer is where its name leads, stops the batch before
// the next device, and says which.
TEST_F(BatchCommandTest, AJournalThatFailsUnderTheBatchStopsItAndSaysWhy) {
    struct Case {
        const char* name;
        // Called while the batch waits, after its first unit is written, with the journal's path
        // as the key into the station's files.
        std::function<void(MemoryStation&, const std::u16string&)> fault;
        std::string message;
    };
    const std::vector<Case> cases{
        {"read-only",
         [](MemoryStation& station, const std::u16string& path) {
             station.files[path]->appendsBeforeFailure = 0;
             station.files[path]->failure = "Read-only file system";
         },
         "(Read-only file system): the batch stops."},
        {"deleted", [](MemoryStation& station, const std::u16string& path) { station.files.erase(path); },
         "is no longer the file this batch holds"},
    };
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\na1B2c3,dev-02,Sx-s3cret-2\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system = FakeSystem();
        // The journal is kept in the station's own files instead of on disk. That lets a case
        // break or remove it in the middle of a batch, and each new FakeSystem starts without the
        // journal of the case before.
        system.devices.journalsOnDisk = false;
        const std::u16string path = journal.u16string();
        // With no device present, a wait puts one in. With one present, the wait breaks the
        // journal and takes the device out, so the fault falls between the first unit and the
        // second.
        system.devices.onWait = [&c, path](MemoryStation& station) {
            if (station.present.empty()) {
                station.present = {{u"/dev/usb/lp1", std::nullopt, {}, {}}};
            } else {
                c.fault(station, path);
                station.present.clear();
            }
        };
        EXPECT_EQ(run(batch()), 7);
        // Two frames are one unit. The second identity stays unwritten because its attempt could
        // not be recorded first.
        EXPECT_EQ(system.devices.frames.size(), 2U) << "a device written without its claim on record";
        EXPECT_NE(toUtf8(system.err).find(c.message), std::string::npos) << toUtf8(system.err);
    }
}

// The units of a fixture (unitIn): known by serial number and slot, on a terminal one line each, redrawn in
// place.

TEST_F(BatchCommandTest, OnATerminalEachSlotHasALineRedrawnInPlace) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\na1B2c3,dev-02,Sx-s3cret-2\r\na1B2c3,dev-03,Sx-s3cret-3\r\n");
    system.outputTerminal = true;
    // The first two units sit in the slots named below and the third does not. With three
    // identities and only two usable units, one row stays open, so the batch has to wait and is
    // stopped there with 6.
    system.devices.present = {unitIn(u"/dev/usb/lp0", "1-1.1", "SN-A"),
                              unitIn(u"/dev/usb/lp1", "1-1.2", "SN-B"),
                              unitIn(u"/dev/usb/lp2", "2-1", "OFFICE")};
    system.devices.waitsBeforeStop = 0;
    EXPECT_EQ(run(batch({u"--slots", u"1-1.1,1-1.2"})), 6) << toUtf8(system.err);
    const std::string out = toUtf8(system.out);
    EXPECT_NE(out.find("1-1.1       SN-A"), std::string::npos) << out;
    // The last digit is left out, so the test does not depend on which of the two units gets which
    // identity.
    EXPECT_NE(out.find("\u2714 written dev-0"), std::string::npos) << out;
    // The sequence moves the cursor up two lines, returns it to the start of the line and clears
    // the screen from there down. The 2 is the number of slots, so a third line for the office
    // printer would change it.
    EXPECT_NE(out.find("\x1b[2A\r\x1b[J"), std::string::npos) << "two slot lines redrawn in place:\n" << out;
    EXPECT_NE(out.find("written to slot 1-1.2 (serial SN-B)."), std::string::npos) << out;
    // The printer outside the fixture is said to be left alone, once, and has no line of its own.
    EXPECT_NE(out.find("Left alone: slot 2-1"), std::string::npos) << out;
    // The first and the last occurrence are the same place, so the serial is printed no more than
    // once.
    EXPECT_EQ(out.find("OFFICE"), out.rfind("OFFICE")) << "a printer outside the fixture was shown as a slot";
    EXPECT_EQ(system.devices.frames.size(), 4U);

    // Without a terminal, plain lines only.
    journal = directory.path() / "second.journal";
    system = FakeSystem();
    system.devices.present = {unitIn(u"/dev/usb/lp0", "1-1.3", "SN-C")};
    system.devices.waitsBeforeStop = 0;
    EXPECT_EQ(run(batch()), 6);
    EXPECT_EQ(toUtf8(system.out).find('\x1b'), std::string::npos) << toUtf8(system.out);
}

// A unit without a serial is refused where the batch requires serials, and written (and marked so)
// where it does not; a unit already written is told what it carries.
TEST_F(BatchCommandTest, UnitsWithoutSerialsAndUnitsWrittenBeforeAreSaidSo) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\na1B2c3,dev-02,Sx-s3cret-2\r\na1B2c3,dev-03,Sx-s3cret-3\r\n");
    system.devices.present = {unitIn(u"/dev/usb/lp0", "1-1.1", "")};
    system.devices.waitsBeforeStop = 0;
    EXPECT_EQ(run(batch({u"--require-serial", u"--json"})), 6);
    const std::string refused = toUtf8(system.out);
    EXPECT_NE(refused.find(R"("action":"batch-refused","reason":"no-serial")"), std::string::npos) << refused;
    // The refusal used up no identity, so the next run on the same journal still starts with
    // dev-01.
    EXPECT_TRUE(system.devices.frames.empty());

    system = FakeSystem();
    system.devices.present = {unitIn(u"/dev/usb/lp0", "1-1.1", "")};
    system.devices.waitsBeforeStop = 0;
    EXPECT_EQ(run(batch()), 6);
    EXPECT_NE(toUtf8(system.out).find("written to slot 1-1.1 (no serial)."), std::string::npos)
        << toUtf8(system.out);

    system = FakeSystem();
    system.devices.present = {unitIn(u"/dev/usb/lp0", "1-1.1", "SN-A")};
    // Odd waits take the unit out and even ones bring it back, under another node and in another
    // slot but with the same serial. The batch must therefore know it by its serial, not by where
    // it is plugged in.
    system.devices.onWait = [](MemoryStation& devices) {
        devices.present = devices.waits % 2 == 1
                              ? std::vector<PresentDevice>{}
                              : std::vector<PresentDevice>{unitIn(u"/dev/usb/lp1", "1-1.2", "SN-A")};
    };
    system.devices.waitsBeforeStop = 2;
    EXPECT_EQ(run(batch()), 6);
    const std::string said = toUtf8(system.out);
    // The run before gave dev-01 to the unit without a serial, so SN-A got dev-02, which is row 3.
    // The text ends at the first digits of the year, so the check does not hang on the day it
    // runs.
    EXPECT_NE(said.find("slot 1-1.2 (serial SN-A) already carries dev-02 (row 3), written 20"),
              std::string::npos)
        << said;
    // Only the first visit of SN-A was written; its return took no frames, and dev-03 stays open.
    EXPECT_EQ(system.devices.frames.size(), 2U);

    system = FakeSystem();
    ASSERT_EQ(run({u"batch", u"--journal", journal.u16string(), u"--report"}), 0);
    // The count is 1, for dev-01: the unit turned away under --require-serial left no attempt in
    // the journal.
    EXPECT_NE(toUtf8(system.out).find("attempts on units without a serial number: 1"), std::string::npos)
        << toUtf8(system.out);
}

// The trace record: one row per attempt, with the unit and the station; a cell that a spreadsheet would run
// as a formula is shown as text, and one with a comma or quotation mark stays one cell.
TEST_F(BatchCommandTest, TheCsvReportHasARowPerAttemptAndNoFormulas) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\na1B2c3,dev-02,Sx-s3cret-2\r\n");
    // One serial has commas and quotation marks besides its leading '=', the other only a leading
    // '@', so each kind of escaping can be seen apart.
    system.devices.present = {unitIn(u"/dev/usb/lp0", "1-1.1", "=HYPERLINK(\"http://x\",\"y\")"),
                              unitIn(u"/dev/usb/lp1", "1-1.2", "@SUM(A1)")};
    system.devices.waitsBeforeStop = 0;
    // Both units are present from the start and there are just two identities, so the batch
    // completes although it would be stopped at its first wait.
    EXPECT_EQ(run(batch()), 0) << toUtf8(system.err);
    system = FakeSystem();
    ASSERT_EQ(run({u"batch", u"--journal", journal.u16string(), u"--report", u"--csv"}), 0);
    const std::string csv = toUtf8(system.out);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // header comes first with no byte order mark ahead of it.
    EXPECT_EQ(
        csv.rfind("row,productKey,identity,serial,slot,vendorProduct,station,started,ended,outcome\r\n", 0),
        0U)
        << csv;
    // The apostrophe makes the cell text. Since the serial holds commas and quotation marks, the
    // whole cell is also put in quotation marks and those inside are doubled. The @SUM(A1) cell
    // below needs the apostrophe alone.
    EXPECT_NE(csv.find(R"x(,"'=HYPERLINK(""http://x"",""y"")",1-1.1,04b8:0202,line-pc-3,)x"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",'@SUM(A1),1-1.2,"), std::string::npos) << csv;
    // One line for the header and one for each of the two attempts.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
    EXPECT_NE(csv.find(",written\r\n"), std::string::npos);

    // A byte order mark before the first row where the system wants one for a spreadsheet (Windows, to a
    // file) or where it is asked for, and none where it is not.
    struct Case {
        bool markedByDefault;
        std::vector<std::u16string> more;
        bool marked;
    };
    // An option wins over the system's default in both directions. The output is compared with the
    // earlier report, so the mark is the only difference allowed.
    for (const Case& c : {Case{true, {}, true}, Case{true, {u"--no-bom"}, false},
                          Case{false, {u"--bom"}, true}, Case{false, {u"--no-bom"}, false}}) {
        SCOPED_TRACE(c.more.empty() ? "default" : toUtf8(c.more.front()));
        system = FakeSystem();
        system.csvMarked = c.markedByDefault;
        std::vector<std::u16string> arguments{u"batch", u"--journal", journal.u16string(), u"--report",
                                              u"--csv"};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        ASSERT_EQ(run(arguments), 0) << toUtf8(system.err);
        EXPECT_EQ(toUtf8(system.out), (c.marked ? "\xEF\xBB\xBF" : "") + csv);
    }
}

// A unit outside the fixture's slots is said once, in the operator's language and to a script, with its
// slot; the batch goes on asking for a unit.
TEST_F(BatchCommandTest, AUnitOutsideTheSlotsIsSaidOnceInEitherLanguage) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\n");
    const PresentDevice office = unitIn(u"/dev/usb/lp0", "2-1", "OFFICE");
    struct Case {
        UiLanguage language;
        bool json;
        // Empty for the JSON case, which is checked field by field further down.
        std::string said;
    };
    const std::vector<Case> cases{
        {UiLanguage::English, false,
         "[0/1] Left alone: slot 2-1 (serial OFFICE) is not one of --slots (1-1.1,1-1.2), so it is not "
         "written.\n"},
        {UiLanguage::Chinese, false,
         "[0/1] 不处理：插槽 2-1（序列号 OFFICE） 不在 --slots（1-1.1,1-1.2）之列，不写入。\n"},
        {UiLanguage::English, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        journal = directory.path() / (std::string("left-alone-") + (c.json ? "json" : "text") +
                                      (c.language == UiLanguage::Chinese ? "-zh" : "") + ".journal");
        system = FakeSystem();
        system.language = c.language;
        system.devices.present = {office};
        // The unit stays in place over several waits, so a notice given on each look at the
        // devices would show up more than once.
        system.devices.waitsBeforeStop = 3;
        std::vector<std::u16string> more{u"--slots", u"1-1.1,1-1.2"};
        if (c.json) {
            more.push_back(u"--json");
        }
        EXPECT_EQ(run(batch(more)), 6) << toUtf8(system.err);
        EXPECT_TRUE(system.devices.frames.empty());
        EXPECT_EQ(system.devices.opens, 0) << "a printer outside the fixture was opened";
        const std::string text = toUtf8(c.json ? system.err : system.out);
        const std::string out = toUtf8(system.out);
        if (!c.json) {
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
            EXPECT_EQ(out.find("Left alone", out.find("Left alone") + 1), std::string::npos) << out;
            continue;
        }
        std::vector<nlohmann::json> leftAlone;
        std::size_t start = 0;
        // Takes the output line by line. Each line must be a JSON value of its own, since parse
        // throws on anything else and that fails the test.
        for (std::size_t end = out.find('\n'); end != std::string::npos;
             start = end + 1, end = out.find('\n', start)) {
            const nlohmann::json event = nlohmann::json::parse(out.substr(start, end - start));
            if (event.value("action", "") == "batch-left-alone") {
                leftAlone.push_back(event);
            }
        }
        ASSERT_EQ(leftAlone.size(), 1U) << out;
        EXPECT_EQ(leftAlone[0].value("slot", ""), "2-1");
        EXPECT_EQ(leftAlone[0].value("serial", ""), "OFFICE");
        EXPECT_EQ(leftAlone[0].value("device", ""), "/dev/usb/lp0");
        // The message in the event has neither the [0/1] count nor the line break of the text
        // output.
        EXPECT_EQ(leftAlone[0].value("message", ""), "Left alone: slot 2-1 (serial OFFICE) is not one of "
                                                     "--slots (1-1.1,1-1.2), so it is not written.");
        // With --json the error output carries the notice as well, for the person at the station,
        // while standard output is left to the script.
        EXPECT_NE(text.find("Left alone: slot 2-1"), std::string::npos) << text;
    }
}

// On Linux a slot is the kernel's port path: one the kernel never writes is refused at once, rather than
// leaving every unit alone. On Windows a location is the driver's text, taken as it is given.
TEST_F(BatchCommandTest, ASlotTheSystemNeverNamesIsRefused) {
    writeList("a1B2c3,dev-01,Sx-s3cret-1\r\n");
    // The first list pairs a good port path with one that has a leading zero, so a single bad
    // entry is enough to refuse the whole option. The second is a location in the Windows style.
    for (const std::u16string slots : {u"1-1.1,1-01.2", u"Port_#0001.Hub_#0004"}) {
        SCOPED_TRACE(toUtf8(slots));
        system = FakeSystem();
        system.devices.waitsBeforeStop = 0;
        const int code = run(batch({u"--slots", slots}));
        if (systemSlotNaming == SlotNaming::KernelPortPath) {
            EXPECT_EQ(code, 2);
            EXPECT_NE(toUtf8(system.err).find("is not a USB port path as Linux names it, such as 1-1.2"),
                      std::string::npos)
                << toUtf8(system.err);
        } else {
            // Where locations are free text, both lists are accepted. The batch then starts and
            // ends with 6 when it is stopped at its first wait.
            EXPECT_EQ(code, 6) << toUtf8(system.err);
        }
    }
}

} // namespace
