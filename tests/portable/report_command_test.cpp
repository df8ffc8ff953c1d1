// pelimor-cli report over the journals of two stations, each written by a real batch on stand-ins for the
// printers (the journals on the real file system): the command line, the line as text, JSON and CSV, and a
// unit or an identity found in either language.

#include "cli/commands.h"
#include "config/text.h"
#include "tests/portable/companion_fake_system.h"
#include "tests/portable/scratch_directory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh fixture, so both station batches are run again before every test and no
// test sees what another left behind. report() then reads the two journals and leaves its output
// in system for the test to inspect.
class ReportCommandTest : public testing::Test {
protected:
    // A station's batch of its own list (two rows, prefix-01 and prefix-02), written to the two units given
    // at once and left in its journal.
    fs::path stationBatch(const std::string& host, const std::string& prefix,
                          std::vector<PresentDevice> units) {
        const fs::path list = directory.path() / (host + ".csv");
        const fs::path journal = directory.path() / (host + ".journal");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the batch reads it. Binary mode keeps each \r\n as written, where text
        // mode on Windows would turn it into \r\r\n.
        std::ofstream(list, std::ios::binary) << "ProductKey,DeviceName,DeviceSecret\r\n"
                                              << "a1B2c3," << prefix << "-01,Sx-s3cret-1\r\n"
                                              << "a1B2c3," << prefix << "-02,Sx-s3cret-2\r\n";
        FakeSystem station;
        station.devices.host = host;
        station.devices.present = std::move(units);
        station.devices.waitsBeforeStop = 0;
        const std::vector<std::u16string> batch{
            u"batch",     u"printer-alibaba",  u"--identities", list.u16string(),
            u"--journal", journal.u16string(), u"--subTopic",   u"get"};
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and
        // cannot be used in a function that returns one. If the batch fails, its error output is
        // shown and the path is still returned.
        EXPECT_EQ(runCli(batch, station), 0) << toUtf8(station.err);
        return journal;
    }

    void SetUp() override {
        // Both stations use the same device paths, lp0 and lp1, so only the slot, the serial and
        // the station tell the units apart. A report that grouped by device path would mix them
        // up.
        stationA = stationBatch(
            "pc-a", "a",
            {unitIn(u"/dev/usb/lp0", "1-1.1", "SN-A1"), unitIn(u"/dev/usb/lp1", "1-1.2", "SN-A2")});
        stationB = stationBatch(
            "pc-b", "b", {unitIn(u"/dev/usb/lp0", "3-1", "SN-B1"), unitIn(u"/dev/usb/lp1", "3-2", "SN-B2")});
    }

