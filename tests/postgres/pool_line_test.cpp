// A line of stations as a factory runs it: several pelimor-cli processes, one per station, each with its own
// printer nodes (FIFOs) and four units attached at a time, each unit with a serial of its own, over one batch
// in a pool of the test's own PostgreSQL server; an operator at each station takes a written unit out and
// puts the next one in. Then the same with stations killed (-9) at random moments and started again, a unit
// taken from a station killed during its write to another station, the server restarted at once in the
// middle, and a station's connection cut. Whatever happens: every identity is on exactly one unit, no unit
// holds two, none is lost, and neither the pool (pg_dump) nor anything printed holds a secret.
//
// The stations are pelimor-cli itself; each unit's serial and slot are in its sysfs entries, laid out as the
// kernel lays them out (tests/linux/fifo_printers.h), and the stations write the units present at once.

#include "pool/pool_store.h"
#include "tests/linux/companion_process.h"
#include "tests/linux/fifo_printers.h"
#include "tests/linux/numbered_identities.h"
#include "tests/portable/scratch_directory.h"
#include "tests/postgres/pool_sql.h"
#include "tests/postgres/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::size_t unitsAtATime = 4;

bool contains(const ByteBuffer& bytes, const ByteBuffer& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The row's index in the list from its identity (dev-0042: 42).
int indexOf(const std::string& identity) {
    return identity.size() == 8 && identity.starts_with("dev-") ? std::stoi(identity.substr(4)) : -1;
}

// PostgreSQL's pg_dump, from the same release as the server (PELIMOR_PG_BINDIR, as scripts/pg-test-server).
std::string pgDump() {
    if (const char* bindir = std::getenv("PELIMOR_PG_BINDIR")) {
        return std::string(bindir) + "/pg_dump";
    }
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const fs::directory_entry& release : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
        if (fs::exists(release.path() / "bin" / "pg_dump")) {
            found.push_back(release.path() / "bin" / "pg_dump");
        }
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoi(a.parent_path().parent_path().filename().string()) <
               std::stoi(b.parent_path().parent_path().filename().string());
    });
    return found.empty() ? std::string("pg_dump") : found.back().string();
}

// A unit on a station's fixture.
struct AttachedUnit {
    std::string serial;
    std::string slot;
    std::unique_ptr<FifoCapture> capture; // or, for a unit whose writes stall:
    std::unique_ptr<StalledFifo> stalled;
};

struct LineStation {
    std::string name;
    PrinterNodeDirectory nodes;
    std::unique_ptr<RunningProgram> process;
    std::map<int, AttachedUnit> attached; // by the node's number (lpN): each unit comes at a node of its own
    int nextNode = 0;
    bool complete = false;
    bool wantsUnits = true; // the operator keeps four units attached
};

// What may go wrong while the line runs.
struct Faults {
    int kills = 0; // stations killed at random moments, then started again
    bool stalledUnitKilled =
        false; // a station killed during the write of a unit, which goes to another station
    bool serverRestarted = false; // an immediate restart of the server halfway
    bool connectionCut = false;   // a station's connection cut a third of the way
};

class PoolLineTest : public testing::Test {
protected:
    void SetUp() override {
        const unsigned seed = std::random_device()();
        random.seed(seed);
        RecordProperty("seed", static_cast<int>(seed));
        std::printf("seed %u\n", seed);
    }

    void writeList(int count) {
        std::ofstream file(list, std::ios::binary);
        file << "ProductKey,DeviceName,DeviceSecret\r\n";
        for (int i = 0; i < count; ++i) {
            file << "a1B2c3," << deviceName(i) << "," << secret(i) << "\r\n";
        }
        rows = count;
    }

    LineStation& addStation(const std::string& name) {
        stations.push_back(std::make_unique<LineStation>());
        stations.back()->name = name;
        return *stations.back();
    }

