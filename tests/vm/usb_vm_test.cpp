// pelimor-cli on the kernel's own usblp driver: printer gadgets in a VM (tests/vm/usb_vm.h), the units'
// facts as the kernel lays them out in sysfs, whole batches with units plugged, pulled out, stalled and
// re-plugged elsewhere, and the batch killed on the way.

#include "device/frames.h"
#include "line/journal_format.h"
#include "tests/linux/numbered_identities.h"
#include "tests/vm/usb_vm.h"
#include "tools/virtual-printer/frame_decoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr std::string_view vmBrokerUrl = "a1B2c3.iot-as-mqtt.cn-shanghai.aliyuncs.com";
// A program started over the share under software emulation takes seconds; a busy machine many more.
constexpr auto vmEventLimit = 120s;

std::string textOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Unit i of a fixture: a serial of its own, in the USB descriptor and the IEEE 1284 ID.
VmUnit numberedUnit(int index) {
    VmUnit unit;
    unit.product = 0x0e00 + static_cast<unsigned>(index);
    unit.serial = "SN-UNIT-" + std::to_string(1000 + index);
    unit.manufacturer = "FakeMaker" + std::to_string(index) + " Inc.";
    unit.model = "FakePrinter Model-" + std::to_string(index);
    unit.ieee1284 = "MFG:FakeMaker" + std::to_string(index) + ";MDL:Model-" + std::to_string(index) +
                    ";CMD:ESCPOS;CLS:PRINTER;SN:" + unit.serial + ";";
    return unit;
}

// The slot the kernel gives a unit in port P: each dummy_hcd instance is a bus of its own with one port.
std::string slotOfPort(int port) {
    return std::to_string(port + 1) + "-1";
}

} // namespace

// The identities whose SN command reached a unit, as its device side read them.
std::set<std::string> identitiesReceived(const ByteBuffer& bytes) {
    std::set<std::string> identities;
    for (const DecodedFrame& frame : decodeFrames(bytes)) {
        if (frame.kind == FrameKind::PrinterSn && frame.complete) {
            identities.insert(frame.data);
        }
    }
    return identities;
}

class UsbVmTest : public testing::Test {
protected:
    explicit UsbVmTest(UsbVm::Options options = {}) : vm(options) {}

    void SetUp() override { ASSERT_TRUE(vm.ready()) << "the VM did not boot"; }

    void TearDown() override {
        // The secrets went to the devices and nowhere else.
        for (const auto& entry : fs::directory_iterator(vm.share())) {
            if (entry.is_regular_file() && entry.path() != list) {
                const std::string text = textOf(entry.path());
                EXPECT_EQ(text.find(secretMark), std::string::npos)
                    << "a secret shows in " << entry.path().filename() << ":\n"
                    << text;
            }
        }
        if (HasFailure()) {
            std::printf("[   INFO   ] the VM's console:\n%s\n", vm.console().c_str());
        }
    }

    void writeList(int count) {
        std::ofstream file(list, std::ios::binary);
        file << "ProductKey,DeviceName,DeviceSecret\r\n";
        for (int i = 0; i < count; ++i) {
            file << "a1B2c3," << deviceName(i) << "," << secret(i) << "\r\n";
        }
    }

    std::vector<std::string> batchCommand() const {
        return {
            PELIMOR_CLI,      "batch", "printer-alibaba",        "--identities", list.string(), "--journal",
            journal.string(), "--url", std::string(vmBrokerUrl), "--subTopic",   "get",         "--json",
            "--lang",         "en"};
    }

    // The next event of the batch that is not a wait for a device to be attached, nor a write starting.
    static Json nextEvent(GuestProgram& batch) {
        while (true) {
            const std::optional<std::string> said = batch.nextLine(vmEventLimit);
            if (!said) {
                ADD_FAILURE() << "no word from the batch; it said:\n" << batch.err();
                return Json::object();
            }
            Json event = Json::parse(*said, nullptr, false);
            EXPECT_TRUE(event.is_object()) << *said;
            const std::string action = event.value("action", "");
            if (action != "batch-writing" &&
                !(action == "batch-wait" && event.value("wait", "") == "attach")) {
                return event;
            }
        }
    }