    int report(std::vector<std::u16string> more) {
        // The order of the journals matters to the tests: the first is expected as batch 1, from
        // pc-a, and the second as batch 2, from pc-b.
        std::vector<std::u16string> arguments{u"report", u"--journal", stationA.u16string(), u"--journal",
                                              stationB.u16string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        // A new system for each call, so out and err hold the output of this report alone.
        system = FakeSystem();
        const int code = runCli(arguments, system);
        // Runs for every report, whatever its format: both DeviceSecrets in the lists start with
        // Sx-s3cret, so one search shows that neither reached the output.
        EXPECT_EQ(toUtf8(system.out + system.err).find("Sx-s3cret"), std::string::npos);
        return code;
    }

    ScratchDirectory directory{"report"};
    fs::path stationA;
    fs::path stationB;
    FakeSystem system;
};

TEST_F(ReportCommandTest, TheCommandLineNamesTheRecordsAndOneWayToShowThem) {
    const std::u16string journal = stationA.u16string();
    // Every one of these must end with exit code 2. They cover no source of records or two kinds
    // at once, --batch together with --journal or with 0, two searches or two formats together, an
    // option whose value is empty or absent, and a password inside the --pool text.
    const std::vector<std::vector<std::u16string>> refused{
        {u"report"},
        {u"report", u"--journal", journal, u"--pool", u"host=/tmp dbname=x"},
        {u"report", u"--journal", journal, u"--batch", u"2"},
        {u"report", u"--pool", u"host=/tmp dbname=x", u"--batch", u"0"},
        {u"report", u"--journal", journal, u"--unit", u"SN-A1", u"--identity", u"a-01"},
        {u"report", u"--journal", journal, u"--unit="},
        {u"report", u"--journal", journal, u"--csv", u"--json"},
        {u"report", u"--journal", journal, u"--bom"},
        {u"report", u"--journal", journal, u"--unit"},
        {u"report", u"--journal", journal, u"--slots", u"1-1.1"},
        {u"report", u"--pool", u"host=/tmp password=pw7"},
    };
    for (const std::vector<std::u16string>& arguments : refused) {
        SCOPED_TRACE(toUtf8(arguments.back()));
        system = FakeSystem();
        EXPECT_EQ(runCli(arguments, system), 2) << toUtf8(system.out + system.err);
        EXPECT_FALSE((system.out + system.err).empty()); // with --json, the refusal's JSON
        // Only the last command line contains pw7, and its refusal must not repeat the password;
        // for the other rows the check passes trivially.
        EXPECT_EQ(toUtf8(system.out + system.err).find("pw7"), std::string::npos);
    }
    system = FakeSystem();
    const std::u16string missing = (directory.path() / "missing.journal").u16string();
    const std::vector<std::u16string> withMissing{u"report", u"--journal", journal, u"--journal", missing};
    // A journal that does not exist is a different failure from a wrong command line, with code 7
    // and the path in the message. The readable journal comes first, yet nothing may reach out:
    // the report is whole or absent.
    EXPECT_EQ(runCli(withMissing, system), 7);
    EXPECT_NE(system.err.find(missing), std::u16string::npos) << toUtf8(system.err);
    EXPECT_TRUE(system.out.empty());
}

// Each station's journal is a batch of its own list; the text shows each with its station and slots.
TEST_F(ReportCommandTest, TheJournalsOfTwoStationsAreShownAsOneLine) {
    ASSERT_EQ(report({u"--lang", u"en"}), 0) << toUtf8(system.err);
    const std::string shown = toUtf8(system.out);
    // The first text stops after "Registered 20", so the test does not depend on the date that
    // follows. Neighbouring literals without a comma between them are one string, which is how a
    // slot's whole line, with its line breaks, is compared.
    for (const std::string expected :
         {"Batch 1 of the page printer-alibaba: 2 identities; written 2, under way 0, set aside 0, free 0. "
          "Registered 20",
          "  pc-a     no             2       0            0          0",
          "  Slots of pc-a:\n    1-1.1: 04b8:0202 serial SN-A1, written a-01; written 1, at the first "
          "attempt 1 of "
          "1 units\n    1-1.2: 04b8:0202 serial SN-A2, written a-02; written 1, at the first attempt 1 of 1 "
          "units\n",
          "Batch 2 of the page printer-alibaba: 2 identities; written 2,",
          "  Slots of pc-b:\n    3-1: 04b8:0202 serial SN-B1, written b-01; written 1, at the first attempt "
          "1 of 1 "
          "units\n"}) {
        EXPECT_NE(shown.find(expected), std::string::npos) << "no\n" << expected << "\nin\n" << shown;
    }
    ASSERT_EQ(report({u"--lang", u"zh"}), 0);
    EXPECT_NE(toUtf8(system.out).find("pc-b 的插槽："), std::string::npos) << toUtf8(system.out);
}

TEST_F(ReportCommandTest, JsonAndCsvHoldEveryAttemptWithItsUnitAndStation) {
    ASSERT_EQ(report({u"--json"}), 0) << toUtf8(system.err);
    const nlohmann::json line = nlohmann::json::parse(toUtf8(system.out));
    EXPECT_EQ(line.value("action", ""), "report");
    // The sizes are asserted before the elements are read, because indexing a const JSON array
    // past its end is undefined.
    ASSERT_EQ(line["batches"].size(), 2U);
    const nlohmann::json& first = line["batches"][0];
    EXPECT_EQ(first.value("written", -1), 2);
    ASSERT_EQ(first["stations"].size(), 1U);
    EXPECT_EQ(first["stations"][0].value("station", ""), "pc-a");
    // The defaults given to value() are chosen so that a missing key fails the check: true where
    // false is expected, -1 where a count is.
    EXPECT_FALSE(first["stations"][0].value("running", true));
    ASSERT_EQ(first["stations"][0]["slots"].size(), 2U);
    EXPECT_EQ(first["stations"][0]["slots"][1]["unit"].value("serial", ""), "SN-A2");
    // One unit was written in this slot, at its first attempt, so the yield is 1 / 1 = 1.0.
    EXPECT_DOUBLE_EQ(first["stations"][0]["slots"][1].value("firstPassYield", -1.0), 1.0);
    ASSERT_EQ(first["attempts"].size(), 2U);
    const nlohmann::json& attempt = first["attempts"][0];
    EXPECT_EQ(attempt.value("identity", ""), "a-01");
    EXPECT_EQ(attempt.value("slot", ""), "1-1.1");
    EXPECT_EQ(attempt.value("serial", ""), "SN-A1");
    EXPECT_EQ(attempt.value("station", ""), "pc-a");
    EXPECT_EQ(attempt.value("outcome", ""), "written");
    EXPECT_FALSE(attempt.value("version", "").empty());

    ASSERT_EQ(report({u"--csv"}), 0);
    const std::string csv = toUtf8(system.out);
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
    // output begins with exactly this header, with no byte order mark before it.
    EXPECT_EQ(
        csv.rfind("batch,claim,row,productKey,identity,serial,slot,vendorProduct,device,station,version,"
                  "started,ended,outcome,reason\r\n",
                  0),
        0U)
        << csv;
    // One header line and four attempts, two from each station, each ended by a line feed.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
    // The leading line break ties the match to the start of a record: batch 2, claim 1, row 2. The
    // first identity of a list has row 2 because the heading line counts as row 1. The text stops
    // after the station, before the version and the times, which vary.
    EXPECT_NE(csv.find("\r\n2,1,2,a1B2c3,b-01,SN-B1,3-1,04b8:0202,/dev/usb/lp0,pc-b,"), std::string::npos)
        << csv;
}

// A serial or an identity finds every attempt in every batch; one that nobody attempted is said so.
TEST_F(ReportCommandTest, AUnitOrAnIdentityIsFoundAcrossTheStations) {
    // The journals are searched together, so a serial from the second one is found and reported
    // under batch 2, even though pc-a's journal comes first.
    ASSERT_EQ(report({u"--unit", u"SN-B1"}), 0) << toUtf8(system.err);
    std::string shown = toUtf8(system.out);
    EXPECT_EQ(shown.rfind("The unit with the serial SN-B1: 1 attempt.\n", 0), 0U) << shown;
    EXPECT_NE(shown.find("batch 2, row 2 (b-01), slot 3-1 (serial SN-B1), station pc-b: written\n"),
              std::string::npos)
        << shown;

    ASSERT_EQ(report({u"--identity", u"a-02", u"--json"}), 0);
    const nlohmann::json found = nlohmann::json::parse(toUtf8(system.out));
    EXPECT_EQ(found.value("outcome", ""), "found");
    ASSERT_EQ(found["attempts"].size(), 1U);
    EXPECT_EQ(found["attempts"][0].value("serial", ""), "SN-A2");
    EXPECT_EQ(found["attempts"][0].value("batch", 0), 1);

    // A search that finds nothing is still a successful report with exit code 0. A script has to
    // read the text, or the JSON's outcome "not-found", to tell it from a match.
    ASSERT_EQ(report({u"--unit", u"SN-NONE", u"--lang", u"zh"}), 0);
    EXPECT_EQ(toUtf8(system.out), "这些记录中没有序列号为 SN-NONE 的设备的尝试。\n");
    ASSERT_EQ(report({u"--identity", u"x-01", u"--json"}), 0);
    EXPECT_EQ(nlohmann::json::parse(toUtf8(system.out)).value("outcome", ""), "not-found");
}

} // namespace