    // Starts (again) the station's process. A station started again right after it was killed may find the
    // server not done with the killed one yet: then it is refused as running, and started once more. Started
    // when the others have written the rest, it ends at once.
    void start(LineStation& station) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            station.process = std::make_unique<RunningProgram>(
                PELIMOR_CLI,
                std::vector<std::string>{"batch", "printer-alibaba", "--identities", list.string(), "--pool",
                                         server.conninfo(), "--station", station.name, "--subTopic", "get",
                                         "--json", "--lang", "en"},
                std::vector<std::pair<std::string, std::string>>{
                    {"PELIMOR_DEV_USB_DIR", station.nodes.devUsb()},
                    {"PELIMOR_SYSFS_USBMISC", station.nodes.sysfs()},
                    {"LC_ALL", "C.UTF-8"}});
            const std::optional<int> early = station.process->wait(300ms);
            if (!early) {
                return;
            }
            const std::string err = station.process->err();
            keepOutput(station);
            if (*early == 0) {
                station.complete = true; // the others wrote the rest meanwhile
                station.process.reset();
                return;
            }
            if (*early != 8 || err.find("runs on batch") == std::string::npos) {
                ADD_FAILURE() << station.name << " ended with " << *early << ": " << err;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << station.name << " was refused as running again and again";
    }

    void keepOutput(LineStation& station) {
        outputs.push_back(station.process->out());
        outputs.push_back(station.process->err());
    }

    void attach(LineStation& station, const std::string& serial, bool stalls = false) {
        const int number = station.nextNode++;
        const std::string name = "lp" + std::to_string(number);
        FakeUnit unit;
        unit.vendorId = "04b8";
        unit.productId = "0202";
        unit.serial = serial;
        unit.slot = freeSlot(station);
        const std::string node = station.nodes.addUnit(name, static_cast<unsigned>(number), unit);
        AttachedUnit& attached = station.attached[number];
        attached.serial = serial;
        attached.slot = unit.slot;
        if (stalls) {
            attached.stalled = std::make_unique<StalledFifo>(node);
        } else {
            attached.capture = std::make_unique<FifoCapture>(node);
        }
    }

    // The fixture's first socket with no unit in it.
    static std::string freeSlot(const LineStation& station) {
        for (int socket = 1;; ++socket) {
            const std::string slot = "1-1." + std::to_string(socket);
            if (std::none_of(station.attached.begin(), station.attached.end(),
                             [&](const auto& attached) { return attached.second.slot == slot; })) {
                return slot;
            }
        }
    }

    std::string newSerial() { return "SN" + std::to_string(10000 + serials++); }

    // The unit is taken out: what it received stays with its serial.
    AttachedUnit detach(LineStation& station, int number, std::size_t expected = 0) {
        AttachedUnit unit = std::move(station.attached.at(number));
        station.attached.erase(number);
        ByteBuffer& received = ledger[unit.serial];
        if (unit.capture) {
            const ByteBuffer bytes = unit.capture->waitForBytes(expected, 3s);
            received.insert(received.end(), bytes.begin(), bytes.end());
        } else if (unit.stalled) {
            // What the unit got after the filler that made it stall.
            const ByteBuffer bytes = unit.stalled->drain();
            const std::size_t filler = std::min(unit.stalled->filled(), bytes.size());
            received.insert(received.end(), bytes.begin() + static_cast<long>(filler), bytes.end());
        }
        station.nodes.removeNode("lp" + std::to_string(number));
        return unit;
    }

    void fill(LineStation& station) {
        while (station.wantsUnits && station.attached.size() < unitsAtATime) {
            attach(station, newSerial());
        }
    }

    static int nodeOf(const LineStation& station, const std::string& device) {
        const std::string prefix = station.nodes.devUsb() + "/lp";
        return device.starts_with(prefix) ? std::stoi(device.substr(prefix.size())) : -1;
    }

