// The batch engine on a station in memory: device after device, a device that is there but cannot be opened,
// one that changes between the listing and the open, a stop request in every wait, and a journal that fails,
// is deleted or replaced under the batch.

#include "device/frames.h"
#include "line/batch_run.h"
#include "line/journal_store.h"
#include "tests/portable/memory_station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::u16string journalPath = u"/line/batch.journal";
const PresentDevice lp0{u"/dev/usb/lp0", std::nullopt, {}, {}};
const PresentDevice lp1{u"/dev/usb/lp1", std::nullopt, {}, {}};

// What the run reported, one line an event.
class RecordingObserver final : public BatchObserver {
public:
    void interrupted(const Claim& claim) override { said("interrupted " + claim.identity.identity); }
    void started(PageKind, BatchProgress progress) override { said("started " + counts(progress)); }
    void waitingForAttach(const ListedIdentity& next, BatchProgress) override {
        said("attach " + next.identity);
    }
    void waitingForDetach(const PresentDevice& device, const Claim& last, BatchProgress) override {
        said("detach " + path(device) + " " + last.identity.identity);
    }
    void cannotOpen(const UnopenableDevice& device, BatchProgress) override {
        static constexpr const char* problems[] = {"busy", "permission", "gone", "not-a-device", "other"};
        said("cannot open " + path(device.device) + " " + problems[static_cast<int>(device.problem)]);
    }
    void writeEnded(const WriteEnded& write) override {
        said((write.outcome == WriteOutcome::Written ? "written " : "failed ") +
             std::string(write.claim.again ? "again " : "") + write.claim.identity.identity + " " +
             path(write.device) + " " + counts(write.progress));
    }
    void unitRefused(const RefusedUnit& refused, BatchProgress) override {
        said("refused " + path(refused.device) +
             (refused.reason == UnitRefusal::WithoutSerial
                  ? " without-serial"
                  : " same-unit-as " + std::string(refused.other.begin(), refused.other.end())));
    }
    void alreadyCarries(const PresentDevice& device, const CarriedIdentity& carried, BatchProgress) override {
        said((carried.underWay ? "under way elsewhere " : "carries ") + path(device) + " " +
             carried.identity.identity);
    }
    void unitLeftAlone(const LeftAloneUnit& unit, BatchProgress) override {
        said("left alone " + path(unit.device));
    }
    void detached(const PresentDevice& device) override { detaches.push_back(path(device)); }
    void nothingFree(const PresentDevice& device, BatchProgress) override {
        said("nothing free " + path(device));
    }
    void keptForUnits(const std::vector<Claim>& kept, bool onlyThese, BatchProgress) override {
        for (const Claim& claim : kept) {
            said((onlyThese ? "only kept " : "kept ") + claim.identity.identity + " for " +
                 claim.unit.serial + " in " + claim.unit.slot);
        }
    }
    void keptForOthers(const PresentDevice& device, const std::vector<Claim>& kept, BatchProgress) override {
        std::string identities;
        for (const Claim& claim : kept) {
            identities += " " + claim.identity.identity + " for " + claim.unit.serial;
        }
        said("kept for others, not " + path(device) + ":" + identities);
    }
    void storeUnreachable(const StoreFailure& failure, BatchProgress) override {
        said("unreachable " + failure.reason);
    }
    void storeReachable(BatchProgress) override { said("reachable"); }
    void outcomePending(const Claim& claim, const PresentDevice& device) override {
        said("pending " + claim.identity.identity + " " + path(device));
    }
    void ended(const BatchEnd& end) override {
        static constexpr const char* kinds[] = {"complete", "stopped", "store-failure", "outcome-lost"};
        said(std::string("ended ") + kinds[static_cast<int>(end.kind)] + " " + counts(end.progress));
    }

    std::vector<std::string> events;
    std::vector<std::string> detaches; // the devices said to be detached, in order

private:
    void said(std::string event) { events.push_back(std::move(event)); }
    static std::string path(const PresentDevice& device) {
        return std::string(device.path.begin(), device.path.end());
    }
    static std::string counts(BatchProgress progress) {
        return std::to_string(progress.written) + "/" + std::to_string(progress.total);
    }
};

class BatchRunTest : public testing::Test {
protected:
    void SetUp() override { station.present.clear(); }

    static IdentityList list(int rows) {
        std::string csv = "ProductKey,DeviceName,DeviceSecret\r\n";
        for (int i = 1; i <= rows; ++i) {
            csv += "a1B2c3,dev-0" + std::to_string(i) + ",Sx-s3cret-" + std::to_string(i) + "\r\n";
        }
        IdentityList made = readIdentityList(PageKind::PrinterAlibabaCloud, csv, {{u"subTopic", u"get"}});
        EXPECT_TRUE(made.problems.empty());
        return made;
    }

    static BatchDescription describe(const IdentityList& identities) {
        return {{"printer-alibaba", identities.devices.size(), identities.listFingerprint,
                 identities.settingsFingerprint, identities.lastRow()},
                identities.identities()};
    }

    // Opens the journal and runs the batch once.
    BatchEnd run(const IdentityList& identities, BatchTiming timing = {}, UnitRules rules = {}) {
        JournalStoreOpening opening = openJournalStore(station, journalPath, describe(identities));
        EXPECT_TRUE(opening.store) << static_cast<int>(*opening.refusal);
        if (!opening.store) {
            return {};
        }
        BatchRun batch(station, *opening.store, identities, observer, timing, std::move(rules));
        return batch.run();
    }