    // Waits for an event with this action (and outcome, when given), taking the others.
    static Json awaitEvent(GuestProgram& batch, const std::string& action, const std::string& outcome = {}) {
        while (true) {
            Json event = nextEvent(batch);
            if (event.empty() || (event.value("action", "") == action &&
                                  (outcome.empty() || event.value("outcome", "") == outcome))) {
                return event;
            }
        }
    }

    // The identity the unit's device side received, as decoded from its bytes: checks that it holds the
    // frames of exactly that row, whole, and nothing else.
    void expectHoldsRow(int unit, const std::string& identity) {
        const ByteBuffer received = vm.bytes(unit);
        const int row = std::stoi(identity.substr(4));
        EXPECT_EQ(received, framesOf(row, vmBrokerUrl)) << "unit " << unit << " (" << identity << ")";
        const std::vector<DecodedFrame> frames = decodeFrames(received);
        ASSERT_GE(frames.size(), 2U) << "unit " << unit;
        EXPECT_EQ(frames[0].kind, FrameKind::PrinterConfiguration);
        EXPECT_NE(frames[0].data.find("\"" + identity + "\""), std::string::npos) << frames[0].data;
        EXPECT_EQ(frames[1].kind, FrameKind::PrinterSn);
        EXPECT_EQ(frames[1].data, identity);
        for (const DecodedFrame& frame : frames) {
            EXPECT_TRUE(frame.complete);
            EXPECT_NE(frame.kind, FrameKind::NotUnderstood);
        }
    }

    UsbVm vm;
    fs::path list = vm.share() / "identities.csv";
    fs::path journal = vm.share() / "batch.journal";
};

// `devices` reads what the kernel's sysfs says of each unit: the slot (the USB device's port path),
// vendor:product, the serial from the USB descriptor or else from the IEEE 1284 ID, the names.
TEST_F(UsbVmTest, DevicesShowsEachUnitAsTheKernelLaysItOut) {
    VmUnit ieeeOnly = numberedUnit(2);
    ieeeOnly.serial.clear(); // the serial only in its IEEE 1284 ID
    ieeeOnly.ieee1284 = "MFG:FakeMaker2 Inc.;MDL:Model-2;CLS:PRINTER;SN:IEEE-0002;";
    VmUnit noSerial = numberedUnit(3);
    noSerial.serial.clear();
    noSerial.ieee1284 = "MFG:FakeMaker3 Inc.;MDL:Model-3;CLS:PRINTER;";
    const std::vector<VmUnit> units{numberedUnit(1), ieeeOnly, noSerial, numberedUnit(4)};
    for (int i = 0; i < 4; ++i) {
        vm.add(i + 1, units[static_cast<std::size_t>(i)]);
        // Plugged one after another, so that the kernel numbers them in this order.
        EXPECT_EQ(vm.plug(i + 1, i), "lp" + std::to_string(i));
    }

    const ProcessRun human = vm.runToEnd({PELIMOR_CLI, "devices", "--lang", "en"});
    EXPECT_EQ(human.exitCode, 0) << human.err;
    std::vector<std::string> lines;
    std::istringstream text(human.out);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("/dev/usb/lp", 0) == 0) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 4U) << human.out;
    const std::vector<std::string> serialTexts{"serial SN-UNIT-1001", "serial IEEE-0002", "no serial",
                                               "serial SN-UNIT-1004"};
    for (std::size_t i = 0; i < 4; ++i) {
        const VmUnit& unit = units[i];
        for (const std::string& part :
             {"/dev/usb/lp" + std::to_string(i), slotOfPort(static_cast<int>(i)),
              "04b8:0e0" + std::to_string(i + 1), serialTexts[i], unit.manufacturer, unit.model}) {
            EXPECT_NE(lines[i].find(part), std::string::npos) << "no " << part << " in: " << lines[i];
        }
    }
    EXPECT_NE(lines[0].find("(a write goes here)"), std::string::npos) << lines[0];

    const ProcessRun json = vm.runToEnd({PELIMOR_CLI, "devices", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const Json listed = Json::parse(json.out, nullptr, false);
    ASSERT_TRUE(listed.is_object()) << json.out;
    ASSERT_EQ(listed["devices"].size(), 4U) << json.out;
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& device = listed["devices"][i];
        SCOPED_TRACE(device.dump());
        EXPECT_EQ(device.value("path", ""), "/dev/usb/lp" + std::to_string(i));
        EXPECT_EQ(device.value("slot", ""), slotOfPort(static_cast<int>(i)));
        EXPECT_EQ(device.value("vendorId", ""), "04b8");
        EXPECT_EQ(device.value("productId", ""), "0e0" + std::to_string(i + 1));
        EXPECT_EQ(device.value("manufacturer", ""), units[i].manufacturer);
        EXPECT_EQ(device.value("product", ""), units[i].model);
    }
    EXPECT_EQ(listed["devices"][0].value("serial", ""), "SN-UNIT-1001");
    EXPECT_EQ(listed["devices"][0].value("serialSource", ""), "usb");
    EXPECT_EQ(listed["devices"][1].value("serial", ""), "IEEE-0002");
    EXPECT_EQ(listed["devices"][1].value("serialSource", ""), "ieee1284");
    EXPECT_TRUE(listed["devices"][2].value("noSerial", false)) << listed["devices"][2].dump();
    EXPECT_FALSE(listed["devices"][2].contains("serial"));
}