    // What the operator does about one event of the station.
    void handle(LineStation& station, const Json& event) {
        const std::string action = event.value("action", "");
        const int node = nodeOf(station, event.value("device", ""));
        if (action == "batch-write") {
            const std::string outcome = event.value("outcome", "");
            const int index = indexOf(event.value("identity", ""));
            if (outcome == "written") {
                ++written;
                EXPECT_GE(index, 0) << event.dump();
                writtenAgain += event.value("again", false) ? 1 : 0;
            }
            if (station.attached.contains(node)) {
                detach(station, node, outcome == "written" && index >= 0 ? framesOf(index).size() : 0);
            }
            fill(station);
        } else if ((action == "batch-wait" && event.value("wait", "") == "detach") ||
                   action == "batch-refused") {
            if (station.attached.contains(node)) {
                detach(station, node);
            }
            fill(station);
        } else if (action == "batch-wait" && event.value("wait", "") == "pool") {
            ++unreachableSaid;
        } else if (action == "batch-pool") {
            ++reachableSaid;
        } else if (action == "batch") {
            EXPECT_EQ(event.value("outcome", ""), "complete") << station.name << ": " << event.dump();
            station.complete = event.value("outcome", "") == "complete";
        }
    }

    // Reads what each station said, and acts on it, until every station is done.
    void operate(Faults faults) {
        std::vector<int> killAt; // after how many writes a station is killed
        std::uniform_int_distribution<int> when(rows / 8, rows * 7 / 8);
        for (int i = 0; i < faults.kills; ++i) {
            killAt.push_back(when(random));
        }
        std::sort(killAt.begin(), killAt.end());
        const auto deadline = std::chrono::steady_clock::now() + 240s;
        while (std::chrono::steady_clock::now() < deadline) {
            bool allDone = true;
            for (const std::unique_ptr<LineStation>& station : stations) {
                if (!station->process) {
                    continue;
                }
                // A few lines at a time: stations writing several units at once never fall silent, and the
                // faults are to come while they work.
                for (int lines = 0; lines < 4; ++lines) {
                    const std::optional<std::string> line =
                        station->process->nextLine(lines == 0 ? 5ms : 0ms);
                    if (!line) {
                        break;
                    }
                    const Json event = Json::parse(*line, nullptr, false);
                    ASSERT_TRUE(event.is_object()) << *line;
                    handle(*station, event);
                }
                if (const std::optional<int> ended = station->process->wait(0ms)) {
                    while (const std::optional<std::string> line = station->process->nextLine(0ms)) {
                        const Json event = Json::parse(*line, nullptr, false);
                        ASSERT_TRUE(event.is_object()) << *line;
                        handle(*station, event);
                    }
                    EXPECT_EQ(*ended, 0) << station->name << ": " << station->process->err();
                    keepOutput(*station);
                    station->process.reset();
                    continue;
                }
                allDone = false;
            }
            if (allDone) {
                return;
            }
            if (!killAt.empty() && written >= killAt.front()) {
                killAt.erase(killAt.begin());
                killSomeStation();
            }
            if (faults.stalledUnitKilled && written >= rows / 4) {
                faults.stalledUnitKilled = false;
                killDuringAWrite();
            }
            if (faults.connectionCut && written >= rows / 3) {
                faults.connectionCut = false;
                EXPECT_EQ(server.terminateConnections(poolApplicationName(stations[1]->name)), 1);
            }
            if (faults.serverRestarted && written >= rows / 2) {
                faults.serverRestarted = false;
                server.restartImmediately();
            }
        }
        ADD_FAILURE() << "the line did not finish: " << written << " writes of " << rows;
    }

    // Kills the station's process; false when it had ended on its own (its batch complete) just before.
    bool kill(LineStation& station) {
        station.process->signal(SIGKILL);
        const std::optional<int> ended = station.process->wait(10s);
        keepOutput(station);
        station.process.reset();
        if (ended == 0) {
            station.complete = true;
            return false;
        }
        EXPECT_EQ(ended, 128 + SIGKILL);
        return true;
    }

