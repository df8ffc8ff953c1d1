// pelimor-cli on the pool of several stations, in process, on stand-ins for the printers and the console
// and a PostgreSQL server of the test's own (the Windows build under Wine over TCP): stations sharing a
// batch, everything the pool refuses said as such, the report in its three forms, and a person's setup and
// release; the pool reached over TLS verified in full. No secret reaches the pool or anything printed.

#include "cli/commands.h"
#include "config/text.h"
#include "device/frames.h"
#include "line/identity_list.h"
#include "pool/pool_store.h"
#include "tests/portable/companion_fake_system.h"
#include "tests/portable/scratch_directory.h"
#include "tests/postgres/pool_sql.h"
#include "tests/postgres/scoped_environment.h"
#include "tests/postgres/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view secretMark = "Sx-s3cret-";

PresentDevice unit(const std::string& serial, const std::string& slot = "1-1.1") {
    PresentDevice device{u"/dev/usb/lp0", std::nullopt, {}, {}};
    device.unit.vendorId = "04b8";
    device.unit.productId = "0202";
    device.unit.serial = serial;
    device.unit.serialSource = serial.empty() ? UnitFacts::SerialSource::None : UnitFacts::SerialSource::Usb;
    device.unit.slot = slot;
    return device;
}

std::u16string utf16(const std::string& text) {
    return fromUtf8(text).value_or(u"?");
}

class PoolCommandTest : public testing::Test {
protected:
    void TearDown() override {
        // Every value the pool holds, as text: no secret among them.
        const std::string held = sqlValue(
            server.conninfo(), "SELECT coalesce(string_agg(t, E'\\n'), '') FROM ("
                               "SELECT row_to_json(b)::text AS t FROM pelimor_pool.batch b UNION ALL "
                               "SELECT row_to_json(i)::text FROM pelimor_pool.identity i UNION ALL "
                               "SELECT row_to_json(c)::text FROM pelimor_pool.claim c UNION ALL "
                               "SELECT row_to_json(s)::text FROM pelimor_pool.station s UNION ALL "
                               "SELECT row_to_json(r)::text FROM pelimor_pool.release r) AS every "
                               "WHERE to_regnamespace('pelimor_pool') IS NOT NULL");
        EXPECT_EQ(held.find(secretMark), std::string::npos) << held;
    }

    void writeList(const fs::path& path, int first, int count) const {
        std::ofstream file(path, std::ios::binary);
        file << "ProductKey,DeviceName,DeviceSecret\r\n";
        for (int i = first; i < first + count; ++i) {
            file << "a1B2c3,dev-0" << i << ",Sx-s3cret-" << i << "\r\n";
        }
    }

    std::u16string pool() const { return utf16(server.conninfo()); }

    // The batch of the list, as a station's batch --subTopic get describes it to the pool.
    static BatchDescription describe(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const IdentityList read =
            readIdentityList(PageKind::PrinterAlibabaCloud, csv, {{u"subTopic", u"get"}});
        EXPECT_TRUE(read.problems.empty());
        return {{"printer-alibaba", read.devices.size(), read.listFingerprint, read.settingsFingerprint,
                 read.lastRow()},
                read.identities()};
    }