// Four units written at once, each with its own row, byte for byte as its device side read them. Then two
// unplugged: one comes back in another port under the other's node (lp0), is known by its serial and refused
// as carrying its identity; a new unit takes the remaining node (lp1) and gets the next row. The trace names
// every unit's serial and slot.
TEST_F(UsbVmTest, BatchWritesFourUnitsAtOnceAndKnowsAUnitAgainInAnotherPortUnderAnotherNode) {
    writeList(6);
    for (int i = 1; i <= 4; ++i) {
        vm.add(i, numberedUnit(i));
        EXPECT_EQ(vm.plug(i, i - 1), "lp" + std::to_string(i - 1));
    }
    const std::unique_ptr<GuestProgram> batch = vm.start(batchCommand());
    ASSERT_TRUE(batch);

    std::map<std::string, std::string> identityOfSerial;
    for (int written = 0; written < 4 && !HasFailure(); ++written) {
        const Json event = awaitEvent(*batch, "batch-write");
        EXPECT_EQ(event.value("outcome", ""), "written") << event.dump();
        identityOfSerial[event.value("serial", "")] = event.value("identity", "");
    }
    ASSERT_EQ(identityOfSerial.size(), 4U);
    std::set<std::string> identities;
    for (int i = 1; i <= 4; ++i) {
        const std::string identity = identityOfSerial[numberedUnit(i).serial];
        identities.insert(identity);
        expectHoldsRow(i, identity);
    }
    EXPECT_EQ(identities,
              (std::set<std::string>{deviceName(0), deviceName(1), deviceName(2), deviceName(3)}));

    vm.unplug(1);
    vm.unplug(2);
    std::set<std::string> detached;
    for (int i = 0; i < 2; ++i) {
        detached.insert(awaitEvent(*batch, "batch-detached").value("serial", ""));
    }
    EXPECT_EQ(detached, (std::set<std::string>{numberedUnit(1).serial, numberedUnit(2).serial}));

    // Unit 2 comes back in another port, under the node unit 1 had.
    EXPECT_EQ(vm.plug(2, 5), "lp0");
    const Json refused = awaitEvent(*batch, "batch-refused");
    EXPECT_EQ(refused.value("reason", ""), "carries") << refused.dump();
    EXPECT_EQ(refused.value("device", ""), "/dev/usb/lp0");
    EXPECT_EQ(refused.value("slot", ""), slotOfPort(5));
    EXPECT_EQ(refused.value("identity", ""), identityOfSerial[numberedUnit(2).serial]);

    // A new unit in unit 1's port, under the node unit 2 had.
    const VmUnit newcomer = numberedUnit(5);
    vm.add(1, newcomer);
    EXPECT_EQ(vm.plug(1, 0), "lp1");
    const Json written = awaitEvent(*batch, "batch-write");
    EXPECT_EQ(written.value("outcome", ""), "written") << written.dump();
    EXPECT_EQ(written.value("serial", ""), newcomer.serial);
    EXPECT_EQ(written.value("device", ""), "/dev/usb/lp1");
    EXPECT_EQ(written.value("identity", ""), deviceName(4));
    expectHoldsRow(1, deviceName(4));
    // Nothing more reached the refused unit.
    expectHoldsRow(2, identityOfSerial[numberedUnit(2).serial]);

    batch->signal(SIGINT);
    EXPECT_EQ(batch->wait(vmEventLimit), 6) << batch->err();

    // The trace, read on the host: one row per attempt with the unit's serial and slot.
    const ProcessRun trace =
        runProgram(PELIMOR_CLI, {"batch", "--journal", journal.string(), "--report", "--csv"});
    EXPECT_EQ(trace.exitCode, 0) << trace.err;
    identityOfSerial[newcomer.serial] = deviceName(4);
    for (int i = 1; i <= 5; ++i) {
        const std::string serial = numberedUnit(i).serial;
        const int port = i == 5 ? 0 : i - 1;
        EXPECT_NE(trace.out.find(identityOfSerial[serial] + "," + serial + "," + slotOfPort(port) +
                                 ",04b8:0e0" + std::to_string(i)),
                  std::string::npos)
            << "unit " << i << ":\n"
            << trace.out;
    }
}

