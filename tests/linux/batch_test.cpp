// pelimor-cli batch on Linux, as a line runs it: an identity list, printers plugged in and taken out one
// after another, a journal, and an operator who stops the tool, or a crash that kills it, at any moment.

#include "line/journal_format.h"
#include "device/frames.h"
#include "tests/linux/companion_process.h"
#include "tests/linux/fifo_printers.h"
#include "tests/linux/printer_line.h"
#include "tests/linux/numbered_identities.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

constexpr auto eventLimit = 10s;

// The broker every batch of these tests names (--url).
constexpr std::string_view brokerUrl = "iot.example.com";

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Waits until the file holds `text` (a record the batch makes durable); false when it does not within the
// limit, which only a batch that never gets there reaches, however busy the machine.
bool fileComesToHold(const fs::path& path, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (fileText(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What a device holds once the writes to it have had time to arrive.
ByteBuffer holding(const FifoCapture& device, std::size_t expected) {
    return device.waitForBytes(expected, 3s);
}

class BatchTest : public testing::Test {
protected:
    void TearDown() override {
        // The secrets went to the devices and nowhere else.
        std::vector<std::pair<std::string, std::string>> places{{"journal", fileText(journal)}};
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            places.emplace_back("output " + std::to_string(i), outputs[i]);
        }
        for (const auto& [name, text] : places) {
            EXPECT_EQ(text.find(secretMark), std::string::npos) << "a secret shows in the " << name << ":\n"
                                                                << text;
        }
    }

    // An identity list of `count` devices of one product, as a console exports it.
    void writeList(int count, const fs::path& path) {
        std::ofstream file(path, std::ios::binary);
        file << "\xEF\xBB\xBFProductKey,DeviceName,DeviceSecret,IotId\r\n";
        for (int i = 0; i < count; ++i) {
            file << "a1B2c3," << deviceName(i) << "," << secret(i) << ",iot-" << i << "\r\n";
        }
        rows = count;
    }

    std::vector<std::string> batchArguments(const fs::path& identities) const {
        return {"batch",
                "printer-alibaba",
                "--identities",
                identities.string(),
                "--journal",
                journal.string(),
                "--url",
                std::string(brokerUrl),
                "--subTopic",
                "get",
                "--json",
                "--lang",
                "en"};
    }

    std::unique_ptr<RunningProgram> start(const std::vector<std::string>& arguments) {
        return std::make_unique<RunningProgram>(PELIMOR_CLI, arguments, line.environment());
    }

    // Ends the process (if it has not ended) and keeps what it wrote, to be searched for secrets.
    std::optional<int> finish(std::unique_ptr<RunningProgram>& process, int signal = 0) {
        if (signal != 0) {
            process->signal(signal);
        }
        const std::optional<int> status = process->wait(20s);
        outputs.push_back(process->out());
        outputs.push_back(process->err());
        process.reset();
        return status;
    }

    // Events that only say how a batch goes on: a write started, a device detached.
    static bool isProgress(const Json& event) {
        const std::string action = event.value("action", "");
        return action == "batch-writing" || action == "batch-detached";
    }

    // The next JSON result of the batch that is not a wait for a device to be attached (nor progress).
    static Json nextEvent(RunningProgram& process, std::chrono::milliseconds limit = eventLimit) {
        while (true) {
            Json event = nextAnyEvent(process, limit);
            if (event.empty() || (!isProgress(event) && (event.value("action", "") != "batch-wait" ||
                                                         event.value("wait", "") != "attach"))) {
                return event;
            }
        }
    }

    // The operator attaches a device when the batch asks for one.
    FifoCapture& plugWhenAsked(RunningProgram& process, int minor) {
        while (true) {
            const Json event = nextAnyEvent(process);
            if (event.empty() ||
                (event.value("action", "") == "batch-wait" && event.value("wait", "") == "attach")) {
                return line.plug(minor);
            }
            if (!isProgress(event)) {
                ADD_FAILURE() << "the batch said " << event.dump() << " before it asked for a device";
            }
        }
    }

    // The next JSON result of the batch, whatever it is but progress.
    static Json nextAnyEvent(RunningProgram& process, std::chrono::milliseconds limit = eventLimit) {
        while (true) {
            const std::optional<std::string> said = process.nextLine(limit);
            if (!said) {
                ADD_FAILURE() << "no result from the batch; it said:\n" << process.err();
                return Json::object();
            }
            Json event = Json::parse(*said, nullptr, false);
            EXPECT_TRUE(event.is_object()) << *said;
            if (!isProgress(event)) {
                return event;
            }
        }
    }

    Json report() {
        auto process = start({"batch", "--journal", journal.string(), "--report", "--json"});
        const std::optional<std::string> said = process->nextLine(eventLimit);
        EXPECT_EQ(finish(process), 0);
        return said ? Json::parse(*said, nullptr, false) : Json::object();
    }

    PrinterLine line;
    fs::path list = line.root() / "identities.csv";
    fs::path journal = line.root() / "line-3.journal";
    int rows = 0;
    std::vector<std::string> outputs;
};

TEST_F(BatchTest, EveryIdentityGoesToADeviceOfItsOwnInTheListsOrder) {
    writeList(4, list);
    auto batch = start(batchArguments(list));
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(::testing::Message() << "device " << i);
        FifoCapture& printer = plugWhenAsked(*batch, 0);
        const Json event = nextEvent(*batch);
        EXPECT_EQ(event.value("action", ""), "batch-write");
        EXPECT_EQ(event.value("outcome", ""), "written");
        EXPECT_EQ(event.value("row", 0), i + 2);
        EXPECT_EQ(event.value("identity", ""), deviceName(i));
        EXPECT_EQ(event.value("written", 0), i + 1);
        EXPECT_EQ(event.value("total", 0), rows);
        EXPECT_EQ(holding(printer, framesOf(i, brokerUrl).size()), framesOf(i, brokerUrl));
        line.unplug(0);
    }
    const Json done = nextEvent(*batch);
    EXPECT_EQ(done.value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);

    const Json summary = report();
    EXPECT_EQ(summary.value("written", -1), rows);
    EXPECT_EQ(summary.value("remaining", -1), 0);
    EXPECT_EQ(summary.value("failedAttempts", -1), 0);
    ASSERT_TRUE(summary["attempts"].is_array());
    EXPECT_EQ(summary["attempts"].size(), static_cast<std::size_t>(rows));
}

TEST_F(BatchTest, AStalledDeviceFailsItsIdentityWhichTheNextDeviceThenGets) {
    writeList(2, list);
    auto batch = start(batchArguments(list));
    nextAnyEvent(*batch); // asks for a device
    line.plugStalled(0);
    const Json failed = nextEvent(*batch);
    EXPECT_EQ(failed.value("outcome", ""), "write-failed");
    EXPECT_EQ(failed.value("row", 0), 2);
    EXPECT_EQ(failed.value("written", -1), 0);
    line.unplug(0);

    for (int i = 0; i < rows; ++i) {
        FifoCapture& printer = plugWhenAsked(*batch, 3);
        const Json event = nextEvent(*batch);
        EXPECT_EQ(event.value("outcome", ""), "written");
        EXPECT_EQ(event.value("identity", ""), deviceName(i));
        EXPECT_EQ(holding(printer, framesOf(i, brokerUrl).size()), framesOf(i, brokerUrl));
        line.unplug(3);
    }
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);
    const Json summary = report();
    EXPECT_EQ(summary.value("failedAttempts", -1), 1);
    EXPECT_EQ(summary.value("written", -1), 2);
}