    // The devices each unit's frames went to, by device.
    std::map<std::u16string, std::vector<ByteBuffer>> framesByDevice() const {
        std::map<std::u16string, std::vector<ByteBuffer>> by;
        for (std::size_t i = 0; i < station.frames.size(); ++i) {
            by[station.frameDevices[i]].push_back(station.frames[i]);
        }
        return by;
    }

    JournalContents journal() const {
        const JournalReading reading = readJournal(station.fileText(journalPath));
        EXPECT_FALSE(reading.problem);
        return reading.contents;
    }

    // The operator: detaches a device that was written, attaches the next one at lp0.
    void operateTheLine() {
        station.onWait = [](MemoryStation& host) {
            host.present =
                host.present.empty() ? std::vector<PresentDevice>{lp0} : std::vector<PresentDevice>{};
        };
    }

    static ByteBuffer snFrame(const char* identity) { return makePrinterSnFrame(identity); }

    MemoryStation station;
    RecordingObserver observer;
};

TEST_F(BatchRunTest, EachIdentityGoesToTheNextDeviceAndIsRecordedBeforeAndAfter) {
    const IdentityList identities = list(2);
    operateTheLine();
    const BatchEnd end = run(identities);
    EXPECT_EQ(end.kind, BatchEndKind::Complete);
    EXPECT_EQ(
        observer.events,
        (std::vector<std::string>{"started 0/2", "attach dev-01", "written dev-01 /dev/usb/lp0 1/2",
                                  "attach dev-02", "written dev-02 /dev/usb/lp0 2/2", "ended complete 2/2"}));
    ASSERT_EQ(station.frames.size(), 4U);
    EXPECT_EQ(station.frames[1], snFrame("dev-01"));
    EXPECT_EQ(station.frames[3], snFrame("dev-02"));
    const JournalContents contents = journal();
    ASSERT_EQ(contents.attempts.size(), 2U);
    EXPECT_EQ(contents.attempts[1].row, 3U);
    EXPECT_EQ(contents.attempts[1].unit.device, "/dev/usb/lp0");
    EXPECT_EQ(contents.attempts[1].outcome, AttemptOutcome::Written);
    EXPECT_FALSE(station.isOpen);
}

// A device that is there but cannot be opened (busy, not the user's to write to, gone while listed, any other
// reason) is said once, with its reason; nothing is recorded for it, it is tried at most a few times a
// second, and it is written as soon as it can be opened.
TEST_F(BatchRunTest, ADeviceThatCannotBeOpenedIsSaidOnceTriedNowAndThenAndWrittenOnceItOpens) {
    const std::vector<std::pair<OpenProblem, std::string>> cases{{OpenProblem::Busy, "busy"},
                                                                 {OpenProblem::Permission, "permission"},
                                                                 {OpenProblem::Gone, "gone"},
                                                                 {OpenProblem::NotADevice, "not-a-device"},
                                                                 {OpenProblem::Other, "other"}};
    for (const auto& [problem, name] : cases) {
        SCOPED_TRACE(name);
        station = MemoryStation();
        observer = RecordingObserver();
        station.present = {lp0};
        station.refusing[lp0.path] = problem;
        station.onWait = [](MemoryStation& host) {
            if (host.elapsed >= std::chrono::seconds(5)) {
                host.refusing.clear();
            }
        };
        const IdentityList identities = list(1);
        EXPECT_EQ(run(identities).kind, BatchEndKind::Complete);
        EXPECT_EQ(observer.events,
                  (std::vector<std::string>{"started 0/1", "cannot open /dev/usb/lp0 " + name,
                                            "written dev-01 /dev/usb/lp0 1/1", "ended complete 1/1"}));
        // Five seconds of a device refusing: at most four tries a second, not one each time the devices are
        // looked at, but tried all along.
        EXPECT_LE(station.opens, 5 * 4 + 2);
        EXPECT_GE(station.opens, 5 * 2);
        EXPECT_EQ(journal().attempts.size(), 1U);
    }
}

// A device that appears before it is ready (its reader not started, its permissions not set yet) is tried
// again quietly for a moment before anything is said.
TEST_F(BatchRunTest, ADeviceNotReadyTheMomentItAppearsIsWrittenWithoutAWord) {
    station.present = {lp0};
    station.refusing[lp0.path] = OpenProblem::Busy;
    station.onWait = [](MemoryStation& host) { host.refusing.clear(); };
    EXPECT_EQ(run(list(1)).kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started 0/1", "written dev-01 /dev/usb/lp0 1/1",
                                                         "ended complete 1/1"}));
}