// What the real driver does to a write: a unit whose device side stopped reading after it had read (its queue
// takes the frames, which arrive once it reads again), a unit pulled out while it is written (the blocked
// write fails with EIO at once), and a unit whose device side never reads (the write cannot complete). A
// failed identity goes to the next unit; a unit pulled out with its write failed carries nothing and is
// written when it comes back, in another port. The kernel takes /dev/usb away with each last unit and makes
// it anew.
TEST_F(UsbVmTest, UnitsPulledOutOrStalledDuringAWriteAreSettledAndTheBatchGoesOn) {
    writeList(4);
    for (int i = 1; i <= 3; ++i) {
        vm.add(i, numberedUnit(i));
    }
    // Unit 3 has read an earlier job and then stopped reading: its queue takes the frames.
    EXPECT_EQ(vm.plug(3, 2), "lp0");
    ASSERT_EQ(vm.run("printf 'earlier job' >/dev/usb/lp0").status, 0);
    const std::string earlier = "earlier job";
    ByteBuffer received;
    for (int i = 0; i < 600 && received.size() < earlier.size(); ++i) {
        std::this_thread::sleep_for(100ms);
        received = vm.bytes(3);
    }
    ASSERT_EQ(std::string(received.begin(), received.end()), earlier);
    vm.stall(3);
    const std::unique_ptr<GuestProgram> batch = vm.start(batchCommand());
    ASSERT_TRUE(batch);
    const Json queued = awaitEvent(*batch, "batch-write");
    EXPECT_EQ(queued.value("outcome", ""), "written") << queued.dump();
    EXPECT_EQ(queued.value("identity", ""), deviceName(0));
    vm.resume(3);
    const ByteBuffer expected = framesOf(0, vmBrokerUrl);
    for (int i = 0; i < 600 && received.size() < earlier.size() + expected.size(); ++i) {
        std::this_thread::sleep_for(100ms);
        received = vm.bytes(3);
    }
    ASSERT_GE(received.size(), earlier.size());
    EXPECT_EQ(ByteBuffer(received.begin() + static_cast<std::ptrdiff_t>(earlier.size()), received.end()),
              expected);
    vm.unplug(3);
    awaitEvent(*batch, "batch-detached");

    // Unit 1's device side never opened its end; the guest pulls it out the moment its write begins. The
    // dummy host controller may fail the transfer before usblp learns of the unplug: the write must still
    // fail, not be taken for one that completed.
    ASSERT_EQ(vm.run("(until [ \"$(grep -c batch-writing program-1.out)\" -ge 2 ]; do usleep 2000; done; "
                     "unit unplug 1) >/dev/null 2>&1 &")
                  .status,
              0);
    EXPECT_EQ(vm.plug(1, 0, true), "lp0");
    // Its outcome and its going, in either order.
    Json pulled;
    for (bool detached = false; (pulled.empty() || !detached) && !HasFailure();) {
        const Json event = nextEvent(*batch);
        const std::string action = event.value("action", "");
        detached = detached || action == "batch-detached";
        if (action == "batch-write") {
            pulled = event;
        }
    }
    EXPECT_EQ(pulled.value("serial", ""), numberedUnit(1).serial);
    EXPECT_EQ(pulled.value("identity", ""), deviceName(1));
    EXPECT_EQ(pulled.value("outcome", ""), "write-failed") << pulled.dump();
    EXPECT_TRUE(identitiesReceived(vm.bytes(1)).empty());

    // Unit 2's device side never reads: its write cannot complete, and fails.
    EXPECT_EQ(vm.plug(2, 1, true), "lp0");
    const Json stalled = awaitEvent(*batch, "batch-write");
    EXPECT_EQ(stalled.value("outcome", ""), "write-failed") << stalled.dump();
    EXPECT_EQ(stalled.value("serial", ""), numberedUnit(2).serial);
    EXPECT_EQ(stalled.value("identity", ""), deviceName(1));
    vm.unplug(2);
    awaitEvent(*batch, "batch-detached");
    EXPECT_TRUE(vm.bytes(2).empty());

    // Unit 1 comes back in another port and is written now, with the identity the two failed writes left.
    EXPECT_EQ(vm.plug(1, 4), "lp0");
    const Json again = awaitEvent(*batch, "batch-write");
    EXPECT_EQ(again.value("outcome", ""), "written") << again.dump();
    EXPECT_EQ(again.value("serial", ""), numberedUnit(1).serial);
    EXPECT_EQ(again.value("identity", ""), deviceName(1));
    expectHoldsRow(1, deviceName(1));

    batch->signal(SIGINT);
    EXPECT_EQ(batch->wait(vmEventLimit), 6) << batch->err();
}