// A device that is there but cannot be opened (busy: another program holds it) is reported once; the batch
// neither records attempts for it nor tries it more than a few times a second, goes on once it can be opened,
// and Ctrl+C still stops it.
TEST_F(BatchTest, ADeviceThatCannotBeOpenedIsReportedOnceAndWrittenOnceItCanBe) {
    writeList(2, list);
    line.plugUnopenable(0);
    auto batch = start(batchArguments(list));
    const Json reported = nextEvent(*batch);
    EXPECT_EQ(reported.value("action", ""), "batch-wait") << reported.dump();
    EXPECT_EQ(reported.value("wait", ""), "openable") << reported.dump();
    EXPECT_EQ(reported.value("reason", ""), "busy") << reported.dump();
    EXPECT_EQ(reported.value("device", ""), (line.root() / "dev" / "usb" / "lp0").string())
        << reported.dump();
    // Said once: nothing more while the device stays as it is.
    const std::optional<std::string> more = batch->nextLine(1500ms);
    EXPECT_FALSE(more) << *more;
    const JournalReading waiting = readJournal(fileText(journal));
    EXPECT_FALSE(waiting.problem);
    EXPECT_TRUE(waiting.contents.attempts.empty()) << fileText(journal).substr(0, 2000);

    FifoCapture& printer = line.startReading(0);
    const Json written = nextEvent(*batch);
    EXPECT_EQ(written.value("outcome", ""), "written") << written.dump();
    EXPECT_EQ(written.value("identity", ""), deviceName(0));
    EXPECT_EQ(holding(printer, framesOf(0, brokerUrl).size()), framesOf(0, brokerUrl));
    line.unplug(0);

    line.plugUnopenable(1);
    EXPECT_EQ(nextEvent(*batch).value("wait", ""), "openable");
    batch->signal(SIGINT);
    const Json stopped = nextEvent(*batch);
    EXPECT_EQ(stopped.value("outcome", ""), "stopped") << stopped.dump();
    EXPECT_EQ(finish(batch), 6);
    const JournalReading after = readJournal(fileText(journal));
    EXPECT_EQ(after.contents.attempts.size(), 1U) << fileText(journal).substr(0, 2000);
}

// A file or a symbolic link standing in a node's place is said to be no device, once, and never written to.
TEST_F(BatchTest, AFileOrALinkInANodesPlaceIsSaidToBeNoDeviceAndNeverWritten) {
    writeList(1, list);
    const fs::path target = line.root() / "some-file";
    const std::string original = "the first bytes of some file\n";
    std::ofstream(target) << original;
    fs::create_symlink(target, line.root() / "dev" / "usb" / "lp0");
    auto batch = start(batchArguments(list));
    const Json reported = nextEvent(*batch);
    EXPECT_EQ(reported.value("wait", ""), "openable") << reported.dump();
    EXPECT_EQ(reported.value("reason", ""), "not-a-device") << reported.dump();
    EXPECT_NE(reported.value("message", "").find("it is not a device but a file or a symbolic link"),
              std::string::npos)
        << reported.dump();
    const std::optional<std::string> more = batch->nextLine(1500ms);
    EXPECT_FALSE(more) << *more;
    batch->signal(SIGINT);
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "stopped");
    EXPECT_EQ(finish(batch), 6);
    EXPECT_EQ(fileText(target), original);
    EXPECT_TRUE(readJournal(fileText(journal)).contents.attempts.empty());
}