// The journal names the device that was written, and a device that takes another's place in the order (or
// goes) between the look at the devices present and the open is given nothing meant for another.
TEST_F(BatchRunTest, ADeviceThatChangesBetweenTheListingAndTheOpenGetsNothingMeantForAnother) {
    struct Case {
        const char* name;
        std::function<void(MemoryStation&)> change;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        {"another device attached ahead of it",
         [](MemoryStation& host) { host.present.insert(host.present.begin(), lp0); },
         {"started 0/2", "written dev-01 /dev/usb/lp1 1/2", "written dev-02 /dev/usb/lp0 2/2",
          "ended complete 2/2"}},
        {"it went, and another came in its place in the order",
         [](MemoryStation& host) { host.present = {lp0}; },
         {"started 0/2", "written dev-01 /dev/usb/lp0 1/2", "ended stopped 1/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station = MemoryStation();
        observer = RecordingObserver();
        station.present = {lp1};
        station.onList = [change = c.change, changed = false](MemoryStation& host) mutable {
            if (!changed) {
                changed = true;
                change(host);
            }
        };
        station.waitsBeforeStop = 10;
        run(list(2));
        EXPECT_EQ(observer.events, c.events);
        const JournalContents contents = journal();
        ASSERT_FALSE(contents.attempts.empty());
        for (std::size_t i = 0; i < station.frames.size(); ++i) {
            const std::size_t attempt = i / 2;
            ASSERT_LT(attempt, contents.attempts.size());
            EXPECT_EQ(std::string(station.frameDevices[i].begin(), station.frameDevices[i].end()),
                      contents.attempts[attempt].unit.device)
                << "frame " << i;
        }
    }
}

// Ctrl+C ends every wait: for a device to be attached, for one written to be detached, for one that cannot be
// opened, for one left from before a restart, and for one that has just appeared and is not ready.
TEST_F(BatchRunTest, AStopRequestEndsEveryWait) {
    struct Case {
        const char* name;
        std::vector<PresentDevice> present;
        std::map<std::u16string, OpenProblem> refusing;
        bool writtenBefore;
        std::size_t frames;
    };
    const std::vector<Case> cases{
        {"waiting for a device", {}, {}, false, 0},
        {"waiting for the device written to be detached", {lp0}, {}, false, 2},
        {"waiting for a device that cannot be opened", {lp0}, {{lp0.path, OpenProblem::Busy}}, false, 0},
        {"waiting for a device left from before to be detached", {lp0}, {}, true, 0},
    };
    for (const Case& c : cases) {
        for (const int stopAfter : {0, 1, 20}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", stopped after " << stopAfter << " waits");
            station = MemoryStation();
            observer = RecordingObserver();
            const IdentityList identities = list(2);
            if (c.writtenBefore) {
                station.present = {lp0};
                station.waitsBeforeStop = 0;
                run(identities); // dev-01 written to lp0, which is still attached; then stopped
                station.stop = false;
                station.frames.clear();
                station.waits = 0;
            }
            station.present = c.present;
            station.refusing = c.refusing;
            station.waitsBeforeStop = stopAfter;
            const BatchEnd end = run(identities);
            EXPECT_EQ(end.kind, BatchEndKind::Stopped);
            EXPECT_EQ(station.waits, stopAfter + 1) << "the batch waited on after the stop request";
            EXPECT_EQ(station.frames.size(), c.frames);
            EXPECT_FALSE(station.isOpen);
        }
    }
}

TEST_F(BatchRunTest, ADeviceLeftAttachedFromBeforeARestartIsWaitedForUntilItIsDetached) {
    const IdentityList identities = list(2);
    station.present = {lp0};
    station.waitsBeforeStop = 0;
    run(identities);
    ASSERT_EQ(station.frames.size(), 2U);

    observer = RecordingObserver();
    station.stop = false;
    station.waits = 0;
    station.waitsBeforeStop = -1;
    station.onWait = [](MemoryStation& host) {
        // Detached after a while, and a new device attached after another.
        host.present = host.waits < 3   ? std::vector<PresentDevice>{lp0}
                       : host.waits < 5 ? std::vector<PresentDevice>{}
                                        : std::vector<PresentDevice>{lp0};
    };
    EXPECT_EQ(run(identities).kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 1/2", "detach /dev/usb/lp0 dev-01", "attach dev-02",
                                        "written dev-02 /dev/usb/lp0 2/2", "ended complete 2/2"}));
}

TEST_F(BatchRunTest, AnAttemptCutOffByACrashIsRecordedAsInterruptedAndItsIdentityGoesToTheNextDevice) {
    const IdentityList identities = list(2);
    station.present = {lp0};
    station.files[journalPath] = std::make_shared<MemoryStation::File>();
    {
        JournalStoreOpening opening = openJournalStore(station, journalPath, describe(identities));
        ASSERT_TRUE(opening.store);
        ASSERT_TRUE(opening.store->claim(unitAt("/dev/usb/lp0")).claim); // and then the tool died
    }
    station.waitsBeforeStop = 0;
    run(identities);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"interrupted dev-01", "started 0/2",
                                        "written dev-01 /dev/usb/lp0 1/2", "ended stopped 1/2"}));
    const JournalContents contents = journal();
    ASSERT_EQ(contents.attempts.size(), 2U);
    EXPECT_EQ(contents.attempts[0].outcome, AttemptOutcome::Interrupted);
    EXPECT_EQ(contents.attempts[1].outcome, AttemptOutcome::Written);
}