    std::vector<std::u16string> batch(const std::u16string& station, std::vector<std::u16string> more = {},
                                      const fs::path& identities = {}) const {
        std::vector<std::u16string> arguments{
            u"batch",        u"printer-alibaba",
            u"--identities", (identities.empty() ? list : identities).u16string(),
            u"--pool",       pool(),
            u"--station",    station,
            u"--subTopic",   u"get"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    int run(FakeSystem& system, const std::vector<std::u16string>& arguments) {
        const int code = runCli(arguments, system);
        const std::string said = toUtf8(system.out) + toUtf8(system.err);
        EXPECT_EQ(said.find(secretMark), std::string::npos) << said;
        return code;
    }

    // Units attached one after another at the station, each with a serial of its own, each taken out once
    // written; Ctrl+C after `units` of them.
    static void attachUnits(FakeSystem& system, const std::string& prefix, int units) {
        system.devices.present.clear();
        system.devices.onWait = [prefix, units, attached = 0](MemoryStation& devices) mutable {
            if (!devices.present.empty()) {
                devices.present.clear();
            } else if (attached < units) {
                devices.present = {unit(prefix + std::to_string(++attached))};
            } else {
                devices.stop = true;
            }
        };
    }

    PostgresTestServer server;
    ScratchDirectory directory{"pool-command"};
    fs::path list = directory.path() / "identities.csv";
};

// Two stations share one batch: each unit gets an identity of its own, each identity goes to one unit, and
// the batch is complete at the station that writes the last one.
TEST_F(PoolCommandTest, TwoStationsWriteOneBatchBetweenThem) {
    writeList(list, 1, 4);
    FakeSystem first;
    attachUnits(first, "A-", 2);
    EXPECT_EQ(run(first, batch(u"line-1", {u"--json"})), 6) << toUtf8(first.err);
    EXPECT_NE(
        toUtf8(first.err).find("The identity list is registered in the pool as batch 1 (4 identities)."),
        std::string::npos)
        << toUtf8(first.err);
    EXPECT_NE(toUtf8(first.err).find("Pool: " + sqlValue(server.conninfo(), "SELECT 'postgres'") + " on "),
              std::string::npos)
        << toUtf8(first.err);
    std::vector<Json> writes;
    for (std::size_t at = 0, end = 0; (end = toUtf8(first.out).find('\n', at)) != std::string::npos;
         at = end + 1) {
        const Json event = Json::parse(toUtf8(first.out).substr(at, end - at));
        if (event.value("action", "") == "batch-write") {
            writes.push_back(event);
        }
    }
    ASSERT_EQ(writes.size(), 2U) << toUtf8(first.out);
    EXPECT_EQ(writes[0].value("identity", ""), "dev-01");
    EXPECT_EQ(writes[0].value("serial", ""), "A-1");
    EXPECT_EQ(writes[0].value("slot", ""), "1-1.1");
    EXPECT_GT(writes[0].value("claim", 0), 0);

    FakeSystem second;
    attachUnits(second, "B-", 5);
    EXPECT_EQ(run(second, batch(u"line-2")), 0) << toUtf8(second.err);
    EXPECT_NE(
        toUtf8(second.out).find("Batch printer-alibaba: 4 identities, 2 written before, 2 to go. Pool: "),
        std::string::npos)
        << toUtf8(second.out);
    EXPECT_NE(toUtf8(second.out).find("Batch complete: all 4 identities written."), std::string::npos);
    EXPECT_EQ(second.devices.frames.size(), 4U);
    EXPECT_EQ(second.devices.frames[1], makePrinterSnFrame("dev-03"));
    EXPECT_EQ(sqlValue(server.conninfo(),
                       "SELECT string_agg(i.identity || '=' || c.serial, ' ' ORDER BY i.row_number) "
                       "FROM pelimor_pool.identity i JOIN pelimor_pool.claim c ON c.number = i.claim"),
              "dev-01=A-1 dev-02=A-2 dev-03=B-1 dev-04=B-2");

    // A unit written at the first station comes to the second: it gets nothing, and the operator hears why.
    writeList(directory.path() / "more.csv", 5, 2);
    FakeSystem third;
    third.devices.present = {unit("A-1")};
    third.devices.waitsBeforeStop = 2;
    EXPECT_EQ(run(third, batch(u"line-3", {}, directory.path() / "more.csv")), 6);
    EXPECT_TRUE(third.devices.frames.empty());
    EXPECT_NE(toUtf8(third.out).find("slot 1-1.1 (serial A-1) already carries dev-01 (row 2), "
                                     "written 20"),
              std::string::npos)
        << toUtf8(third.out);
}

// A station of a pool counts what the whole batch wrote, and says so again while it waits for a device when
// the other stations get on; it names no row, which another station may take first.
TEST_F(PoolCommandTest, AStationCountsTheWholeBatchAndPromisesNoRow) {
    writeList(list, 1, 4);
    MemoryStation otherHost;
    std::unique_ptr<ClaimStore> other;
    FakeSystem station;
    station.devices.present.clear();
    station.devices.waitsBeforeStop = 45;
    station.devices.onWait = [&](MemoryStation& devices) {
        if (devices.waits == 1) {
            // The other station writes row 2 and is writing row 3.
            PoolStoreOpening opening =
                openPoolStore(otherHost, {server.conninfo(), "line-1"}, describe(list));
            ASSERT_TRUE(opening.store) << opening.reason;
            other = std::move(opening.store);
            const Claim written = *other->claim({"/dev/usb/lp1", "1-1.1", "04b8", "0202", "A-1"}).claim;
            ASSERT_FALSE(other->settle(written, ClaimOutcome::Written, {}));
            ASSERT_TRUE(other->claim({"/dev/usb/lp2", "1-1.2", "04b8", "0202", "A-2"}).claim);
        } else if (devices.waits == 20) {
            devices.present = {unit("B-1")};
        } else if (!devices.frames.empty()) {
            devices.present.clear();
        }
    };
    EXPECT_EQ(run(station, batch(u"line-2")), 6) << toUtf8(station.err);
    const std::string out = toUtf8(station.out);
    for (const char* said : {"[0/4] Attach the next device.\n", "[1/4] Attach the next device.\n",
                             "[2/4] \u2714  dev-03 (row 4) written to ", "[2/4] Attach the next device.\n"}) {
        EXPECT_NE(out.find(said), std::string::npos) << said << " in\n" << out;
    }
    EXPECT_EQ(out.find("Attach the next device: row"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << "said again only when the batch got on:\n"
                                                           << out;
}

// What the pool refuses is said as such, and nothing is written.
TEST_F(PoolCommandTest, EverythingThePoolRefusesIsSaidAndNothingIsWritten) {
    writeList(list, 1, 3);
    FakeSystem registering;
    registering.devices.present.clear();
    registering.devices.waitsBeforeStop = 1;
    ASSERT_EQ(run(registering, batch(u"line-1")), 6) << toUtf8(registering.err);

    // A process of the station's name runs on the batch.
    MemoryStation running;
    running.host = "line-pc-7";
    running.pid = 7007;
    const PoolStoreOpening held = openPoolStore(running, {server.conninfo(), "line-1"}, describe(list));
    ASSERT_TRUE(held.store) << held.reason;

    writeList(directory.path() / "edited.csv", 2, 3);
    // The same export again with its rows in another order (sorted by a spreadsheet, say): another list.
    std::ofstream(directory.path() / "export-again.csv", std::ios::binary)
        << "ProductKey,DeviceName,DeviceSecret\r\na1B2c3,dev-03,Sx-s3cret-3\r\na1B2c3,dev-02,Sx-s3cret-2\r\n"
           "a1B2c3,dev-01,Sx-s3cret-1\r\n";
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        int exitCode;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases{
        {"a second process of one station's name",
         batch(u"line-1"),
         8,
         {"the station line-1 runs on batch 1 already (on line-pc-7, process 7007, since 20",
          "one process per station name"}},
        {"a password in a URI",
         {u"batch", u"printer-alibaba", u"--identities", list.u16string(), u"--pool",
          u"postgresql://station:hunter2@db.line/pelimor"},
         2,
         {"--pool carries a password, which is not taken from the command line", "pgpass"}},
        {"a password in a connection string",
         {u"batch", u"--pool", u"host=db.line password=hunter2", u"--report"},
         2,
         {"--pool carries a password"}},
        {"a password in a dbname that is a connection string of its own",
         {u"batch", u"--pool", u"host=/nonexist dbname='password=hunter2'", u"--report"},
         2,
         {"--pool carries a password"}},
        {"a password in a URI's dbname that is a connection string",
         {u"batch", u"--pool", u"postgresql:///x?dbname=host%3D%2Fx%20password%3Dhunter2", u"--report"},
         2,
         {"--pool carries a password"}},
        {"a password two connection strings deep",
         {u"batch", u"--pool", u"dbname='host=/x dbname=\\'password=hunter2\\''", u"--report"},
         2,
         {"--pool carries a password"}},
        {"a connection string that cannot be read",
         {u"batch", u"--pool", u"host=db.line port", u"--report"},
         2,
         {"--pool takes a libpq connection string"}},
        {"a journal and a pool",
         {u"batch", u"printer-alibaba", u"--identities", list.u16string(), u"--pool", pool(), u"--journal",
          u"j"},
         2,
         {"--journal and --pool name two records for one batch"}},
        {"a station without a pool",
         {u"batch", u"printer-alibaba", u"--identities", list.u16string(), u"--journal", u"j", u"--station",
          u"x"},
         2,
         {"--station goes with --pool."}},
        {"the batch's list changed since",
         batch(u"line-2", {}, directory.path() / "edited.csv"),
         8,
         {"shares identities with batches of the pool, so it is not registered",
          "row 2: a1B2c3/dev-02 is row 3 of "
          "batch 1.",
          "row 3: a1B2c3/dev-03 is row 4 of batch 1."}},
        {"the export registered again in another form",
         batch(u"line-2", {}, directory.path() / "export-again.csv"),
         8,
         {"an export registered before in another form", "row 2: a1B2c3/dev-03 is row 4 of batch 1."}},
        {"other values for the whole batch",
         {u"batch", u"printer-alibaba", u"--identities", list.u16string(), u"--pool", pool(), u"--subTopic",
          u"other"},
         8,
         {"registered in the pool as batch 1, with other values for the whole batch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.devices.present = {unit("C-1")};
        EXPECT_EQ(run(system, c.arguments), c.exitCode);
        const std::string err = toUtf8(system.err);
        for (const std::string& words : c.said) {
            EXPECT_NE(err.find(words), std::string::npos) << err;
        }
        EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
        EXPECT_TRUE(system.devices.frames.empty());
    }
    EXPECT_EQ(sqlValue(server.conninfo(), "SELECT count(*) FROM pelimor_pool.batch"), "1");
}

// Why the pool cannot be used is said in the operator's language, the pool named by its host, port, database
// and user (never by the string given): a server that cannot be reached, and a sign-in that fails, named as
// one, with the password file that was read or is missing. No password is ever shown.
TEST_F(PoolCommandTest, ASignInThatFailsIsSaidAsOneNamingThePasswordFile) {
    FakeSystem setup;
    ASSERT_EQ(run(setup, {u"pool", u"setup", u"--pool", pool()}), 0) << toUtf8(setup.err);
    ASSERT_EQ(sqlError(server.conninfo(), "CREATE ROLE station LOGIN PASSWORD 'station-pw-2'"), "");
    ASSERT_EQ(sqlError(server.conninfo(), "CREATE ROLE locked NOLOGIN PASSWORD 'locked-pw-3'"), "");
    const std::string port = std::to_string(server.port());
    const std::string station = "host=127.0.0.1 port=" + port + " dbname=postgres user=station";
    const fs::path missing = directory.path() / "missing.pgpass";
    const fs::path otherUser = directory.path() / "other-user.pgpass";
    const fs::path wrong = directory.path() / "wrong.pgpass";
    const fs::path right = directory.path() / "right.pgpass";
    std::ofstream(otherUser, std::ios::binary) << "*:*:*:someone:someone-pw\n";
    std::ofstream(wrong, std::ios::binary) << "127.0.0.1:" << port << ":*:station:wrong-pw\n";
    std::ofstream(right, std::ios::binary) << "*:*:*:locked:locked-pw-3\n";
    for (const fs::path& file : {otherUser, wrong, right}) {
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    struct Case {
        const char* name;
        std::string conninfo;
        const char* variable; // PGPASSFILE or PGPASSWORD
        std::string value;
        std::u16string language;
        std::vector<std::string> said;
    };
    const std::string en = "postgres on 127.0.0.1:" + port + " as station";
    const std::string zh = "127.0.0.1:" + port + " 上的数据库 postgres，用户 station";
    const std::vector<Case> cases{
        {"nothing listens",
         "host=127.0.0.1 port=1 dbname=line user=station application_name=seen-nowhere",
         "PGPASSFILE",
         wrong.string(),
         u"en",
         {"pelimor-cli: cannot reach the pool (line on 127.0.0.1:1 as station): connection to server at "
          "\"127.0.0.1\", port 1 failed: ",
          "accepting TCP/IP connections?\n"}},
        {"nothing listens, in Chinese",
         "host=127.0.0.1 port=1 dbname=line user=station",
         "PGPASSFILE",
         wrong.string(),
         u"zh",
         {"pelimor-cli: 无法连接池（127.0.0.1:1 上的数据库 line，用户 station）：connection to server at ",
          "accepting TCP/IP connections?\n"}},
        {"PGPASSFILE names a file that is not there",
         station,
         "PGPASSFILE",
         missing.string(),
         u"en",
         {"pelimor-cli: cannot sign in to the pool (" + en +
          "): it asks for a password, and the password file " + missing.string() + " does not exist. "}},
        {"PGPASSFILE names a file that is not there, in Chinese",
         station,
         "PGPASSFILE",
         missing.string(),
         u"zh",
         {"pelimor-cli: 无法登录池（" + zh + "）：池要求密码，而密码文件 " + missing.string() + " 不存在。"}},
        {"the password file has no password for the user",
         station,
         "PGPASSFILE",
         otherUser.string(),
         u"en",
         {"pelimor-cli: cannot sign in to the pool (" + en +
          "): it asks for a password, and the password file " + otherUser.string() + " has none for it. "}},
        {"the password file has no password for the user, in Chinese",
         station,
         "PGPASSFILE",
         otherUser.string(),
         u"zh",
         {"pelimor-cli: 无法登录池（" + zh + "）：池要求密码，而密码文件 " + otherUser.string() +
          " 中没有它的密码。"}},
        {"a wrong password in the password file",
         station,
         "PGPASSFILE",
         wrong.string(),
         u"en",
         {"pelimor-cli: cannot sign in to the pool (" + en +
              "): it refused the password from the password file " + wrong.string() + " (",
          "password authentication failed for user \"station\"", "). Correct the password there.\n"}},
        {"a wrong password in the password file, in Chinese",
         station,
         "PGPASSFILE",
         wrong.string(),
         u"zh",
         {"pelimor-cli: 无法登录池（" + zh + "）：池拒绝了密码文件 " + wrong.string() + " 中的密码（",
          "）。请在该文件中改正密码。\n"}},
        {"a wrong password in PGPASSWORD",
         station,
         "PGPASSWORD",
         "wrong-pw",
         u"en",
         {"pelimor-cli: cannot sign in to the pool (" + en +
              "): it refused the password from PGPASSWORD or the "
              "service file (",
          "). Correct the password there.\n"}},
        {"a role that may not sign in",
         "host=127.0.0.1 port=" + port + " dbname=postgres user=locked",
         "PGPASSFILE",
         right.string(),
         u"en",
         {"pelimor-cli: cannot sign in to the pool (postgres on 127.0.0.1:" + port +
              " as locked): connection to server at ",
          "role \"locked\" is not permitted to log in. Its administrator decides which users may sign in "
          "from "
          "where.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironmentVariable password(c.variable, c.value);
        FakeSystem system;
        EXPECT_EQ(run(system, {u"batch", u"--pool", utf16(c.conninfo), u"--report", u"--lang", c.language}),
                  8);
        const std::string err = toUtf8(system.err);
        for (const std::string& words : c.said) {
            EXPECT_NE(err.find(words), std::string::npos) << err;
        }
        for (const char* hidden : {"wrong-pw", "station-pw", "someone-pw", "locked-pw", "seen-nowhere", "?.",
                                   "28P01", "28000", "auth.c"}) {
            EXPECT_EQ(err.find(hidden), std::string::npos) << err;
        }
    }
}

// The report says per station what it wrote, what failed and what was interrupted, and which claims wait
// for their units; as text, one JSON object, or CSV a spreadsheet shows as it is.
TEST_F(PoolCommandTest, TheReportShowsTheBatchStationByStation) {
    writeList(list, 1, 4);
    FakeSystem first;
    attachUnits(first, "A-", 2);
    first.devices.failingWrite = 3;                                   // the second unit's first frame
    ASSERT_EQ(run(first, batch(u"=line-1")), 6) << toUtf8(first.err); // dev-01 written, dev-02 failed
    {
        MemoryStation gone;
        PoolStoreOpening opening = openPoolStore(gone, {server.conninfo(), "line-2"}, describe(list));
        ASSERT_TRUE(opening.store);
        LineUnit left{"/dev/usb/lp3", "1-1.3", "04b8", "0202", "B-9"};
        ASSERT_TRUE(opening.store->claim(left).claim); // and then the station went
    }

    FakeSystem text;
    ASSERT_EQ(run(text, {u"batch", u"--pool", pool(), u"--report"}), 0) << toUtf8(text.err);
    const std::string shown = toUtf8(text.out);
    EXPECT_NE(
        shown.find("Batch 1 of the page printer-alibaba: 4 identities; written 1, under way 0, set aside 1, "
                   "free 2. Registered 20"),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find("  station  running  written  failed  interrupted  under way  units/hour\n"
                         "  =line-1  no             1       1            0          0           -\n"
                         "  line-2   no             0       0            1          0           -\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(
                  "  Slots of =line-1:\n"
                  "    1-1.1: 04b8:0202 serial A-2, failed dev-02; written 1, at the first attempt 1 of 2 "
                  "units\n"
                  "  Slots of line-2:\n"
                  "    1-1.3: 04b8:0202 serial B-9, interrupted dev-02; written 0, at the first attempt 0 of "
                  "1 units\n"
                  "  set aside: claim 3, row 3 (dev-02), slot 1-1.3 (serial B-9), at the station line-2 "
                  "since 20"),
              std::string::npos)
        << shown;

    FakeSystem json;
    ASSERT_EQ(run(json, {u"batch", u"--pool", pool(), u"--report", u"--json"}), 0);
    const Json report = Json::parse(toUtf8(json.out));
    ASSERT_EQ(report["batches"].size(), 1U);
    const Json& batch = report["batches"][0];
    EXPECT_EQ(batch.value("written", -1), 1);
    EXPECT_EQ(batch.value("setAside", -1), 1);
    ASSERT_EQ(batch["stations"].size(), 2U);
    EXPECT_EQ(batch["stations"][0].value("failed", -1), 1);
    EXPECT_TRUE(batch["stations"][0]["unitsPerHour"].is_null());
    ASSERT_EQ(batch["setAsideClaims"].size(), 1U);
    EXPECT_EQ(batch["setAsideClaims"][0].value("serial", ""), "B-9");
    EXPECT_EQ(batch["setAsideClaims"][0].value("claim", 0), 3);

    FakeSystem csv;
    ASSERT_EQ(run(csv, {u"batch", u"--pool", pool(), u"--report", u"--csv"}), 0);
    const std::string table = toUtf8(csv.out);
    EXPECT_EQ(
        table.substr(0, table.find("\r\n")),
        "batch,page,station,host,running,written,failed,interrupted,under_way,units_per_hour,first,last");
    EXPECT_NE(table.find("\r\n1,printer-alibaba,'=line-1,line-pc-3,no,1,1,0,0,,20"), std::string::npos)
        << "a cell a spreadsheet would run as a formula shows as text:\n"
        << table;

    FakeSystem none;
    EXPECT_EQ(run(none, {u"batch", u"--pool", pool(), u"--report", u"--batch", u"9"}), 3);
    EXPECT_NE(toUtf8(none.err).find("has no batch 9."), std::string::npos) << toUtf8(none.err);
}

// The report command reads the pool as it reads journals: the same batch with every claim as an attempt, and
// a unit or an identity found at any station; a pool's role that may only read is enough.
TEST_F(PoolCommandTest, TheReportCommandShowsThePoolsAttemptsAndFindsAUnit) {
    writeList(list, 1, 3);
    FakeSystem first;
    attachUnits(first, "A-", 2);
    first.devices.failingWrite = 3;                                  // the second unit's first frame
    ASSERT_EQ(run(first, batch(u"line-1")), 6) << toUtf8(first.err); // dev-01 written, dev-02 failed
    FakeSystem second;
    attachUnits(second, "B-", 1);
    ASSERT_EQ(run(second, batch(u"line-2")), 6) << toUtf8(second.err); // dev-02 written

    FakeSystem json;
    ASSERT_EQ(run(json, {u"report", u"--pool", pool(), u"--json"}), 0) << toUtf8(json.err);
    const Json report = Json::parse(toUtf8(json.out));
    ASSERT_EQ(report["batches"].size(), 1U);
    const Json& batch = report["batches"][0];
    EXPECT_EQ(batch.value("written", -1), 2);
    EXPECT_EQ(batch.value("free", -1), 1);
    ASSERT_EQ(batch["attempts"].size(), 3U);
    EXPECT_EQ(batch["attempts"][1].value("outcome", ""), "failed");
    EXPECT_EQ(batch["attempts"][1].value("reason", ""), "write-failed");
    EXPECT_EQ(batch["attempts"][2].value("station", ""), "line-2");
    EXPECT_EQ(batch["attempts"][2].value("identity", ""), "dev-02");
    ASSERT_EQ(batch["stations"].size(), 2U);
    ASSERT_EQ(batch["stations"][0]["slots"].size(), 1U); // both units in the one socket
    EXPECT_EQ(batch["stations"][0]["slots"][0].value("units", -1), 2);
    EXPECT_DOUBLE_EQ(batch["stations"][0]["slots"][0].value("firstPassYield", -1.0), 0.5);

    FakeSystem found;
    ASSERT_EQ(run(found, {u"report", u"--pool", pool(), u"--identity", u"dev-02"}), 0) << toUtf8(found.err);
    const std::string shown = toUtf8(found.out);
    EXPECT_EQ(shown.rfind("The identity dev-02: 2 attempts.\n", 0), 0U) << shown;
    EXPECT_NE(shown.find(", station line-1: failed write-failed\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(", station line-2: written\n"), std::string::npos) << shown;

    FakeSystem none;
    EXPECT_EQ(run(none, {u"report", u"--pool", pool(), u"--batch", u"9"}), 3);
    EXPECT_NE(toUtf8(none.err).find("has no batch 9."), std::string::npos) << toUtf8(none.err);
}

TEST_F(PoolCommandTest, TheWatchRedrawsTheReportOnATerminalUntilCtrlC) {
    writeList(list, 1, 2);
    FakeSystem station;
    attachUnits(station, "A-", 1);
    ASSERT_EQ(run(station, batch(u"line-1")), 6);

    FakeSystem watch;
    watch.outputTerminal = true;
    watch.devices.waitsBeforeStop = 25; // two and a half seconds
    EXPECT_EQ(run(watch, {u"batch", u"--pool", pool(), u"--report", u"--watch"}), 0);
    EXPECT_EQ(watch.clears, 3);
    const std::string shown = toUtf8(watch.out);
    EXPECT_EQ(shown.find("Batch 1 of the page"), 0U) << shown;
    EXPECT_EQ(shown.find("Batch 1 of the page", 1), std::string::npos) << "drawn in place of the last one";

    FakeSystem lines;
    lines.devices.waitsBeforeStop = 15;
    EXPECT_EQ(run(lines, {u"batch", u"--pool", pool(), u"--report", u"--watch", u"--json"}), 0);
    EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), u'\n'), 2) << "one object a second";
}

// A person releases a claim set aside: its identity is free again (or recorded as written), and who did it,
// when and why is kept.
TEST_F(PoolCommandTest, APersonSetsUpThePoolAndReleasesAClaimSetAside) {
    FakeSystem setup;
    ASSERT_EQ(run(setup, {u"pool", u"setup", u"--pool", pool()}), 0) << toUtf8(setup.err);
    EXPECT_NE(toUtf8(setup.out).find("The pool's schema pelimor_pool (version 1) was made in postgres on "),
              std::string::npos)
        << toUtf8(setup.out);
    FakeSystem again;
    ASSERT_EQ(run(again, {u"pool", u"setup", u"--pool", pool(), u"--json"}), 0);
    EXPECT_FALSE(Json::parse(toUtf8(again.out)).value("created", true));

    writeList(list, 1, 2);
    {
        MemoryStation gone;
        PoolStoreOpening opening = openPoolStore(gone, {server.conninfo(), "line-2"}, describe(list));
        ASSERT_TRUE(opening.store);
        ASSERT_TRUE(opening.store->claim({"/dev/usb/lp0", "", "", "", ""}).claim);
    }
    struct Case {
        std::vector<std::u16string> arguments;
        int exitCode;
        std::string said;
    };
    const std::vector<Case> cases{
        {{u"pool", u"release", u"--pool", pool(), u"--claim", u"1"},
         2,
         "pool release needs the claim's number"},
        {{u"pool", u"release", u"--pool", pool(), u"--claim", u"x", u"--reason", u"r"},
         2,
         "--claim takes a claim's number, such as 42, not 'x'."},
        {{u"pool", u"setup", u"--pool", pool(), u"--claim", u"1"}, 2, "--claim goes with pool release."},
        {{u"pool", u"empty", u"--pool", pool()}, 2, "unknown pool action 'empty': setup or release."},
        {{u"pool", u"release", u"--pool", pool(), u"--claim", u"7", u"--reason", u"r"},
         3,
         "the pool has no claim 7."},
        {{u"pool", u"release", u"--pool", pool(), u"--claim", u"1", u"--reason",
          u"unit without serial checked: no identity on it"},
         0,
         "Claim 1 released: row 2 (dev-01) of batch 1 is free again."},
        {{u"pool", u"release", u"--pool", pool(), u"--claim", u"1", u"--reason", u"twice"},
         3,
         "claim 1 holds nothing to release"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.arguments.back()));
        FakeSystem system;
        system.environment[u"USER"] = u"liwei";
        EXPECT_EQ(run(system, c.arguments), c.exitCode);
        const std::string said = toUtf8(system.out) + toUtf8(system.err);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    EXPECT_EQ(sqlValue(server.conninfo(), "SELECT released_by || ': ' || reason FROM pelimor_pool.release"),
              "liwei: unit without serial checked: no identity on it");
}

} // namespace

// A pool that offers TLS is reached with the server verified in full, under the name its certificate carries;
// under another name the station is refused, and the operator reads libpq's reason.
TEST(PoolCommandTlsTest, ThePoolIsReachedOverVerifiedTlsAndRefusedUnderAnotherName) {
    const std::string name = "pool.pelimor.test";
    const PostgresTestServer server({}, name);
    const auto setUp = [&](const std::string& hostName, FakeSystem& system) {
        const std::vector<std::u16string> arguments{
            u"pool", u"setup", u"--pool", utf16(server.tlsConninfo(hostName, server.authorityCertificate()))};
        return runCli(arguments, system);
    };
    FakeSystem verified;
    ASSERT_EQ(setUp(name, verified), 0) << toUtf8(verified.err);
    EXPECT_NE(toUtf8(verified.out).find("was made in postgres on pool.pelimor.test:"), std::string::npos)
        << toUtf8(verified.out);

    FakeSystem refused;
    EXPECT_EQ(setUp("wrong.pelimor.test", refused), 8);
    EXPECT_EQ(toUtf8(refused.out), "");
    const std::string port = std::to_string(server.port());
    EXPECT_NE(toUtf8(refused.err)
                  .find("postgres on wrong.pelimor.test:" + port +
                        " as postgres): connection to server at \"127.0.0.1\", port " + port +
                        " failed: server certificate for \"pool.pelimor.test\" does not match "
                        "host name \"wrong.pelimor.test\""),
              std::string::npos)
        << toUtf8(refused.err);
}