TEST_F(BatchTest, CtrlCStopsTheBatchWithoutHarmAndTheSameCommandGoesOn) {
    writeList(3, list);
    auto batch = start(batchArguments(list));
    plugWhenAsked(*batch, 0);
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "written");
    line.unplug(0);
    const Json asked = nextAnyEvent(*batch); // waiting for the next device
    EXPECT_EQ(asked.value("wait", ""), "attach");
    batch->signal(SIGINT);
    const Json stopped = nextEvent(*batch);
    EXPECT_EQ(stopped.value("outcome", ""), "stopped");
    EXPECT_EQ(stopped.value("written", -1), 1);
    EXPECT_EQ(finish(batch), 6);

    batch = start(batchArguments(list));
    for (int i = 1; i < rows; ++i) {
        FifoCapture& printer = plugWhenAsked(*batch, 0);
        const Json event = nextEvent(*batch);
        EXPECT_EQ(event.value("identity", ""), deviceName(i));
        EXPECT_EQ(holding(printer, framesOf(i, brokerUrl).size()), framesOf(i, brokerUrl));
        line.unplug(0);
    }
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);
}

// Ctrl+C while the batch is still starting (reading a long list, before it takes the journal) stops it as
// at any other moment: exit code 6, nothing written, and the same command goes on.
TEST_F(BatchTest, CtrlCWhileTheBatchStartsStopsItWithoutHarm) {
    // Reading and checking it takes about 0.2 s of processor time (several seconds under the sanitizers);
    // starting the process, until it reads the list, a few milliseconds (about 30 under the sanitizers).
    writeList(20000, list);
    FifoCapture& printer = line.plug(0);
    auto batch = start(batchArguments(list));
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (batch->processorTime() < 80ms && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(batch->processorTime(), 80ms) << "the batch did not get going";
    batch->signal(SIGINT);
    const Json stopped = nextEvent(*batch, 60s);
    EXPECT_EQ(stopped.value("outcome", ""), "stopped") << stopped.dump() << batch->err();
    EXPECT_EQ(stopped.value("written", -1), 0);
    EXPECT_EQ(finish(batch), 6);
    EXPECT_TRUE(printer.quietBytes().empty()) << "a device was written after the stop";
    EXPECT_TRUE(readJournal(fileText(journal)).contents.attempts.empty());
}

// A journal deleted (or replaced) while the batch runs would let the same command start over from the first
// row and give written identities to new devices: the batch stops before the next device gets a byte.
TEST_F(BatchTest, AJournalDeletedUnderTheBatchStopsItBeforeTheNextDevice) {
    writeList(3, list);
    auto batch = start(batchArguments(list));
    plugWhenAsked(*batch, 0);
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "written");
    fs::remove(journal);
    line.unplug(0);
    FifoCapture& next = plugWhenAsked(*batch, 1);
    const Json stopped = nextEvent(*batch);
    EXPECT_EQ(stopped.value("outcome", ""), "journal-refused") << stopped.dump();
    EXPECT_NE(stopped.value("message", "").find("no longer the file"), std::string::npos) << stopped.dump();
    EXPECT_EQ(finish(batch), 7);
    EXPECT_TRUE(next.quietBytes().empty()) << "the next device was written without a journal";
}

// A journal that is a symbolic link is not followed, by the batch nor by a report.
TEST_F(BatchTest, AJournalThatIsASymbolicLinkIsRefusedByTheBatchAndTheReportAlike) {
    writeList(1, list);
    auto made = start(batchArguments(list));
    EXPECT_EQ(nextAnyEvent(*made).value("wait", ""), "attach");
    EXPECT_EQ(finish(made, SIGINT), 6);
    const fs::path link = line.root() / "link.journal";
    fs::create_symlink(journal, link);
    for (const bool report : {false, true}) {
        std::vector<std::string> arguments = batchArguments(list);
        arguments[5] = link.string();
        if (report) {
            arguments = {"batch", "--journal", link.string(), "--report", "--json"};
        }
        auto process = start(arguments);
        const Json refused = nextEvent(*process);
        EXPECT_EQ(refused.value("outcome", ""), "journal-refused") << refused.dump();
        EXPECT_NE(refused.value("message", "").find("symbolic link"), std::string::npos) << refused.dump();
        EXPECT_EQ(finish(process), 7);
    }
}