// Nothing goes to a device without its claim on record: a journal that can no longer be written to, or whose
// path no longer leads to it, stops the batch before the next device gets a byte.
TEST_F(BatchRunTest, AJournalThatCannotTakeTheClaimStopsTheBatchBeforeTheDeviceIsWritten) {
    struct Case {
        const char* name;
        std::function<void(MemoryStation&)> fault;
        StoreProblem problem;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"the file system turned read-only",
         [](MemoryStation& host) {
             host.files[journalPath]->appendsBeforeFailure = 0;
             host.files[journalPath]->failure = "Read-only file system";
         },
         StoreProblem::CannotWrite, "Read-only file system"},
        {"the journal deleted", [](MemoryStation& host) { host.files.erase(journalPath); },
         StoreProblem::Replaced, ""},
        {"the journal replaced by another file",
         [](MemoryStation& host) {
             host.files[journalPath] = std::make_shared<MemoryStation::File>(*host.files[journalPath]);
         },
         StoreProblem::Replaced, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station = MemoryStation();
        observer = RecordingObserver();
        station.present = {lp0};
        station.onWait = [&c, faulted = false](MemoryStation& host) mutable {
            if (!faulted) {
                faulted = true;
                c.fault(host); // while the first device is detached and the second attached
            }
            host.present = {lp1};
        };
        const BatchEnd end = run(list(2));
        EXPECT_EQ(end.kind, BatchEndKind::StoreFailure);
        ASSERT_TRUE(end.store);
        EXPECT_EQ(end.store->problem, c.problem);
        EXPECT_EQ(end.store->reason, c.reason);
        EXPECT_EQ(station.frames.size(), 2U) << "the second device was written";
        EXPECT_FALSE(station.isOpen);
    }
}

TEST_F(BatchRunTest, AnOutcomeThatCannotBeRecordedEndsTheBatchNamingTheClaim) {
    station.present = {lp0};
    station.files[journalPath] = std::make_shared<MemoryStation::File>();
    station.files[journalPath]->appendsBeforeFailure = 3; // batch, session, writing
    const BatchEnd end = run(list(2));
    EXPECT_EQ(end.kind, BatchEndKind::OutcomeLost);
    ASSERT_TRUE(end.claim);
    EXPECT_EQ(end.claim->identity.identity, "dev-01");
    EXPECT_EQ(end.claim->unit.device, "/dev/usb/lp0");
    EXPECT_EQ(station.frames.size(), 2U);
}

TEST_F(BatchRunTest, AFailedWriteIsRecordedAndItsIdentityGoesToTheNextDevice) {
    operateTheLine();
    station.failingWrite = 1;
    EXPECT_EQ(run(list(1)).kind, BatchEndKind::Complete);
    EXPECT_EQ(
        observer.events,
        (std::vector<std::string>{"started 0/1", "attach dev-01", "failed dev-01 /dev/usb/lp0 0/1",
                                  "attach dev-01", "written dev-01 /dev/usb/lp0 1/1", "ended complete 1/1"}));
    const JournalContents contents = journal();
    ASSERT_EQ(contents.attempts.size(), 2U);
    EXPECT_EQ(contents.attempts[0].outcome, AttemptOutcome::Failed);
    EXPECT_EQ(contents.attempts[0].reason, "write-failed");
}

// Units known by their serial numbers.
const LineUnit unitA = unitWithSerial("/dev/usb/lp0", "SN-A", "1-1.1");
const LineUnit unitB = unitWithSerial("/dev/usb/lp1", "SN-B", "1-1.2");

// Eight units attached together (a hub of eight on a fixture) are written at once, each with its own
// identity: every write is held until all eight are under way, which a batch writing one after another never
// reaches.
TEST_F(BatchRunTest, EightUnitsAttachedTogetherAreWrittenAtOnceEachWithItsOwnIdentity) {
    constexpr int count = 8;
    for (int i = 0; i < count; ++i) {
        station.present.push_back(deviceOf(unitWithSerial(
            "/dev/usb/lp" + std::to_string(i), "SN-" + std::to_string(i), "1-1." + std::to_string(i + 1))));
    }
    station.holdWrites(true);
    std::thread release([this] {
        MemoryStation::Sync& sync = *station.sync;
        std::unique_lock<std::mutex> lock(sync.lock);
        sync.changed.wait_for(lock, std::chrono::seconds(10), [&sync] { return sync.writing >= count; });
        sync.holding = false;
        sync.changed.notify_all();
    });
    const BatchEnd end = run(list(count));
    release.join();
    EXPECT_EQ(end.kind, BatchEndKind::Complete);
    EXPECT_EQ(station.writesAtOnce, count) << "the units were not written at once";
    const auto frames = framesByDevice();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
    const JournalContents contents = journal();
    ASSERT_EQ(contents.attempts.size(), static_cast<std::size_t>(count));
    std::set<std::size_t> rows;
    for (const Attempt& attempt : contents.attempts) {
        SCOPED_TRACE(attempt.unit.device);
        EXPECT_EQ(attempt.outcome, AttemptOutcome::Written);
        rows.insert(attempt.row);
        const std::u16string device(attempt.unit.device.begin(), attempt.unit.device.end());
        ASSERT_EQ(frames.at(device).size(), 2U);
        EXPECT_EQ(frames.at(device)[1], snFrame(attempt.identity.c_str()));
        EXPECT_EQ("SN-" + attempt.unit.device.substr(std::string("/dev/usb/lp").size()), attempt.unit.serial);
        EXPECT_EQ(attempt.unit.slot, "1-1." + std::to_string(std::stoi(attempt.unit.device.substr(11)) + 1));
    }
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(station.isOpen);
}