// A unit pulled out while its transfer waits on the device side is never recorded written: usblp's dummy host
// controller fails the transfer now before, now after the driver learns of the unplug, so a round that does
// not show the fault is no proof; six rounds of the same unit, in alternating ports, each fail the write.
TEST_F(UsbVmTest, AUnitPulledOutWhileItsTransferWaitsIsNeverRecordedWritten) {
    writeList(2);
    vm.add(1, numberedUnit(1));
    const std::unique_ptr<GuestProgram> batch = vm.start(batchCommand());
    ASSERT_TRUE(batch);
    for (int round = 1; round <= 6 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(vm.run("(until [ \"$(grep -c batch-writing program-1.out)\" -ge " + std::to_string(round) +
                         " ]; do usleep 2000; done; unit unplug 1) >/dev/null 2>&1 &")
                      .status,
                  0);
        EXPECT_EQ(vm.plug(1, round % 2, true), "lp0");
        Json outcome;
        for (bool detached = false; (outcome.empty() || !detached) && !HasFailure();) {
            const Json event = nextEvent(*batch);
            detached = detached || event.value("action", "") == "batch-detached";
            if (event.value("action", "") == "batch-write") {
                outcome = event;
            }
        }
        EXPECT_EQ(outcome.value("outcome", ""), "write-failed") << outcome.dump();
        EXPECT_EQ(outcome.value("identity", ""), deviceName(0));
    }
    EXPECT_TRUE(vm.bytes(1).empty());
    batch->signal(SIGINT);
    EXPECT_EQ(batch->wait(vmEventLimit), 6) << batch->err();
}