// The batch's memory holds the list's secrets: no core dump of it is ever written, whatever limit it was
// started with.
TEST_F(BatchTest, TheBatchWritesNoCoreDump) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &before), 0);
    rlimit allowed = before;
    allowed.rlim_cur = before.rlim_max;
    if (setrlimit(RLIMIT_CORE, &allowed) != 0 || allowed.rlim_cur == 0) {
        GTEST_SKIP() << "this process may not allow core dumps, so neither can what it starts";
    }
    writeList(1, list);
    auto batch = start(batchArguments(list));
    setrlimit(RLIMIT_CORE, &before);
    EXPECT_EQ(nextAnyEvent(*batch).value("wait", ""), "attach");
    std::ifstream limits("/proc/" + std::to_string(batch->pid()) + "/limits");
    std::string limit;
    for (std::string row; std::getline(limits, row);) {
        limit = row.starts_with("Max core file size") ? row : limit;
    }
    EXPECT_NE(limit.find("  0  "), std::string::npos) << limit;
    EXPECT_EQ(finish(batch, SIGINT), 6);
}

TEST_F(BatchTest, OneJournalServesOneProcessAndOneBatch) {
    writeList(2, list);
    auto first = start(batchArguments(list));
    ASSERT_EQ(nextAnyEvent(*first).value("wait", ""), "attach"); // it holds the journal
    auto second = start(batchArguments(list));
    const Json refused = nextEvent(*second);
    EXPECT_EQ(refused.value("outcome", ""), "journal-refused");
    EXPECT_NE(refused.value("message", "").find(std::to_string(first->pid())), std::string::npos)
        << refused.value("message", "");
    EXPECT_EQ(finish(second), 7);
    EXPECT_EQ(finish(first, SIGINT), 6);

    const fs::path otherList = line.root() / "other.csv";
    writeList(3, otherList);
    auto other = start(batchArguments(otherList));
    const Json otherRefused = nextEvent(*other);
    EXPECT_EQ(otherRefused.value("outcome", ""), "journal-refused");
    EXPECT_NE(otherRefused.value("message", "").find("another identity list"), std::string::npos);
    EXPECT_EQ(finish(other), 7);

    std::vector<std::string> otherPage = batchArguments(list);
    otherPage[1] = "box-alibaba";
    auto box = start(otherPage);
    EXPECT_EQ(nextEvent(*box).value("outcome", ""), "journal-refused");
    EXPECT_EQ(finish(box), 7);
}

TEST_F(BatchTest, AMalformedListIsRefusedRowByRowBeforeAnyDeviceIsTouched) {
    std::ofstream(list, std::ios::binary) << "ProductKey,DeviceName,DeviceSecret\r\n"
                                          << "a1B2c3,dev-0001," << secret(1) << "\r\n"
                                          << "a1B2c3,dev-0001," << secret(2) << "\r\n"
                                          << "a1B2c3,\"dev-0003," << secret(3) << "\r\n";
    FifoCapture& printer = line.plug(0);
    auto batch = start(batchArguments(list));
    const Json refused = nextEvent(*batch);
    EXPECT_EQ(refused.value("outcome", ""), "refused");
    EXPECT_EQ(refused.value("exitCode", 0), 3);
    ASSERT_TRUE(refused["problems"].is_array());
    ASSERT_EQ(refused["problems"].size(), 2U);
    EXPECT_EQ(refused["problems"][0].get<std::string>().rfind("row 3:", 0), 0U) << refused.dump();
    EXPECT_EQ(refused["problems"][1].get<std::string>().rfind("row 4:", 0), 0U) << refused.dump();
    EXPECT_EQ(finish(batch), 3);
    EXPECT_TRUE(printer.quietBytes().empty());
    EXPECT_FALSE(fs::exists(journal));
}

// The worked example of the README: the virtual printer stands in for a printer; started, it is plugged in
// (it makes the node), stopped with Ctrl+C, unplugged (the node goes with it). It shows each write decoded,
// with the secret masked.
TEST_F(BatchTest, TheVirtualPrinterIsPluggedInAndOutAsAPrinterWouldBe) {
    writeList(2, list);
    auto batch = start(batchArguments(list));
    const std::string node = line.root() / "dev" / "usb" / "lp0";
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(::testing::Message() << "device " << i);
        ASSERT_EQ(nextAnyEvent(*batch).value("wait", ""), "attach");
        auto printer =
            std::make_unique<RunningProgram>(PELIMOR_VIRTUAL_PRINTER, std::vector<std::string>{node});
        const Json event = nextEvent(*batch);
        EXPECT_EQ(event.value("outcome", ""), "written");
        EXPECT_EQ(event.value("identity", ""), deviceName(i));
        // Stopped at once: what the batch wrote is in the FIFO, and the virtual printer shows it all.
        printer->signal(SIGINT);
        EXPECT_EQ(printer->wait(10s), 0);
        EXPECT_FALSE(fs::exists(node)) << "the virtual printer left its node behind";
        const std::string shown = printer->out();
        outputs.push_back(shown);
        EXPECT_NE(shown.find("\"SN\": \"" + deviceName(i) + "\""), std::string::npos) << shown;
        EXPECT_NE(shown.find("\"Pass\": \"***\""), std::string::npos) << shown;
    }
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);
}