// A unit written and attached again (an operator's slip), in another socket even, is told what it carries
// and gets nothing; the next unit gets the next identity.
TEST_F(BatchRunTest, AWrittenUnitAttachedAgainIsToldWhatItCarriesAndGetsNothing) {
    const std::vector<std::vector<PresentDevice>> steps{
        {deviceOf(unitA)},
        {},
        {deviceOf(unitWithSerial("/dev/usb/lp1", "SN-A", "1-1.3"))},
        {},
        {deviceOf(unitB)}};
    station.present = steps[0];
    station.onWait = [&steps, step = std::size_t{0}](MemoryStation& host) mutable {
        step = std::min(step + 1, steps.size() - 1);
        host.present = steps[step];
    };
    EXPECT_EQ(run(list(2)).kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/2", "written dev-01 /dev/usb/lp0 1/2", "attach dev-02",
                                        "carries /dev/usb/lp1 dev-01", "attach dev-02",
                                        "written dev-02 /dev/usb/lp1 2/2", "ended complete 2/2"}));
    EXPECT_EQ(framesByDevice()[u"/dev/usb/lp1"].size(), 2U) << "the unit attached again was written";
}

// The tool died while a unit was written. Other units get the next identities; that unit gets its own
// again when it comes back.
TEST_F(BatchRunTest, AnInterruptedAttemptIsSettledByTheSameUnitWhenItReturns) {
    const IdentityList identities = list(2);
    {
        JournalStoreOpening opening = openJournalStore(station, journalPath, describe(identities));
        ASSERT_TRUE(opening.store->claim(unitA).claim); // and then the tool died
    }
    station.present = {deviceOf(unitB)};
    station.onWait = [](MemoryStation& host) {
        host.present =
            host.present.empty() ? std::vector<PresentDevice>{deviceOf(unitA)} : std::vector<PresentDevice>{};
    };
    EXPECT_EQ(run(identities).kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "interrupted dev-01", "started 0/2", "written dev-02 /dev/usb/lp1 1/2",
                                   "only kept dev-01 for SN-A in 1-1.1",
                                   "written again dev-01 /dev/usb/lp0 2/2", "ended complete 2/2"}));
}

// An identity kept for the unit of its interrupted claim is named with that unit: when a later run starts
// (the run that recorded the interruption said so already), when another unit attached gets nothing for it,
// and when nothing else is left and the batch waits for that unit.
TEST_F(BatchRunTest, AnIdentityKeptForAUnitIsSaidWithItsUnitWheneverTheBatchWaitsForIt) {
    const IdentityList identities = list(3);
    {
        JournalStoreOpening opening = openJournalStore(station, journalPath, describe(identities));
        ASSERT_TRUE(opening.store->claim(unitA).claim); // and then the tool died
    }
    station.waitsBeforeStop = 0;
    run(identities); // records the interruption
    EXPECT_EQ(observer.events, (std::vector<std::string>{"interrupted dev-01", "started 0/3", "attach dev-02",
                                                         "ended stopped 0/3"}));

    // A later run: reminded at the start; units other than A get the other identities, then the batch
    // says what it waits for, with or without a unit attached.
    observer.events.clear();
    station.stop = false;
    station.waits = 0;
    const LineUnit unitC = unitWithSerial("/dev/usb/lp2", "SN-C", "1-1.3");
    const LineUnit unitD = unitWithSerial("/dev/usb/lp3", "SN-D", "1-1.4");
    station.present = {deviceOf(unitB)};
    station.onWait = [&](MemoryStation& host) {
        const std::vector<std::vector<PresentDevice>> attached{{deviceOf(unitC)}, {deviceOf(unitD)}};
        host.present = host.waits <= 2 ? attached[static_cast<std::size_t>(host.waits - 1)]
                                       : std::vector<PresentDevice>{};
    };
    station.waitsBeforeStop = 3;
    run(identities);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/3", "kept dev-01 for SN-A in 1-1.1",
                                        "written dev-02 /dev/usb/lp1 1/3", "written dev-03 /dev/usb/lp2 2/3",
                                        "kept for others, not /dev/usb/lp3: dev-01 for SN-A",
                                        "only kept dev-01 for SN-A in 1-1.1", "ended stopped 2/3"}));
}

// Only the fixture's sockets are worked (the office printer is never opened, and said so once), a unit
// without a serial is refused where one is required, and two devices naming the same unit are not both
// written.
TEST_F(BatchRunTest, OnlyUnitsOfTheFixtureWithSerialsOfTheirOwnAreWritten) {
    const LineUnit office = unitWithSerial("/dev/usb/lp0", "OFFICE", "2-1");
    const LineUnit noSerial = unitWithSerial("/dev/usb/lp2", "", "1-1.1");
    const LineUnit twin = unitWithSerial("/dev/usb/lp3", "SN-B", "1-1.3");
    station.present = {deviceOf(office), deviceOf(noSerial), deviceOf(unitB), deviceOf(twin)};
    station.waitsBeforeStop = 3;
    run(list(3), {}, UnitRules{{"1-1.1", "1-1.2", "1-1.3"}, true, SlotNaming::KernelPortPath});
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/3", "left alone /dev/usb/lp0",
                                        "refused /dev/usb/lp2 without-serial",
                                        "refused /dev/usb/lp3 same-unit-as /dev/usb/lp1",
                                        "written dev-01 /dev/usb/lp1 1/3", "ended stopped 1/3"}));
    const auto frames = framesByDevice();
    EXPECT_EQ(frames.size(), 1U);
    EXPECT_TRUE(frames.contains(u"/dev/usb/lp1"));
}

