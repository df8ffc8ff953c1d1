/*
 * Runs one batch on a journal file and reads journals for reports. openJournalStore opens the file
 * and lets JournalStore::take check it, repair its end and settle what the last run left open;
 * after that a front end calls claim and settle in turn for its units. A claim or a settlement is
 * appended to the file first and changes memory only when the append succeeded, so memory does not
 * run ahead of the journal. The indexes by unit and by list position are built from the journal in
 * take and kept up by claim and settle. The read functions at the end neither take nor change the
 * journal.
 */
#include "line/journal_store.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace {

std::optional<std::string> unitKey(const Attempt& attempt) {
    return attempt.unit.key();
}

// The switch has no default, so a compiler can warn when a new failure is not handled; CannotOpen
// shares the return after the switch.
JournalRefusal refusalOf(JournalOpenFailure failure) {
    switch (failure) {
    case JournalOpenFailure::NotARegularFile:
        return JournalRefusal::NotARegularFile;
    case JournalOpenFailure::SymbolicLink:
        return JournalRefusal::SymbolicLink;
    case JournalOpenFailure::Held:
        return JournalRefusal::Held;
    case JournalOpenFailure::CannotOpen:
        break;
    }
    return JournalRefusal::CannotOpen;
}

// An outcome without its attempt and a row written twice are refused as Damaged, like a record
// that cannot be read: the caller tells them apart by the line at most.
JournalRefusal refusalOf(JournalProblemKind problem) {
    switch (problem) {
    case JournalProblemKind::NotAJournal:
        return JournalRefusal::NotAJournal;
    case JournalProblemKind::ForeignRecord:
        return JournalRefusal::Foreign;
    case JournalProblemKind::NewerFormat:
        return JournalRefusal::NewerFormat;
    case JournalProblemKind::DamagedRecord:
    case JournalProblemKind::OutcomeWithout:
    case JournalProblemKind::WrittenTwice:
        break;
    }
    return JournalRefusal::Damaged;
}

class JournalStore final : public ClaimStore {
public:
    // The list is copied, so the batch description may go once the store is made. The three flag
    // vectors have one entry per identity and share its index.
    JournalStore(Station& host, std::unique_ptr<JournalFile> held, const BatchDescription& batch)
        : station(host), file(std::move(held)), identities(batch.identities),
          written(batch.identities.size(), false), claimed(batch.identities.size(), false),
          setAside(batch.identities.size(), false) {}

    // Reads the journal and takes it for the batch; the refusal when it cannot be.
    std::optional<JournalRefusal> take(const BatchDescription& batch, JournalStoreOpening& opening) {
        // Reading comes before any write: a journal that is refused for its contents is left as it
        // was.
        const std::optional<std::string> bytes = file->readAll(opening.reason);
        if (!bytes) {
            return JournalRefusal::CannotOpen;
        }
        // The list goes along so that records can be held against it. The code below needs this,
        // because indexOf gives no sign when a row is not in the list.
        JournalReading reading = readJournal(*bytes, &identities);
        if (reading.problem) {
            opening.line = reading.problem->line;
            return refusalOf(reading.problem->kind);
        }
        contents = std::move(reading.contents);
        if (contents.batch) {
            // The batch is compared before the torn end is cut, so the journal of another batch is
            // not touched.
            if (std::optional<JournalRefusal> other = checkBatch(*contents.batch, batch.identity, opening)) {
                return other;
            }
            if (contents.tornTail) {
                // The fragment must go before anything is appended, or the next record would be
                // joined to it and could not be read.
                if (!file->truncateTo(contents.wholeLength, opening.reason)) {
                    return JournalRefusal::CannotWrite;
                }
                opening.tornTailDropped = true;
            }
            // The writer goes on in the journal's own format and from the check of its last whole
            // record, so that new records follow the old ones.
            writer = JournalWriter(contents.format, contents.lastCheck);
        } else {
            // New, or only the start of a batch record that a power cut left: made anew.
            contents = JournalContents();
            contents.batch = batch.identity;
            const std::string batchRecord = writer.batch(time(), batch.identity);
            // The file is emptied even when it is new, since part of a batch record may stand in
            // it. The append runs only if that succeeded.
            if (!file->truncateTo(0, opening.reason) || !file->append(batchRecord, opening.reason)) {
                file->removeIfMadeEmpty();
                return JournalRefusal::CannotWrite;
            }
            writer.appended(batchRecord);
        }
        // The session record goes in before the outcomes below, so these stand under the run that
        // wrote them and not under the run that was cut off.
        JournalSession session{time(), station.processId(), station.hostName(), batch.programVersion};
        if (std::optional<StoreFailure> failed = record(writer.session(session))) {
            opening.reason = failed->reason;
            return JournalRefusal::CannotWrite;
        }
        contents.sessions.push_back(std::move(session));
        for (const std::size_t index : std::vector<std::size_t>(contents.pending)) {
            // A copy is changed and put back only after its outcome is in the file. If an append
            // fails half way, the outcomes already written stay in the journal, and the opening is
            // refused.
            Attempt closed = contents.attempts[index];
            closed.outcome = AttemptOutcome::Interrupted;
            // This is the time of the present opening; when the attempt really stopped is not
            // known.
            closed.ended = time();
            if (std::optional<StoreFailure> failed = record(writer.outcome(closed.ended, closed))) {
                opening.reason = failed->reason;
                return JournalRefusal::CannotWrite;
            }
            contents.attempts[index] = closed;
            interruptedClaims.push_back(claimOf(index));
        }
        // From here on openClaims tracks the attempts under way; claim adds nothing to pending.
        contents.pending.clear();
        for (std::size_t i = 0; i < identities.size(); ++i) {
            written[i] = contents.written(identities[i].row);
        }
        for (std::size_t i = 0; i < contents.attempts.size(); ++i) {
            const Attempt& attempt = contents.attempts[i];
            // Attempts of units without a key are left out, as such a unit cannot be known again.
            // If a unit was written twice, its later attempt replaces the earlier one.
            if (const std::optional<std::string> key = unitKey(attempt);
                key && attempt.outcome == AttemptOutcome::Written) {
                writtenByUnit[*key] = i;
            }
        }
        // This must come after the loop that settles pending attempts, so that claims cut off in
        // the last run are set aside too. The dereference needs each of these attempts to have a
        // unit key.
        for (const std::size_t attempt : setAsideAttempts(contents)) {
            const std::size_t index = indexOf(contents.attempts[attempt].row);
            setAside[index] = true;
            setAsideByUnit[*unitKey(contents.attempts[attempt])] = index;
        }
        advanceCursor();
        return std::nullopt;
    }