// The frames a device received are whole writes of one identity: its configuration frame and its identity
// frame, maybe more than once (the same identity written again after a stop), and the last write whole.
bool holdsOnlyWritesOf(const ByteBuffer& received, const ByteBuffer& frames, std::size_t configLength) {
    std::size_t pos = 0;
    bool endsWhole = false;
    while (pos < received.size()) {
        const bool config =
            received.size() - pos >= configLength &&
            std::equal(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(configLength),
                       received.begin() + static_cast<std::ptrdiff_t>(pos));
        const std::size_t snLength = frames.size() - configLength;
        const bool sn = received.size() - pos >= snLength &&
                        std::equal(frames.begin() + static_cast<std::ptrdiff_t>(configLength), frames.end(),
                                   received.begin() + static_cast<std::ptrdiff_t>(pos));
        if (!config && !sn) {
            return false;
        }
        pos += config ? configLength : snLength;
        endsWhole = sn;
    }
    return endsWhole;
}

// A crash, a killed process or a power cut at any moment: the batch is killed again and again, at random and
// at the moments that matter most (right after a device received its frames, right after the journal
// recorded an attempt that is starting), and now and then the journal loses the record it was writing, as a
// power cut leaves it. Each time the same command starts the batch again; the operator detaches a device only
// when the batch says it was written.
TEST_F(BatchTest, KilledAtAnyMomentAndStartedAgainEveryIdentityIsWrittenExactlyOnce) {
    constexpr int killsWanted = 100;
    // A round writes at most one identity, killed or not, and one round in ten is not a kill (about 11 before
    // the last kill, hardly ever 60): with this many identities the batch does not complete before it has
    // been killed `killsWanted` times.
    constexpr int identities = killsWanted + 60;
    const std::uint32_t seed = static_cast<std::uint32_t>(std::random_device{}());
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };

    writeList(identities, list);

    struct Device {
        int minor;
        FifoCapture* printer;
    };
    const auto receivedNow = [](const FifoCapture& device) { return device.waitForBytes(SIZE_MAX, 0ms); };
    std::optional<Device> attached;
    int nextMinor = 0;
    int nextSerial = 0;
    std::map<std::string, int> releasedWith; // identity -> devices detached with it written
    std::vector<std::pair<ByteBuffer, std::string>>
        detached; // what each detached device holds, and its identity
    int kills = 0;
    int torn = 0;
    std::uintmax_t acknowledged = 0; // the journal's length when the batch last told the operator something
    std::unique_ptr<RunningProgram> batch;
    bool complete = false;

    // What the operator does on the batch's word: a device written (or, after a restart, one the journal says
    // holds an identity) is detached, its identity noted.
    const auto handle = [&](const Json& event) {
        const std::string action = event.value("action", "");
        const bool written = action == "batch-write" && event.value("outcome", "") == "written";
        // A unit written just before a kill, still attached after the restart: the batch knows it by its
        // serial number and says what it carries.
        const bool detach = (action == "batch-wait" && event.value("wait", "") == "detach") ||
                            (action == "batch-refused" && event.value("reason", "") == "carries");
        if (isProgress(event)) {
            return;
        }
        if (written || detach) {
            ASSERT_TRUE(attached);
            acknowledged = fs::file_size(journal);
            const std::string identity = event.value("identity", "");
            ++releasedWith[identity];
            attached->printer->waitForBytes(framesOf(std::stoi(identity.substr(4)), brokerUrl).size(), 3s);
            std::this_thread::sleep_for(20ms);
            detached.emplace_back(receivedNow(*attached->printer), identity);
            line.unplug(attached->minor);
            attached.reset();
        } else if (event.value("outcome", "") == "complete") {
            complete = true;
            // Killed after the last record, before it could say so: the journal tells what the device holds.
            if (attached && !receivedNow(*attached->printer).empty()) {
                const JournalReading reading = readJournal(fileText(journal));
                ASSERT_FALSE(reading.contents.attempts.empty());
                const std::string identity = reading.contents.attempts.back().identity;
                ++releasedWith[identity];
                detached.emplace_back(receivedNow(*attached->printer), identity);
            }
        } else if (const std::string wait = event.value("wait", "");
                   !(action == "batch-wait" && (wait == "attach" || wait == "kept-unit")) &&
                   action != "batch-kept") {
            // Besides asking for a unit, a restarted batch names the identities it keeps for units whose
            // writes a kill cut off.
            ADD_FAILURE() << "unexpected result: " << event.dump();
        }
    };

    for (int round = 0; !complete && round < 3000 && !HasFailure(); ++round) {
        if (!batch) {
            batch = start(batchArguments(list));
        }
        if (!attached) {
            // Each unit with a serial number of its own, in one of four sockets.
            attached = Device{nextMinor, &line.plugUnit(nextMinor, "UNIT-" + std::to_string(nextSerial++),
                                                        "1-1." + std::to_string(nextMinor + 1))};
            nextMinor = (nextMinor + 1) % 4;
        }
        const bool killThisRound = kills < killsWanted && chance(90);
        if (!killThisRound) {
            handle(nextAnyEvent(*batch, 15s));
            continue;
        }
        const int way = static_cast<int>(random() % 3);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 250);
        const std::uintmax_t journalBefore = fs::exists(journal) ? fs::file_size(journal) : 0;
        const std::size_t bytesBefore = receivedNow(*attached->printer).size();
        while (std::chrono::steady_clock::now() < until) {
            const std::uintmax_t journalNow = fs::exists(journal) ? fs::file_size(journal) : 0;
            if ((way == 1 && receivedNow(*attached->printer).size() > bytesBefore) ||
                (way == 2 && journalNow > journalBefore)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        batch->signal(SIGKILL);
        batch->wait(10s);
        ++kills;
        // What the batch said before it died, the operator acted on.
        while (const std::optional<std::string> said = batch->nextLine(0ms)) {
            handle(Json::parse(*said, nullptr, false));
        }
        finish(batch);
        // A power cut takes the record being written with it: never one the operator was already told of.
        const std::string text = fileText(journal);
        const std::size_t lastStart = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2) + 1;
        if (chance(35) && !text.empty() && lastStart >= acknowledged && lastStart < text.size()) {
            fs::resize_file(journal, lastStart + random() % (text.size() - lastStart));
            ++torn;
        }
    }
    ASSERT_TRUE(complete) << "the batch did not finish";
    if (batch) { // else it said so just before a kill took it
        EXPECT_EQ(finish(batch), 0);
    }
    std::printf("[   INFO   ] survived %d kills, %d of them with a torn journal record\n", kills, torn);
    EXPECT_EQ(kills, killsWanted);

    // Every identity went out, each on exactly one device, and every device holds writes of one identity
    // only.
    ASSERT_EQ(releasedWith.size(), static_cast<std::size_t>(identities));
    for (const auto& [identity, devices] : releasedWith) {
        EXPECT_EQ(devices, 1) << identity;
    }
    for (const auto& [received, identity] : detached) {
        const int index = std::stoi(identity.substr(4));
        const ByteBuffer frames = framesOf(index, brokerUrl);
        const std::size_t ownConfig = frames.size() - makePrinterSnFrame(identity).size();
        EXPECT_TRUE(holdsOnlyWritesOf(received, frames, ownConfig)) << identity;
    }
    // The journal records each identity as written once, and says nothing it cannot know: never two
    // identities claimed for one serial, never one identity claimed for two serials.
    const JournalReading reading = readJournal(fileText(journal));
    ASSERT_FALSE(reading.problem);
    std::set<std::size_t> writtenRows;
    std::map<std::string, std::set<std::size_t>> rowsOfSerial;
    std::map<std::size_t, std::set<std::string>> serialsOfRow;
    for (const Attempt& attempt : reading.contents.attempts) {
        if (attempt.outcome == AttemptOutcome::Written) {
            EXPECT_TRUE(writtenRows.insert(attempt.row).second) << "row " << attempt.row << " written twice";
        }
        EXPECT_NE(attempt.outcome, AttemptOutcome::Pending);
        EXPECT_FALSE(attempt.unit.serial.empty()) << "row " << attempt.row;
        if (attempt.outcome != AttemptOutcome::Failed) {
            rowsOfSerial[attempt.unit.serial].insert(attempt.row);
            serialsOfRow[attempt.row].insert(attempt.unit.serial);
        }
    }
    EXPECT_EQ(writtenRows.size(), static_cast<std::size_t>(identities));
    for (const auto& [serial, rowsOfIt] : rowsOfSerial) {
        EXPECT_EQ(rowsOfIt.size(), 1U) << serial << " was given more than one identity";
    }
    for (const auto& [row, serials] : serialsOfRow) {
        EXPECT_EQ(serials.size(), 1U) << "row " << row << " went to more than one unit";
    }
}