    // A station killed at a random moment; the units it had are left for it, or taken to another station.
    void killSomeStation() {
        std::vector<LineStation*> running;
        for (const std::unique_ptr<LineStation>& station : stations) {
            if (station->process && !station->complete) {
                running.push_back(station.get());
            }
        }
        if (running.size() < 2) {
            return;
        }
        LineStation& victim =
            *running[std::uniform_int_distribution<std::size_t>(0, running.size() - 1)(random)];
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 30)(random)));
        if (!kill(victim)) {
            return;
        }
        ++kills;
        for (auto it = victim.attached.begin(); it != victim.attached.end();) {
            const int number = (it++)->first;
            if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
                continue;
            }
            LineStation* other =
                running[std::uniform_int_distribution<std::size_t>(0, running.size() - 1)(random)];
            if (other == &victim) {
                continue;
            }
            const std::string serial = detach(victim, number).serial;
            attach(*other, serial);
        }
        start(victim);
    }

    // A station killed in the middle of a unit's write (the unit stalls, so the write is under way for a
    // while): the claim is interrupted; the pool's report says so; the unit, taken to another station, gets
    // the same identity again.
    void killDuringAWrite() {
        LineStation& alone = addStation("line-9");
        alone.wantsUnits = false;
        start(alone);
        const std::string serial = newSerial();
        attach(alone, serial, true);
        const std::string underWay = "SELECT count(*) FROM pelimor_pool.claim c JOIN pelimor_pool.station s "
                                     "ON s.id = c.station_id WHERE s.name = 'line-9' AND c.outcome IS NULL";
        for (int i = 0; i < 500 && sqlValue(server.conninfo(), underWay) != "1"; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(sqlValue(server.conninfo(), underWay), "1");
        ASSERT_TRUE(kill(alone));

        const ProcessRun report =
            runProgram(PELIMOR_CLI, {"batch", "--pool", server.conninfo(), "--report", "--json"});
        ASSERT_EQ(report.exitCode, 0) << report.err;
        const Json shown = Json::parse(report.out);
        const Json& claims = shown["batches"][0]["setAsideClaims"];
        const auto it = std::find_if(claims.begin(), claims.end(),
                                     [&](const Json& claim) { return claim.value("serial", "") == serial; });
        ASSERT_NE(it, claims.end()) << report.out;
        EXPECT_EQ(it->value("station", ""), "line-9");
        interruptedIdentity = it->value("identity", "");
        const Json& lines = shown["batches"][0]["stations"];
        for (const Json& station : lines) {
            if (station.value("station", "") == "line-9") {
                EXPECT_EQ(station.value("interrupted", 0), 1) << report.out;
                EXPECT_FALSE(station.value("running", true));
            }
        }
        detach(alone, alone.attached.begin()->first);
        attach(*stations[0], serial);
        interruptedSerial = serial;
    }

    // Every identity is on one unit, no unit holds two, none is lost; the pool agrees, and holds no secret.
    void verify() {
        for (const std::unique_ptr<LineStation>& station : stations) {
            while (!station->attached.empty()) {
                detach(*station, station->attached.begin()->first);
            }
        }
        std::map<int, std::set<std::string>> holders; // identity -> the serials that received it whole
        for (const auto& [serial, bytes] : ledger) {
            std::set<int> named;
            for (int i = 0; i < rows; ++i) {
                const std::string name = deviceName(i);
                if (contains(bytes, ByteBuffer(name.begin(), name.end()))) {
                    named.insert(i);
                }
                if (contains(bytes, framesOf(i))) {
                    holders[i].insert(serial);
                }
            }
            EXPECT_LE(named.size(), 1U)
                << "the unit " << serial << " received " << named.size() << " identities";
        }
        for (int i = 0; i < rows; ++i) {
            EXPECT_EQ(holders[i].size(), 1U) << deviceName(i) << " went to " << holders[i].size() << " units";
        }
        const auto pool = sqlRows(
            server.conninfo(), "SELECT i.identity, i.state, c.serial FROM pelimor_pool.identity i "
                               "LEFT JOIN pelimor_pool.claim c ON c.number = i.claim ORDER BY i.row_number");
        ASSERT_EQ(pool.size(), static_cast<std::size_t>(rows));
        for (const std::vector<std::string>& row : pool) {
            EXPECT_EQ(row[1], "written") << row[0];
            const int index = indexOf(row[0]);
            if (index >= 0 && holders[index].size() == 1) {
                EXPECT_EQ(row[2], *holders[index].begin()) << row[0] << " is recorded on another unit";
            }
        }
        if (!interruptedSerial.empty()) {
            EXPECT_EQ(ledgerHolds(interruptedSerial), interruptedIdentity)
                << "the interrupted unit got it again";
        }

        const ProcessRun dump = runProgram(pgDump(), {"--dbname=" + server.conninfo(), "--data-only"});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_NE(dump.out.find("dev-0000"), std::string::npos) << "the dump holds the pool";
        outputs.push_back(dump.out);
        for (const std::string& said : outputs) {
            EXPECT_EQ(said.find(secretMark), std::string::npos) << said.substr(0, 4000);
        }
    }

    std::string ledgerHolds(const std::string& serial) {
        for (int i = 0; i < rows; ++i) {
            if (contains(ledger[serial], framesOf(i))) {
                return deviceName(i);
            }
        }
        return {};
    }

    PostgresTestServer server;
    ScratchDirectory directory{"pool-line"};
    fs::path list = directory.path() / "identities.csv";
    int rows = 0;
    std::vector<std::unique_ptr<LineStation>> stations;
    std::map<std::string, ByteBuffer> ledger; // what every unit received, by serial
    std::vector<std::string> outputs;         // all the stations printed
    int serials = 0;
    int written = 0;
    int writtenAgain = 0;
    int kills = 0;
    int unreachableSaid = 0;
    int reachableSaid = 0;
    std::string interruptedSerial;
    std::string interruptedIdentity;
    std::mt19937 random;
};