    BatchProgress progress() const override { return {contents.writtenCount(), identities.size()}; }

    // A look ahead that reserves nothing. A unit with an identity set aside gets that one from
    // claim, not the one shown here.
    std::optional<ListedIdentity> nextFree() const override {
        const std::size_t next = firstFree();
        if (next == identities.size()) {
            return std::nullopt;
        }
        return identities[next];
    }

    // Looks the unit up in a fixed order: already written, claim open, identity set aside, and
    // only then the first free identity. A result with neither claim, carried identity nor failure
    // means that the list has nothing left to give.
    ClaimResult claim(const LineUnit& unit) override {
        ClaimResult result;
        const std::optional<std::string> key = unit.key();
        std::size_t index = identities.size();
        bool again = false;
        if (key) {
            if (const auto carried = writtenByUnit.find(*key); carried != writtenByUnit.end()) {
                const Attempt& carrier = contents.attempts[carried->second];
                result.carried =
                    CarriedIdentity{{carrier.row, carrier.productKey, carrier.identity}, carrier.ended};
                return result;
            }
            // openByUnit holds claim numbers, which are one above the index of the attempt, while
            // writtenByUnit holds the index itself.
            if (const auto open = openByUnit.find(*key); open != openByUnit.end()) {
                // One unit holds one claim at a time: a device naming a unit whose claim is open (its write
                // under way on another device) is told so, as a pool tells it, and gets nothing.
                const Attempt& underWay = contents.attempts[open->second - 1];
                result.carried = CarriedIdentity{
                    {underWay.row, underWay.productKey, underWay.identity}, underWay.started, true};
                return result;
            }
            // The entry stays in the map until the write succeeds, so a unit that fails again is
            // handed the same identity once more.
            if (const auto aside = setAsideByUnit.find(*key); aside != setAsideByUnit.end()) {
                index = aside->second;
                again = true;
            }
        }
        if (!again) {
            index = firstFree();
        }
        if (index == identities.size()) {
            return result;
        }
        const ListedIdentity& next = identities[index];
        Attempt attempt;
        // Claim numbers are the attempt's index plus one: after 7 attempts the new claim is 8 and
        // its attempt is stored at index 7. settle and claimOf rely on this, so attempts may not
        // be removed or reordered.
        attempt.claim = contents.attempts.size() + 1;
        attempt.row = next.row;
        attempt.productKey = next.productKey;
        attempt.identity = next.identity;
        attempt.unit = unit;
        attempt.withoutSerial = !key;
        attempt.again = again;
        attempt.station = station.hostName();
        attempt.started = time();
        // The record must be in the file before the caller gets the identity; otherwise a stop
        // during the write would leave no trace of it. On failure nothing in memory has changed
        // yet and the identity is still free.
        if ((result.failure = record(writer.writing(attempt.started, attempt)))) {
            return result;
        }
        contents.attempts.push_back(std::move(attempt));
        // After the push the size equals the number of the new claim.
        openClaims.insert(contents.attempts.size());
        if (key) {
            openByUnit[*key] = contents.attempts.size();
        }
        claimed[index] = true;
        result.claim = claimOf(contents.attempts.size() - 1);
        return result;
    }