// A unit written and attached again, in another socket, is refused with what it carries; nothing reaches it.
TEST_F(BatchTest, AWrittenUnitAttachedAgainIsRefused) {
    writeList(2, list);
    auto batch = start(batchArguments(list));
    ASSERT_EQ(nextAnyEvent(*batch).value("wait", ""), "attach");
    FifoCapture& first = line.plugUnit(0, "X5Q1-0001", "1-1.1");
    const Json written = nextEvent(*batch);
    EXPECT_EQ(written.value("outcome", ""), "written") << written.dump();
    EXPECT_EQ(written.value("serial", ""), "X5Q1-0001");
    EXPECT_EQ(written.value("slot", ""), "1-1.1");
    EXPECT_EQ(holding(first, framesOf(0, brokerUrl).size()), framesOf(0, brokerUrl));
    line.unplug(0);

    FifoCapture& again = line.plugUnit(1, "X5Q1-0001", "1-1.2");
    const Json refused = nextEvent(*batch);
    EXPECT_EQ(refused.value("action", ""), "batch-refused") << refused.dump();
    EXPECT_EQ(refused.value("reason", ""), "carries");
    EXPECT_EQ(refused.value("identity", ""), deviceName(0));
    EXPECT_NE(refused.value("message", "").find("already carries " + deviceName(0)), std::string::npos);
    EXPECT_TRUE(again.quietBytes().empty()) << "the unit was written again";
    line.unplug(1);

    FifoCapture& next = line.plugUnit(2, "X5Q1-0002", "1-1.2");
    EXPECT_EQ(nextEvent(*batch).value("identity", ""), deviceName(1));
    EXPECT_EQ(holding(next, framesOf(1, brokerUrl).size()), framesOf(1, brokerUrl));
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);
}