// The batch killed (SIGKILL) at random moments over many plug cycles, each unit a new one or, after a kill,
// now and then the unit whose write was cut off, plugged again into another port: no identity reaches two
// units, none is lost, and a unit's interrupted attempt is settled as its own.
TEST_F(UsbVmTest, KilledAtRandomOverManyPlugCyclesNoIdentityReachesTwoUnitsAndNoneIsLost) {
    constexpr int cycles = 20;
    constexpr int rows = cycles;
    const std::uint32_t seed = static_cast<std::uint32_t>(std::random_device{}());
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    writeList(rows);

    std::map<std::string, ByteBuffer> receivedBy; // serial -> all its device side read
    std::map<std::string, VmUnit> units;          // serial -> the unit
    std::optional<std::string> cutOff;            // a unit killed during its write, not plugged since
    std::unique_ptr<GuestProgram> batch;
    int kills = 0;
    int nextUnit = 1;
    int againWritten = 0;
    int failedWrites = 0;
    for (int cycle = 0; cycle < cycles && !HasFailure(); ++cycle) {
        const int gadget = cycle % 4 + 1;
        const int port = cycle % 8;
        VmUnit unit;
        if (cutOff && random() % 2 == 0) {
            unit = units[*cutOff];
        } else {
            unit = numberedUnit(nextUnit++);
            units[unit.serial] = unit;
        }
        const bool isCutOff = cutOff && unit.serial == *cutOff;
        if (!batch) {
            batch = vm.start(batchCommand());
            ASSERT_TRUE(batch);
        }
        vm.add(gadget, unit);
        vm.plug(gadget, port);
        if (random() % 100 < 40) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3000));
            batch->signal(SIGKILL);
            EXPECT_EQ(batch->wait(vmEventLimit), 128 + SIGKILL);
            batch.reset();
            ++kills;
            cutOff = unit.serial;
        } else {
            Json event;
            std::string action;
            while (action != "batch-write" && action != "batch-refused" && !HasFailure()) {
                event = nextEvent(*batch);
                action = event.value("action", "");
            }
            if (action == "batch-write") {
                // A frame the emulated unit did not take within the write's limit (a busy machine) fails the
                // write; its identity goes to the next unit.
                const std::string outcome = event.value("outcome", "");
                EXPECT_TRUE(outcome == "written" || outcome == "write-failed") << event.dump();
                failedWrites += outcome == "write-failed" ? 1 : 0;
                if (isCutOff) {
                    againWritten += event.value("again", false) ? 1 : 0;
                }
            } else {
                // Killed after its write, before it was told: the journal knows what it carries.
                EXPECT_EQ(action, "batch-refused") << event.dump();
                EXPECT_EQ(event.value("reason", ""), "carries") << event.dump();
            }
            if (isCutOff) {
                cutOff.reset();
            }
        }
        vm.unplug(gadget);
        ByteBuffer& received = receivedBy[unit.serial];
        const ByteBuffer now = vm.bytes(gadget);
        received.insert(received.end(), now.begin(), now.end());
    }
    if (batch) {
        batch->signal(SIGINT);
        EXPECT_EQ(batch->wait(vmEventLimit), 6) << batch->err();
    }
    std::printf(
        "[   INFO   ] %d plug cycles, %d kills, %d interrupted units written again, %d writes failed\n",
        cycles, kills, againWritten, failedWrites);

    // No identity reached two units; no unit received two identities.
    std::map<std::string, std::set<std::string>> unitsOfIdentity;
    for (const auto& [serial, bytes] : receivedBy) {
        const std::set<std::string> identities = identitiesReceived(bytes);
        EXPECT_LE(identities.size(), 1U) << serial;
        for (const std::string& identity : identities) {
            unitsOfIdentity[identity].insert(serial);
        }
    }
    for (const auto& [identity, serials] : unitsOfIdentity) {
        EXPECT_EQ(serials.size(), 1U) << identity << " reached more than one unit";
    }
    // The journal agrees with the devices and loses nothing: each row is written to the unit that received
    // it, kept for the unit whose write was cut off, or still to come.
    const JournalReading reading = readJournal(textOf(journal));
    ASSERT_FALSE(reading.problem);
    std::map<std::string, std::set<std::string>> serialsOfIdentity;
    std::map<std::string, std::set<std::string>> identitiesOfSerial;
    for (const Attempt& attempt : reading.contents.attempts) {
        if (attempt.outcome == AttemptOutcome::Failed) {
            continue;
        }
        serialsOfIdentity[attempt.identity].insert(attempt.unit.serial);
        identitiesOfSerial[attempt.unit.serial].insert(attempt.identity);
        if (attempt.outcome == AttemptOutcome::Written) {
            EXPECT_EQ(unitsOfIdentity[attempt.identity].count(attempt.unit.serial), 1U)
                << attempt.identity << " is written but never reached " << attempt.unit.serial;
        }
    }
    for (const auto& [identity, serials] : serialsOfIdentity) {
        EXPECT_EQ(serials.size(), 1U) << identity << " went to more than one unit";
    }
    for (const auto& [serial, identities] : identitiesOfSerial) {
        EXPECT_EQ(identities.size(), 1U) << serial << " was given more than one identity";
    }
    for (const auto& [identity, serials] : unitsOfIdentity) {
        EXPECT_EQ(serialsOfIdentity[identity], serials)
            << identity << " reached a unit the journal does not name";
    }
}