    // Closes a claim of this run. When the record cannot be written, the claim stays open and its
    // identity reserved.
    std::optional<StoreFailure> settle(const Claim& claim, ClaimOutcome outcome,
                                       const std::string& reason) override {
        // Refuses a claim settled before, and claims from earlier runs, which take has closed and
        // which are not in openClaims.
        if (!openClaims.contains(claim.number)) {
            return StoreFailure{StoreProblem::NotOurs, {}};
        }
        Attempt settled = contents.attempts[claim.number - 1];
        settled.outcome = outcome == ClaimOutcome::Written ? AttemptOutcome::Written : AttemptOutcome::Failed;
        settled.reason = outcome == ClaimOutcome::Written ? std::string() : reason;
        settled.ended = time();
        if (std::optional<StoreFailure> failed = record(writer.outcome(settled.ended, settled))) {
            return failed;
        }
        contents.attempts[claim.number - 1] = settled;
        openClaims.erase(claim.number);
        const std::size_t index = indexOf(settled.row);
        // After a failed write the identity is free again unless it is set aside. With indexes 0
        // and 1 claimed, a failure at 0 makes firstFree return 0 for the next unit.
        claimed[index] = false;
        const std::optional<std::string> key = unitKey(settled);
        if (key) {
            openByUnit.erase(*key);
        }
        if (settled.outcome == AttemptOutcome::Written) {
            contents.writtenRows.insert(settled.row);
            written[index] = true;
            if (key) {
                writtenByUnit[*key] = claim.number - 1;
                // The unit now carries the identity, so the reservation ends here and in the flag
                // below.
                setAsideByUnit.erase(*key);
            }
            setAside[index] = false;
            advanceCursor();
        }
        // A failed write of an identity handed again leaves it set aside: the unit may hold it from before.
        return std::nullopt;
    }

    const std::vector<Claim>& interrupted() const override { return interruptedClaims; }

    // Worked out anew from the attempts at each call, so it follows the settlements made since the
    // opening.
    std::vector<Claim> keptForUnits() const override {
        std::vector<Claim> kept;
        for (const std::size_t attempt : setAsideAttempts(contents)) {
            kept.push_back(claimOf(attempt));
        }
        return kept;
    }

    // Looks at the newest attempt alone: if attempt 1 is written and attempt 2 is still under way,
    // there is no answer.
    std::optional<Claim> lastWritten() const override {
        if (contents.attempts.empty() || contents.attempts.back().outcome != AttemptOutcome::Written) {
            return std::nullopt;
        }
        return claimOf(contents.attempts.size() - 1);
    }

private:
    // Returns the first difference only. The page is compared first because it is the one the
    // caller can be told by name.
    static std::optional<JournalRefusal>
    checkBatch(const BatchIdentity& journal, const BatchIdentity& expected, JournalStoreOpening& opening) {
        if (journal.page != expected.page) {
            opening.page = journal.page;
            return JournalRefusal::OtherPage;
        }
        if (journal.rows != expected.rows || journal.listFingerprint != expected.listFingerprint) {
            return JournalRefusal::OtherList;
        }
        if (journal.settingsFingerprint != expected.settingsFingerprint) {
            return JournalRefusal::OtherSettings;
        }
        return std::nullopt;
    }

    std::string time() const { return journalTime(station.utcNow()); }

    // Appends the record durably, once the journal's path is seen to lead to the file still.
    std::optional<StoreFailure> record(const std::string& line) {
        if (!file->stillAtPath()) {
            return StoreFailure{StoreProblem::Replaced, {}};
        }
        std::string reason;
        if (!file->append(line, reason)) {
            return StoreFailure{StoreProblem::CannotWrite, reason};
        }
        // Only a record that is in the file may count as the one the next record follows; after a
        // failed append the writer stays where it was.
        writer.appended(line);
        return std::nullopt;
    }

    Claim claimOf(std::size_t index) const {
        const Attempt& attempt = contents.attempts[index];
        Claim claim;
        claim.number = index + 1;
        claim.identity = {attempt.row, attempt.productKey, attempt.identity};
        claim.unit = attempt.unit;
        claim.started = attempt.started;
        claim.again = attempt.again;
        return claim;
    }