// The fixture's slots as the system names them: on Windows letter case aside and numbers as numbers, so a
// unit at Port_#0001.Hub_#0004 is in --slots port_#1.hub_#4; on Linux exactly. A unit outside them is said
// once however often the batch looks, and again only when it comes back after it was detached.
TEST_F(BatchRunTest, TheFixturesSlotsAreComparedAsTheSystemNamesThem) {
    const LineUnit inFixture = unitWithSerial("/dev/usb/lp0", "SN-A", "Port_#0001.Hub_#0004");
    const LineUnit office = unitWithSerial("/dev/usb/lp1", "OFFICE", "Port_#0002.Hub_#0004");
    const std::vector<std::vector<PresentDevice>> steps{{deviceOf(inFixture), deviceOf(office)},
                                                        {deviceOf(office)},
                                                        {deviceOf(office)},
                                                        {},
                                                        {deviceOf(office)}};
    station.present = steps[0];
    station.onWait = [&steps, step = std::size_t{0}](MemoryStation& host) mutable {
        step = std::min(step + 1, steps.size() - 1);
        host.present = steps[step];
    };
    station.waitsBeforeStop = 6;
    run(list(2), {}, UnitRules{{"port_#1.hub_#4"}, false, SlotNaming::WindowsLocation});
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started 0/2", "left alone /dev/usb/lp1",
                                                         "written dev-01 /dev/usb/lp0 1/2", "attach dev-02",
                                                         "left alone /dev/usb/lp1", "ended stopped 1/2"}));

    observer = RecordingObserver();
    station = MemoryStation();
    station.present = {deviceOf(inFixture)};
    station.waitsBeforeStop = 1;
    run(list(2), {}, UnitRules{{"port_#1.hub_#4"}, false, SlotNaming::KernelPortPath});
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started 0/2", "left alone /dev/usb/lp0",
                                                         "attach dev-01", "ended stopped 0/2"}));
}

// A system may list its devices while they are being removed and show one half gone. Seen under Wine,
// removing three units one after another: the listing skipped a unit whose neighbour's registration was
// deleted meanwhile, and showed one without its slot while its own was deleted. Each removal is one detach,
// and no unit on its way out is taken for another that already carries an identity.
TEST_F(BatchRunTest, OneRemovalIsOneDetachHoweverTheSystemListsIt) {
    const LineUnit unitC = unitWithSerial("/dev/usb/lp2", "SN-C", "1-1.3");
    PresentDevice halfGone = deviceOf(unitB);
    halfGone.unit.slot.clear();
    struct Case {
        const char* name;
        std::vector<std::vector<PresentDevice>> listings; // one a look at the devices, while they go
    };
    const PresentDevice a = deviceOf(unitA);
    const PresentDevice b = deviceOf(unitB);
    const PresentDevice c3 = deviceOf(unitC);
    // What the system lists, one listing a look; a state that lasts is listed more than once.
    const std::vector<Case> cases{
        {"a unit skipped while the one before it goes, later shown without its slot while it goes",
         {{c3}, {b, c3}, {b, c3}, {halfGone, c3}, {c3}, {c3}, {}, {}}},
        {"a unit shown without its slot while it goes",
         {{a, halfGone, c3}, {a, c3}, {a, c3}, {c3}, {c3}, {}, {}}},
        {"a unit skipped once while none goes", {{b, c3}, {a, b, c3}, {a, b, c3}, {b, c3}, {b, c3}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station = MemoryStation();
        observer = RecordingObserver();
        station.present = {deviceOf(unitA), deviceOf(unitB), deviceOf(unitC)};
        // Once the three are written the operator takes them out: each look at the devices from then on
        // shows the next listing.
        std::size_t next = 0;
        station.onWait = [&](MemoryStation&) {
            if (next == 0 &&
                std::count_if(observer.events.begin(), observer.events.end(),
                              [](const std::string& event) { return event.starts_with("written"); }) == 3) {
                station.onList = [&](MemoryStation& host) {
                    host.present =
                        next < c.listings.size() ? c.listings[next++] : std::vector<PresentDevice>{};
                };
                station.present = c.listings[next++];
            }
        };
        station.waitsBeforeStop = 12;
        run(list(4));
        for (const std::string& event : observer.events) {
            EXPECT_FALSE(event.starts_with("carries")) << event;
        }
        std::sort(observer.detaches.begin(), observer.detaches.end());
        EXPECT_EQ(observer.detaches,
                  (std::vector<std::string>{"/dev/usb/lp0", "/dev/usb/lp1", "/dev/usb/lp2"}));
        EXPECT_EQ(journal().attempts.size(), 3U);
    }
}

// A unit pulled out while it is written is still settled, its outcome recorded before it is forgotten.
TEST_F(BatchRunTest, AUnitPulledOutWhileItIsWrittenIsSettledBeforeItIsForgotten) {
    station.present = {deviceOf(unitA)};
    station.holdWrites(true);
    std::thread pull([this] {
        MemoryStation::Sync& sync = *station.sync;
        std::unique_lock<std::mutex> lock(sync.lock);
        ASSERT_TRUE(
            sync.changed.wait_for(lock, std::chrono::seconds(10), [&sync] { return sync.writing > 0; }));
        // The batch waits for the write now and looks at no device: the unit goes meanwhile.
        station.present.clear();
        sync.holding = false;
        sync.changed.notify_all();
    });
    station.waitsBeforeStop = 2;
    run(list(2));
    pull.join();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started 0/2", "written dev-01 /dev/usb/lp0 1/2",
                                                         "attach dev-02", "ended stopped 1/2"}));
    const JournalContents contents = journal();
    ASSERT_EQ(contents.attempts.size(), 1U);
    EXPECT_EQ(contents.attempts[0].outcome, AttemptOutcome::Written);
}

