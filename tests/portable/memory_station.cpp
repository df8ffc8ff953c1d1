/*
 * Keeps a station wholly in memory: opened devices record the frames written to them, and the
 * clock moves only inside waitForDevices. A connection counts itself in openNow for as long as it
 * lives. While that count is above zero, or a wake-up is pending, waitForDevices sleeps on the
 * shared condition variable; otherwise it counts a wait, moves the clock, may raise the stop
 * request and lets onWait act. Journals in memory are shared File records found by path, whose
 * held flag turns a second opening away until the first journal object is destroyed. Connections
 * and journal objects refer back to the station, so it must outlive them.
 */
#include "tests/portable/memory_station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

// How much the clock moves in one wait at most, as a station that polls every 100 ms.
constexpr std::chrono::milliseconds pollInterval{100};

class MemoryConnection final : public DeviceConnection {
public:
    // Opened and closed on the batch's thread; written on a worker.
    MemoryConnection(MemoryStation& host, std::u16string device) : station(host), path(std::move(device)) {
        station.isOpen = ++station.openNow > 0;
    }
    ~MemoryConnection() override { station.isOpen = --station.openNow > 0; }
    MemoryConnection(const MemoryConnection&) = delete;
    MemoryConnection& operator=(const MemoryConnection&) = delete;

    bool write(const ByteBuffer& frame) override {
        MemoryStation::Sync& sync = *station.sync;
        // The lock also guards frames and frameDevices, so the two stay in step: entry i of one
        // belongs to entry i of the other.
        std::unique_lock<std::mutex> lock(sync.lock);
        ++sync.writing;
        station.writesAtOnce = std::max(station.writesAtOnce, sync.writing);
        sync.changed.notify_all();
        // Waiting gives up the lock, which lets further writes enter and be counted. With holding
        // set, three workers bring writing and writesAtOnce to 3; without it the lock is kept
        // throughout and the peak stays at 1.
        sync.changed.wait(lock, [&sync] { return !sync.holding; });
        --sync.writing;
        station.frames.push_back(frame);
        station.frameDevices.push_back(path);
        // The size after the push is this write's number, counted from 1. With failingWrite at 2
        // the second write returns false, yet its frame stays recorded; 0 matches no write.
        return static_cast<int>(station.frames.size()) != station.failingWrite;
    }

private:
    MemoryStation& station;
    std::u16string path;
};

class MemoryJournalFile final : public JournalFile {
public:
    MemoryJournalFile(MemoryStation& host, std::u16string where, std::shared_ptr<MemoryStation::File> held,
                      bool madeNow)
        : station(host), path(std::move(where)), file(std::move(held)), made(madeNow) {}
    // Ends the hold that openJournal set. The shared pointer keeps the record alive even when its
    // path has been erased from the map meanwhile.
    ~MemoryJournalFile() override { file->held = false; }
    MemoryJournalFile(const MemoryJournalFile&) = delete;
    MemoryJournalFile& operator=(const MemoryJournalFile&) = delete;

    std::optional<std::string> readAll(std::string&) override { return file->bytes; }
    bool truncateTo(std::size_t length, std::string&) override {
        // Capped at the present size, because resize would otherwise lengthen the text with zero
        // bytes.
        file->bytes.resize(std::min(length, file->bytes.size()));
        return true;
    }
    bool append(std::string_view record, std::string& reason) override {
        // Zero fails and leaves the bytes untouched, a positive count is used up by one per
        // append, and a negative one never runs out. Starting from 2, two appends succeed and the
        // third fails.
        if (file->appendsBeforeFailure == 0) {
            reason = file->failure;
            return false;
        }
        if (file->appendsBeforeFailure > 0) {
            --file->appendsBeforeFailure;
        }
        file->bytes.append(record);
        return true;
    }
    bool stillAtPath() override {
        const auto found = station.files.find(path);
        // Compares the record itself, not its content, so another file put at the same path counts
        // as a replacement even if its bytes are equal.
        return found != station.files.end() && found->second == file;
    }
    void removeIfMadeEmpty() override {
        // Without the last check, a file that has since taken this path would be erased in place
        // of the one made here.
        if (made && file->bytes.empty() && stillAtPath()) {
            station.files.erase(path);
        }
    }

private:
    MemoryStation& station;
    std::u16string path;
    std::shared_ptr<MemoryStation::File> file;
    bool made;
};

} // namespace

std::string MemoryStation::fileText(const std::u16string& path) const {
    const auto found = files.find(path);
    return found != files.end() ? found->second->bytes : std::string();
}

std::vector<PresentDevice> MemoryStation::presentDevices() {
    // Copied before onList runs, so a device attached or detached there shows up at the next look,
    // not in this one.
    std::vector<PresentDevice> listed = present;
    if (onList) {
        onList(*this);
    }
    return listed;
}