TEST_F(PoolLineTest, FourStationsWriteOneBatchEachIdentityToOneUnit) {
    writeList(48);
    for (const char* name : {"line-1", "line-2", "line-3", "line-4"}) {
        LineStation& station = addStation(name);
        fill(station);
        start(station);
    }
    operate({});
    verify();
    EXPECT_EQ(written, rows) << "nothing was written twice";
    EXPECT_EQ(sqlValue(server.conninfo(),
                       "SELECT count(*) FILTER (WHERE outcome = 'written') || ' ' || "
                       "count(*) FILTER (WHERE outcome <> 'written') FROM pelimor_pool.claim"),
              std::to_string(rows) + " 0");
    EXPECT_EQ(sqlValue(server.conninfo(), "SELECT count(DISTINCT station_id) FROM pelimor_pool.claim"), "4")
        << "every station wrote its share";
}

TEST_F(PoolLineTest, StationsKilledAServerRestartAndACutConnectionLoseNothing) {
    writeList(64);
    for (const char* name : {"line-1", "line-2", "line-3", "line-4"}) {
        LineStation& station = addStation(name);
        fill(station);
        start(station);
    }
    operate({.kills = 3, .stalledUnitKilled = true, .serverRestarted = true, .connectionCut = true});
    verify();
    std::printf(
        "%d writes of %d identities, %d written again, %d stations killed, the pool said unreachable %d "
        "times\n",
        written, rows, writtenAgain, kills, unreachableSaid);
    EXPECT_GE(kills, 1);
    EXPECT_GE(unreachableSaid, 1) << "a station said the pool could not be reached";
    EXPECT_GE(reachableSaid, 1);
    EXPECT_EQ(sqlValue(server.conninfo(),
                       "SELECT string_agg(again::text, ',') FROM pelimor_pool.claim WHERE serial = $1 AND "
                       "outcome = 'written'",
                       {interruptedSerial}),
              "true")
        << "the unit of the interrupted claim got its identity again";
    EXPECT_EQ(sqlValue(server.conninfo(), "SELECT count(*) FROM pelimor_pool.claim WHERE outcome IS NULL"),
              "0");
}

} // namespace