    // A binary search, so identities must be in ascending order of row. With rows 2, 3 and 5, row
    // 5 gives index 2, but so would the missing row 4; a row past the last gives the size of the
    // list.
    std::size_t indexOf(std::size_t row) const {
        const auto found = std::lower_bound(
            identities.begin(), identities.end(), row,
            [](const ListedIdentity& entry, std::size_t wanted) { return entry.row < wanted; });
        return static_cast<std::size_t>(found - identities.begin());
    }

    // Moves forward only, which holds because a written flag is not cleared. If index 1 is written
    // while 0 is open, the cursor waits at 0 and then goes to 2 at once.
    void advanceCursor() {
        while (cursor < identities.size() && written[cursor]) {
            ++cursor;
        }
    }

    // The first identity neither written, nor claimed by a unit now, nor set aside for a unit: past the
    // written ones at once, past as many others as there are units under way or set aside.
    std::size_t firstFree() const {
        // With the cursor at 3, index 3 claimed and 4 set aside, this gives 5. The size of the
        // list means that none is free.
        std::size_t index = cursor;
        while (index < identities.size() && (written[index] || claimed[index] || setAside[index])) {
            ++index;
        }
        return index;
    }

    // Held by reference: the station must outlive the store.
    Station& station;
    std::unique_ptr<JournalFile> file;
    JournalWriter writer;
    JournalContents contents;
    std::vector<ListedIdentity> identities;
    std::vector<bool> written;  // by index into identities
    std::vector<bool> claimed;  // by index: claimed by a unit, not settled yet
    std::vector<bool> setAside; // by index: set aside for the unit of its interrupted claim
    std::size_t cursor = 0;     // the first identity not written
    // Numbers of the claims made in this run and not settled yet.
    std::set<std::uint64_t> openClaims;
    std::map<std::string, std::size_t> writtenByUnit;  // unit -> the attempt that wrote its identity
    std::map<std::string, std::size_t> setAsideByUnit; // unit -> the index of the identity set aside for it
    std::map<std::string, std::uint64_t> openByUnit;   // unit -> its claim under way
    std::vector<Claim> interruptedClaims;
};

// Names the session only when it fits the process. If the system says 412 and the last session has
// 380, the session is left out, as it belongs to another run.
JournalHolder holderOf(Station& station, std::u16string_view path, std::optional<std::uint64_t> pid) {
    JournalHolder holder{pid, std::nullopt};
    const JournalReadout readout = station.readJournal(path);
    if (readout.bytes) {
        const JournalReading held = readJournal(*readout.bytes);
        if (!held.contents.sessions.empty() && (!pid || *pid == held.contents.sessions.back().pid)) {
            holder.session = held.contents.sessions.back();
        }
    }
    return holder;
}

} // namespace

JournalStoreOpening openJournalStore(Station& station, std::u16string_view path,
                                     const BatchDescription& batch) {
    JournalStoreOpening opening;
    JournalOpening held = station.openJournal(path);
    if (!held.file) {
        opening.refusal = refusalOf(held.failure);
        opening.reason = std::move(held.reason);
        if (held.failure == JournalOpenFailure::Held) {
            opening.holder = holderOf(station, path, held.holderPid);
        }
        return opening;
    }
    // The store owns the file from here on; when take refuses, the store and its file object are
    // destroyed on return.
    auto store = std::make_unique<JournalStore>(station, std::move(held.file), batch);
    opening.refusal = store->take(batch, opening);
    if (!opening.refusal) {
        opening.store = std::move(store);
    }
    return opening;
}

JournalRead readJournalRecords(Station& station, std::u16string_view path) {
    JournalRead read;
    const JournalReadout readout = station.readJournal(path);
    if (!readout.bytes) {
        read.refusal = refusalOf(readout.failure);
        read.reason = readout.reason;
        return read;
    }
    JournalReading reading = readJournal(*readout.bytes);
    if (reading.problem) {
        read.refusal = refusalOf(reading.problem->kind);
        read.line = reading.problem->line;
        return read;
    }
    // Without a batch record there is nothing to report. openJournalStore treats the same file as
    // new and starts the batch in it.
    if (!reading.contents.batch) {
        read.refusal = JournalRefusal::NotAJournal;
        return read;
    }
    read.contents = std::move(reading.contents);
    read.held = readout.held;
    return read;
}

JournalReport readJournalReport(Station& station, std::u16string_view path) {
    const JournalRead read = readJournalRecords(station, path);
    JournalReport report;
    report.refusal = read.refusal;
    report.reason = read.reason;
    report.line = read.line;
    if (read.contents) {
        report.summary = summarise(*read.contents);
    }
    return report;
}