DeviceOpening MemoryStation::openDevice(const PresentDevice& device) {
    ++opens;
    DeviceOpening opening;
    // Looked up afresh, since the device may have been detached after it was listed.
    const auto here = std::find_if(present.begin(), present.end(),
                                   [&](const PresentDevice& other) { return other.path == device.path; });
    if (here == present.end()) {
        opening.problem = OpenProblem::Gone;
        opening.reason = "No such file or directory";
        return opening;
    }
    // An entry in refusing goes before the general openable switch, and its access details are
    // passed on only for a Permission refusal.
    if (const auto refused = refusing.find(device.path); refused != refusing.end()) {
        opening.problem = refused->second;
        opening.reason =
            refused->second == OpenProblem::Busy ? "Device or resource busy" : "Input/output error";
        opening.access = refused->second == OpenProblem::Permission ? here->access : std::nullopt;
        return opening;
    }
    if (!openable) {
        opening.problem = here->access ? OpenProblem::Permission : OpenProblem::Busy;
        opening.access = here->access;
        opening.reason = here->access ? "Permission denied" : "Device or resource busy";
        return opening;
    }
    opening.connection = std::make_unique<MemoryConnection>(*this, device.path);
    return opening;
}

void MemoryStation::holdWrites(bool hold) {
    const std::lock_guard<std::mutex> lock(sync->lock);
    sync->holding = hold;
    sync->changed.notify_all();
}

void MemoryStation::wakeUp() {
    const std::lock_guard<std::mutex> lock(sync->lock);
    // The flag stays set until a wait consumes it, so a wake-up that comes before the wait is not
    // lost. Several wake-ups before one wait count as one.
    sync->woken = true;
    sync->changed.notify_all();
}

void MemoryStation::waitForDevices(std::chrono::milliseconds limit) {
    {
        // This lock ends with the inner block, before onWait runs: a callback that calls
        // holdWrites or wakeUp takes the same mutex and would otherwise deadlock.
        std::unique_lock<std::mutex> lock(sync->lock);
        if (openNow > 0 || sync->woken) {
            sync->changed.wait(lock, [this] { return sync->woken; });
            sync->woken = false;
            return;
        }
    }
    ++waits;
    // Reports a runaway batch once; from then on stopRequested answers true, even if stop requests
    // are not being caught.
    if (waits > waitLimit && !waitedTooLong) {
        waitedTooLong = true;
        ADD_FAILURE() << "the batch is still waiting after " << waitLimit << " waits";
    }
    // A limit of 250 ms moves the clock by 100 ms, 30 ms by 30 ms, and a negative limit not at
    // all.
    elapsed += std::clamp(limit, std::chrono::milliseconds(0), pollInterval);
    // With waitsBeforeStop at 2, the third wait raises the stop; with 0, the first one does. It is
    // set before onWait, which therefore sees it.
    if (waitsBeforeStop >= 0 && waits > waitsBeforeStop) {
        stop = true;
    }
    if (onWait) {
        onWait(*this);
    }
}

bool MemoryStation::stopRequested() const {
    return waitedTooLong || (catchingStops && stop);
}

std::chrono::steady_clock::time_point MemoryStation::monotonicNow() const {
    return std::chrono::steady_clock::time_point(elapsed);
}

std::chrono::system_clock::time_point MemoryStation::utcNow() const {
    // 2026-12-16T07:00:00Z, and on as the station's clock moves.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1797318000)) + elapsed;
}

JournalOpening MemoryStation::openJournal(std::u16string_view path) {
    if (journalsOnDisk) {
        return openJournalFile(path);
    }
    JournalOpening opening;
    // A File is constructed on each call but stored only when the path is new; made tells which
    // happened. It later decides whether the journal object may remove the file again.
    auto [found, made] = files.try_emplace(std::u16string(path), std::make_shared<File>());
    const std::shared_ptr<File>& file = found->second;
    // Files that existed before keep their own append allowance; diskFull touches only those made
    // by this call.
    if (made && diskFull) {
        file->appendsBeforeFailure = 0;
        file->failure = *diskFull;
    }
    if (file->symbolicLink) {
        opening.failure = JournalOpenFailure::SymbolicLink;
        opening.reason = "Too many levels of symbolic links";
        return opening;
    }
    if (file->held) {
        opening.failure = JournalOpenFailure::Held;
        opening.holderPid = file->holder;
        return opening;
    }
    file->held = true;
    opening.file = std::make_unique<MemoryJournalFile>(*this, std::u16string(path), file, made);
    return opening;
}

JournalReadout MemoryStation::readJournal(std::u16string_view path) {
    if (journalsOnDisk) {
        return readJournalFile(path);
    }
    JournalReadout readout;
    // Reads without looking at held or taking a hold, so a journal that is open for writing can be
    // read at the same time.
    const auto found = files.find(std::u16string(path));
    if (found == files.end()) {
        readout.reason = "No such file or directory";
        return readout;
    }
    if (found->second->symbolicLink) {
        readout.failure = JournalOpenFailure::SymbolicLink;
        readout.reason = "Too many levels of symbolic links";
        return readout;
    }
    readout.bytes = found->second->bytes;
    return readout;
}