// A unit pulled out during its write and attached again in another socket before that write ended: the
// device it is attached to now is told it is the same unit as the one being written, and gets nothing; the
// write is settled, and the batch goes on.
TEST_F(BatchRunTest, AUnitAttachedAgainWhileItsWriteIsUnderWayIsToldItIsTheSameUnit) {
    const LineUnit moved = unitWithSerial("/dev/usb/lp1", "SN-A", "1-1.2");
    station.present = {deviceOf(unitA)};
    station.failingWrite = 1; // pulled out: its first frame does not go out whole
    station.holdWrites(true);
    std::thread move([this, &moved] {
        MemoryStation::Sync& sync = *station.sync;
        std::unique_lock<std::mutex> lock(sync.lock);
        ASSERT_TRUE(
            sync.changed.wait_for(lock, std::chrono::seconds(10), [&sync] { return sync.writing > 0; }));
        station.present = {deviceOf(moved)};
        sync.woken = true; // the system tells the batch of the change
        sync.changed.notify_all();
    });
    // The write ends only once the batch has seen the unit in its new socket.
    station.onList = [](MemoryStation& host) {
        if (host.present.size() == 1 && host.present[0].path == u"/dev/usb/lp1") {
            host.holdWrites(false);
        }
    };
    const std::vector<std::vector<PresentDevice>> steps{{}, {deviceOf(moved)}, {}, {deviceOf(unitB)}};
    station.onWait = [&steps, step = std::size_t{0}](MemoryStation& host) mutable {
        host.onList = nullptr;
        host.present = steps[std::min(step++, steps.size() - 1)];
    };
    const BatchEnd end = run(list(2));
    move.join();
    EXPECT_EQ(end.kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/2", "refused /dev/usb/lp1 same-unit-as /dev/usb/lp0",
                                        "failed dev-01 /dev/usb/lp0 0/2", "attach dev-01",
                                        "written dev-01 /dev/usb/lp1 1/2", "attach dev-02",
                                        "written dev-02 /dev/usb/lp1 2/2", "ended complete 2/2"}));
    const JournalContents contents = journal();
    ASSERT_EQ(contents.attempts.size(), 3U);
    EXPECT_EQ(contents.attempts[0].outcome, AttemptOutcome::Failed);
    EXPECT_EQ(contents.attempts[1].unit.serial, "SN-A");
    EXPECT_EQ(contents.attempts[1].unit.slot, "1-1.2");
}

// A store that answers as a pool of several stations may: its server out of reach for a while, a unit that
// carries an identity already, no identity free for a while. What it records goes to the journal store.
class PoolLikeStore final : public ClaimStore {
public:
    explicit PoolLikeStore(ClaimStore& journal) : store(journal) {}

    int downChecks = 0;        // checks that find the server out of reach, from now on
    int downAfterFailure = 0;  // and after a claim or a settlement found it so
    int unreachableClaims = 0; // claims that find it out of reach
    int unreachableSettles = 0;
    int claimsWithNothingFree = 0;
    std::optional<CarriedIdentity> carried; // what every unit carries
    int claims = 0;

    BatchProgress progress() const override { return store.progress(); }
    std::optional<ListedIdentity> nextFree() const override { return store.nextFree(); }
    ClaimResult claim(const LineUnit& unit) override {
        ++claims;
        if (unreachableClaims > 0) {
            --unreachableClaims;
            downChecks = downAfterFailure;
            return {std::nullopt, std::nullopt, StoreFailure{StoreProblem::Unreachable, "server closed"}};
        }
        if (carried) {
            return {std::nullopt, carried, std::nullopt};
        }
        if (claimsWithNothingFree > 0) {
            --claimsWithNothingFree;
            return {};
        }
        return store.claim(unit);
    }
    std::optional<StoreFailure> settle(const Claim& claim, ClaimOutcome outcome,
                                       const std::string& reason) override {
        if (unreachableSettles > 0) {
            --unreachableSettles;
            downChecks = downAfterFailure;
            return StoreFailure{StoreProblem::Unreachable, "server closed"};
        }
        return store.settle(claim, outcome, reason);
    }
    const std::vector<Claim>& interrupted() const override { return store.interrupted(); }
    std::optional<Claim> lastWritten() const override { return store.lastWritten(); }
    // A pool learns what other stations did about once a second.
    std::optional<std::chrono::milliseconds> checkInterval() const override {
        return std::chrono::seconds(1);
    }
    std::optional<StoreFailure> check() override {
        if (downChecks > 0) {
            --downChecks;
            return StoreFailure{StoreProblem::Unreachable, "no route to host"};
        }
        return std::nullopt;
    }

private:
    ClaimStore& store;
};