// How the batch learns of arrivals on the real kernel: through a udev monitor where Debian's systemd-udevd
// runs, through inotify on /dev/usb where none does. Either way a unit plugged while the batch waits is
// written, and one pulled out is seen to go.
class UsbVmArrivalTest : public UsbVmTest, public testing::WithParamInterface<bool> {
protected:
    UsbVmArrivalTest() : UsbVmTest(UsbVm::Options{8, GetParam()}) {}
};

TEST_P(UsbVmArrivalTest, AUnitPluggedWhileTheBatchWaitsIsWrittenAndSeenToGo) {
    const bool udev = GetParam();
    writeList(2);
    vm.add(1, numberedUnit(1));
    vm.add(2, numberedUnit(2));
    const std::unique_ptr<GuestProgram> batch = vm.start(batchCommand());
    ASSERT_TRUE(batch);
    // It waits for a unit: /dev/usb is not there yet, the last printer having never come.
    for (std::optional<std::string> said; (said = batch->nextLine(vmEventLimit));) {
        if (said->find("\"wait\":\"attach\"") != std::string::npos) {
            break;
        }
    }
    // What it watches: an inotify descriptor, or the udev monitor's netlink socket and no inotify.
    const GuestCommand descriptors = vm.run("ls -l /proc/" + std::to_string(batch->pid()) + "/fd");
    EXPECT_EQ(descriptors.output.find("anon_inode:inotify") != std::string::npos, !udev)
        << descriptors.output;
    if (udev) {
        EXPECT_EQ(vm.run("[ -S /host/run/udev/control ]").status, 0);
    }
    // The first unit comes to a /dev/usb not there yet; the second to one made anew after the first went.
    vm.plug(1, 2);
    const Json first = awaitEvent(*batch, "batch-write");
    EXPECT_EQ(first.value("outcome", ""), "written") << first.dump();
    EXPECT_EQ(first.value("serial", ""), numberedUnit(1).serial);
    vm.unplug(1);
    EXPECT_EQ(awaitEvent(*batch, "batch-detached").value("serial", ""), numberedUnit(1).serial);
    vm.plug(2, 3);
    const Json second = awaitEvent(*batch, "batch-write");
    EXPECT_EQ(second.value("outcome", ""), "written") << second.dump();
    EXPECT_EQ(second.value("serial", ""), numberedUnit(2).serial);
    const Json done = awaitEvent(*batch, "batch", "complete");
    EXPECT_EQ(batch->wait(vmEventLimit), 0) << batch->err() << done.dump();
    expectHoldsRow(1, deviceName(0));
    expectHoldsRow(2, deviceName(1));
}

INSTANTIATE_TEST_SUITE_P(Watches, UsbVmArrivalTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& watch) {
                             return watch.param ? std::string("UdevMonitor") : std::string("Inotify");
                         });