// The tool is killed while a unit is written (a stalled one: the write waits). Another unit gets the next
// identity; the report lists the one set aside with its unit; when the same unit comes back it gets the same
// identity again, recorded as such.
TEST_F(BatchTest, AnInterruptedAttemptIsSettledByTheSameUnit) {
    writeList(2, list);
    auto batch = start(batchArguments(list));
    ASSERT_EQ(nextAnyEvent(*batch).value("wait", ""), "attach");
    line.plugStalledUnit(0, "SN-STALL", "1-1.1");
    ASSERT_TRUE(fileComesToHold(journal, "writing")) << fileText(journal);
    finish(batch, SIGKILL);
    line.unplug(0);

    FifoCapture& other = line.plugUnit(1, "SN-OTHER", "1-1.2");
    batch = start(batchArguments(list));
    const Json written = nextEvent(*batch);
    EXPECT_EQ(written.value("identity", ""), deviceName(1)) << written.dump();
    EXPECT_EQ(holding(other, framesOf(1, brokerUrl).size()), framesOf(1, brokerUrl));
    const Json summary = report();
    ASSERT_EQ(summary["setAside"].size(), 1U) << summary.dump();
    EXPECT_EQ(summary["setAside"][0].value("identity", ""), deviceName(0));
    EXPECT_EQ(summary["setAside"][0].value("serial", ""), "SN-STALL");
    line.unplug(1);
    const Json waiting = nextEvent(*batch);
    EXPECT_EQ(waiting.value("wait", ""), "kept-unit") << waiting.dump();
    EXPECT_EQ(waiting.value("serial", ""), "SN-STALL");

    FifoCapture& back = line.plugUnit(0, "SN-STALL", "1-1.3");
    const Json again = nextEvent(*batch);
    EXPECT_EQ(again.value("identity", ""), deviceName(0)) << again.dump();
    EXPECT_EQ(again.value("again", false), true);
    EXPECT_EQ(holding(back, framesOf(0, brokerUrl).size()), framesOf(0, brokerUrl));
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);
    EXPECT_TRUE(report()["setAside"].empty());
}

// The operator is told of an interrupted unit by its slot (and serial, when it has one), never by its node
// alone; and of an identity kept for its unit with that unit, whenever the batch waits for it: with nothing
// else left, when another unit gets nothing for it, and when a later run starts.
TEST_F(BatchTest, AnIdentityKeptForAUnitIsNamedWithItsSlotWheneverTheBatchWaitsForIt) {
    writeList(3, list);
    auto batch = start(batchArguments(list));
    ASSERT_EQ(nextAnyEvent(*batch).value("wait", ""), "attach");
    // One after the other, so that the unit with the serial has row 2.
    line.plugStalledUnit(0, "SN-STALL", "1-1.1");
    ASSERT_TRUE(fileComesToHold(journal, "claim=1")) << fileText(journal);
    line.plugStalledUnit(1, "", "1-1.4");
    ASSERT_TRUE(fileComesToHold(journal, "claim=2")) << fileText(journal);
    finish(batch, SIGKILL);
    line.unplug(0);
    line.unplug(1);

    batch = start(batchArguments(list));
    for (const auto& [minor, serial] : {std::pair{2, "SN-OTHER"}, std::pair{3, "SN-FOURTH"}}) {
        line.plugUnit(minor, serial, "1-1.2");
        const Json written = nextEvent(*batch);
        EXPECT_EQ(written.value("outcome", ""), "written") << written.dump();
        line.unplug(minor);
    }
    const Json kept = nextAnyEvent(*batch);
    EXPECT_EQ(kept.value("wait", ""), "kept-unit") << kept.dump();
    EXPECT_EQ(kept.value("slot", ""), "1-1.1");
    EXPECT_EQ(kept.value("serial", ""), "SN-STALL");
    line.plugUnit(4, "SN-FIFTH", "1-1.3");
    const Json nothing = nextAnyEvent(*batch);
    EXPECT_EQ(nothing.value("wait", ""), "free-identity") << nothing.dump();
    EXPECT_NE(nothing.value("message", "")
                  .find("kept for the units whose writes were cut off (row 2 (" + deviceName(0) +
                        ") for the unit at slot 1-1.1 (serial SN-STALL))"),
              std::string::npos)
        << nothing.dump();
    EXPECT_EQ(finish(batch, SIGINT), 6);
    const std::string restarted = outputs.back();
    for (const std::string& said : std::vector<std::string>{
             "was being written to slot 1-1.1 (serial SN-STALL) when the tool stopped",
             "was being written to slot 1-1.4 (no serial) when the tool stopped",
             "Row 2 (" + deviceName(0) +
                 ") is kept for the unit at slot 1-1.1 (serial SN-STALL), whose write was "
                 "cut off, and nothing else is left to write: attach that unit again."}) {
        EXPECT_NE(restarted.find(said), std::string::npos) << said << " not in:\n" << restarted;
    }
    EXPECT_EQ(restarted.find("/lp"), std::string::npos) << "a node named:\n" << restarted;
    line.unplug(4);

    // A later run says what it waits for at once, and the unit itself settles it.
    batch = start(batchArguments(list));
    const Json reminded = nextAnyEvent(*batch);
    EXPECT_EQ(reminded.value("wait", ""), "kept-unit") << reminded.dump();
    FifoCapture& back = line.plugUnit(0, "SN-STALL", "1-1.1");
    const Json again = nextEvent(*batch);
    EXPECT_EQ(again.value("identity", ""), deviceName(0)) << again.dump();
    EXPECT_EQ(again.value("again", false), true);
    EXPECT_EQ(holding(back, framesOf(0, brokerUrl).size()), framesOf(0, brokerUrl));
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);
    EXPECT_NE(outputs.back().find("is kept for the unit at slot 1-1.1 (serial SN-STALL)"), std::string::npos)
        << outputs.back();
}