class PoolLikeRunTest : public BatchRunTest {
protected:
    // Runs the batch on the journal store as the pool-like store answers.
    BatchEnd runOnPool(const IdentityList& identities, const std::function<void(PoolLikeStore&)>& arrange) {
        JournalStoreOpening opening = openJournalStore(station, journalPath, describe(identities));
        EXPECT_TRUE(opening.store);
        PoolLikeStore pool(*opening.store);
        arrange(pool);
        BatchRun batch(station, pool, identities, observer);
        const BatchEnd end = batch.run();
        claimsMade = pool.claims;
        return end;
    }

    int claimsMade = 0;
};

// Out of reach, the store is asked again now and then; meanwhile nothing is claimed, no device is asked for,
// and no byte goes to the device attached; once it is back, the device is written.
TEST_F(PoolLikeRunTest, NoDeviceIsWrittenWhileTheStoreIsOutOfReach) {
    station.present = {lp0};
    std::size_t framesWhileDown = 99;
    station.onWait = [&](MemoryStation& host) {
        if (host.waits == 3) {
            framesWhileDown = host.frames.size();
        }
    };
    const BatchEnd end = runOnPool(list(1), [](PoolLikeStore& pool) {
        pool.unreachableClaims = 1;
        pool.downAfterFailure = 5;
    });
    EXPECT_EQ(end.kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/1", "unreachable server closed", "reachable",
                                        "written dev-01 /dev/usb/lp0 1/1", "ended complete 1/1"}));
    EXPECT_EQ(framesWhileDown, 0U);
    EXPECT_EQ(claimsMade, 2) << "not asked again while the store said it was out of reach";
}

TEST_F(PoolLikeRunTest, AStoreOutOfReachWhenTheRunStartsAsksForNoDevice) {
    station.waitsBeforeStop = 3;
    const BatchEnd end = runOnPool(list(1), [](PoolLikeStore& pool) { pool.downChecks = 100; });
    EXPECT_EQ(end.kind, BatchEndKind::Stopped);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/1", "unreachable no route to host", "ended stopped 0/1"}));
}

// A write whose outcome cannot be recorded keeps its claim: the operator is told to keep the unit attached,
// and the outcome is recorded once the store is back, also when the unit was detached meanwhile.
TEST_F(PoolLikeRunTest, AnOutcomeThatCannotBeRecordedYetIsRecordedOnceTheStoreIsBack) {
    station.present = {lp0};
    station.onWait = [](MemoryStation& host) { host.present.clear(); };
    const BatchEnd end = runOnPool(list(1), [](PoolLikeStore& pool) {
        pool.unreachableSettles = 1;
        pool.downAfterFailure = 2;
    });
    EXPECT_EQ(end.kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "started 0/1", "unreachable server closed", "pending dev-01 /dev/usb/lp0",
                                   "reachable", "written dev-01 /dev/usb/lp0 1/1", "ended complete 1/1"}));
    const JournalContents contents = journal();
    ASSERT_EQ(contents.attempts.size(), 1U);
    EXPECT_EQ(contents.attempts[0].outcome, AttemptOutcome::Written);
}

TEST_F(PoolLikeRunTest, AStopWhileAnOutcomeIsNotRecordedEndsNamingItsClaim) {
    station.present = {lp0};
    station.waitsBeforeStop = 2;
    const BatchEnd end = runOnPool(list(2), [](PoolLikeStore& pool) {
        pool.unreachableSettles = 1;
        pool.downAfterFailure = 100;
    });
    EXPECT_EQ(end.kind, BatchEndKind::OutcomeLost);
    ASSERT_TRUE(end.claim);
    EXPECT_EQ(end.claim->identity.identity, "dev-01");
    ASSERT_TRUE(end.store);
    EXPECT_EQ(end.store->problem, StoreProblem::Unreachable);
    EXPECT_EQ(journal().attempts.size(), 1U);
    EXPECT_EQ(journal().attempts[0].outcome, AttemptOutcome::Pending);
}

TEST_F(PoolLikeRunTest, AUnitThatCarriesAnIdentityIsGivenNothingAndSaidSoOnce) {
    station.present = {lp0};
    station.waitsBeforeStop = 5;
    const BatchEnd end = runOnPool(list(2), [](PoolLikeStore& pool) {
        pool.carried = CarriedIdentity{{7, "a1B2c3", "dev-06"}, "2026-12-16T07:00:00.000Z", false};
    });
    EXPECT_EQ(end.kind, BatchEndKind::Stopped);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/2", "carries /dev/usb/lp0 dev-06", "ended stopped 0/2"}));
    EXPECT_TRUE(station.frames.empty());
    EXPECT_EQ(claimsMade, 1);
}

// No identity free (the rest under way at other stations): the device waits, said once, and gets one when
// one comes free.
TEST_F(PoolLikeRunTest, AUnitThatFindsNoIdentityFreeWaitsForOne) {
    station.present = {lp0};
    const BatchEnd end = runOnPool(list(1), [](PoolLikeStore& pool) { pool.claimsWithNothingFree = 3; });
    EXPECT_EQ(end.kind, BatchEndKind::Complete);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"started 0/1", "nothing free /dev/usb/lp0",
                                        "written dev-01 /dev/usb/lp0 1/1", "ended complete 1/1"}));
    EXPECT_EQ(claimsMade, 4);
    EXPECT_GE(station.elapsed, std::chrono::seconds(3)) << "asked again about once a second";
}

} // namespace