// A unit pulled out during its write (a stalled one) and attached again in another socket before that write
// ended: the batch tells the device it is the same unit as the one being written, settles the write, and goes
// on; the journal is sound, and exit code 7 is not for this. The batch is held still from the start of the
// write until the unit is in its new socket, and the write stalls on, so that the batch sees the move before
// the write's outcome.
TEST_F(BatchTest, AUnitAttachedAgainWhileItsWriteIsUnderWayIsToldItIsTheSameUnit) {
    writeList(1, list);
    auto batch = start(batchArguments(list));
    ASSERT_EQ(nextAnyEvent(*batch).value("wait", ""), "attach");
    line.plugStalledUnit(0, "SN-MOVED", "1-1.1");
    std::optional<std::string> said; // the write has begun, its claim recorded
    do {
        said = batch->nextLine(eventLimit);
    } while (said && said->find("\"action\":\"batch-writing\"") == std::string::npos);
    ASSERT_TRUE(said) << batch->err();
    batch->signal(SIGSTOP);
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         !batch->isStopped() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(batch->isStopped());
    line.pullOutStalled(0);
    FifoCapture& moved = line.plugUnit(1, "SN-MOVED", "1-1.2");
    batch->signal(SIGCONT);

    const Json refused = nextEvent(*batch);
    EXPECT_EQ(refused.value("action", ""), "batch-refused") << refused.dump();
    EXPECT_EQ(refused.value("reason", ""), "same-unit") << refused.dump();
    EXPECT_EQ(refused.value("other", ""), (line.root() / "dev" / "usb" / "lp0").string()) << refused.dump();
    const Json failed = nextEvent(*batch);
    EXPECT_EQ(failed.value("outcome", ""), "write-failed") << failed.dump();
    EXPECT_EQ(failed.value("serial", ""), "SN-MOVED");
    EXPECT_TRUE(moved.quietBytes().empty()) << "the unit was written in its new socket";
    line.unplug(1);

    FifoCapture& next = line.plugUnit(2, "SN-NEXT", "1-1.2");
    const Json written = nextEvent(*batch);
    EXPECT_EQ(written.value("outcome", ""), "written") << written.dump();
    EXPECT_EQ(written.value("identity", ""), deviceName(0));
    EXPECT_EQ(holding(next, framesOf(0, brokerUrl).size()), framesOf(0, brokerUrl));
    EXPECT_EQ(nextEvent(*batch).value("outcome", ""), "complete");
    EXPECT_EQ(finish(batch), 0);
    EXPECT_FALSE(readJournal(fileText(journal)).problem);
}

// Eight units attached together on the fixture's hub, and the office printer beside them: each unit gets an
// identity of its own, the office printer nothing but a word that it is left alone.
TEST_F(BatchTest, EightUnitsWithDistinctSerialsAreWrittenAtOnce) {
    writeList(10, list);
    std::vector<std::string> arguments = batchArguments(list);
    std::string slots;
    for (int i = 1; i <= 8; ++i) {
        slots += (slots.empty() ? "" : ",") + ("1-1." + std::to_string(i));
    }
    arguments.insert(arguments.end(), {"--slots", slots, "--require-serial"});
    FifoCapture& office = line.plugUnit(9, "OFFICE-1", "2-1");
    auto batch = start(arguments);
    const Json leftAlone = nextAnyEvent(*batch);
    EXPECT_EQ(leftAlone.value("action", ""), "batch-left-alone") << leftAlone.dump();
    EXPECT_EQ(leftAlone.value("serial", ""), "OFFICE-1") << leftAlone.dump();
    EXPECT_EQ(leftAlone.value("slot", ""), "2-1") << leftAlone.dump();
    ASSERT_EQ(nextAnyEvent(*batch).value("wait", ""), "attach");
    std::vector<FifoCapture*> units;
    for (int i = 0; i < 8; ++i) {
        units.push_back(&line.plugUnit(i, "HUB-" + std::to_string(i), "1-1." + std::to_string(i + 1)));
    }
    std::map<std::string, std::string> identityOfSerial;
    for (int i = 0; i < 8; ++i) {
        const Json event = nextEvent(*batch);
        ASSERT_EQ(event.value("outcome", ""), "written") << event.dump();
        identityOfSerial[event.value("serial", "")] = event.value("identity", "");
    }
    ASSERT_EQ(identityOfSerial.size(), 8U);
    std::set<std::string> identities;
    for (int i = 0; i < 8; ++i) {
        const std::string identity = identityOfSerial["HUB-" + std::to_string(i)];
        identities.insert(identity);
        const int index = std::stoi(identity.substr(4));
        EXPECT_EQ(holding(*units[static_cast<std::size_t>(i)], framesOf(index, brokerUrl).size()),
                  framesOf(index, brokerUrl))
            << identity;
    }
    EXPECT_EQ(identities.size(), 8U);
    EXPECT_TRUE(office.quietBytes().empty()) << "the office printer was written";
    EXPECT_EQ(finish(batch, SIGINT), 6);
}

} // namespace
