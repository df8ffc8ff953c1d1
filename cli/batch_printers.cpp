/*
 * Turns the events of a running batch into lines an operator reads and JSON objects a script
 * parses. makeBatchPrinter picks the form: text alone on standard output, or JSON there with the
 * operator's lines on standard error. Both printers word their messages through copies of one
 * BatchTexts, which chooses journal or pool phrasing by the place's pool flag. A batch's end takes
 * one path in either printer: conclusion() turns the BatchEnd into an exit code, an outcome and a
 * message, and conclude() prints them. On a terminal the text printer also keeps a block of slot
 * lines at the bottom, which a new line has to erase and draw again below itself.
 */
#include "cli/batch_printers.h"

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/unit_text.h"
#include "cli/message_values.h"
#include "config/text.h"
#include "workflow/provisioning.h"

#include <algorithm>
#include <utility>

namespace {

// These names go into the JSON "reason" field, so they stay the same in whatever language is
// chosen. Other leaves the switch and shares the final return, which also catches a value outside
// the enumeration.
std::u16string_view problemName(OpenProblem problem) {
    switch (problem) {
    case OpenProblem::Busy:
        return u"busy";
    case OpenProblem::Permission:
        return u"permission";
    case OpenProblem::Gone:
        return u"gone";
    case OpenProblem::NotADevice:
        return u"not-a-device";
    case OpenProblem::Other:
        break;
    }
    return u"other";
}

// The status line's outcome of a batch's write.
ActionResult actionOf(const WriteEnded& write, PageKind page) {
    // An outcome other than Written becomes SendFailed, with no further cause kept. The identity
    // goes along so that outcomeText can name it.
    return {ActionKind::Write,
            page,
            write.outcome == WriteOutcome::Written ? ActionOutcome::Done : ActionOutcome::SendFailed,
            {},
            write.claim.identity.identity};
}

// The texts both printers need, in the language chosen.
class BatchTexts {
public:
    // The journal path is read through the member place, not through the parameter, which has been
    // moved from by then. This works because place is declared before journal, and members are
    // initialised in the order they are declared. The pointer must not be null, since it is
    // followed here at once.
    BatchTexts(UiLanguage chosen, std::shared_ptr<const BatchRecordPlace> where)
        : language(chosen), place(std::move(where)), journal(place->journal) {}

    // The arguments are views, so callers may pass temporaries such as number(...) directly: these
    // live until the whole call ends, and the result is a string of its own. Their order has to
    // fit the placeholders of the message chosen.
    std::u16string text(CliText message, std::initializer_list<std::u16string_view> arguments = {}) const {
        return cliText(message, language, arguments);
    }

    // With 3 of 10 written this gives "[3/10]". It is static since it needs neither language nor
    // place.
    static std::u16string progress(BatchProgress progress) {
        return u"[" + number(progress.written) + u"/" + number(progress.total) + u"]";
    }

    // Why a device cannot be opened, in words: what to do about a permission, else the reason.
    std::u16string why(const UnopenableDevice& device) const {
        switch (device.problem) {
        case OpenProblem::Busy:
            return text(CliText::DeviceBusy);
        case OpenProblem::Gone:
            return text(CliText::DeviceGone);
        case OpenProblem::Permission:
        case OpenProblem::NotADevice:
            // Only these two problems look at the access finding. Without one they fall through to
            // the plain reason at the end, as Other does.
            if (device.access) {
                return accessText(*device.access, language);
            }
            break;
        case OpenProblem::Other:
            break;
        }
        return utf16(device.reason);
    }

    // The JSON object carries this same sentence as its "message", beside the fixed name from
    // problemName.
    std::u16string cannotOpen(const UnopenableDevice& device) const {
        return text(CliText::BatchCannotOpen, {unitText(device.device, language), why(device)});
    }

    // The identity a unit already carries, or one a unit of its serial is being given elsewhere now.
    std::u16string carries(const PresentDevice& device, const CarriedIdentity& carried) const {
        const std::u16string identity = utf16(carried.identity.identity);
        const std::u16string row = number(carried.identity.row);
        // Only the wording for a unit under way names the serial, since the serial is what ties
        // this unit to the claim elsewhere. The other wording gives the time it was written
        // instead.
        if (carried.underWay) {
            return text(CliText::UnitUnderWay,
                        {unitText(device, language), utf16(device.unit.serial), identity, row});
        }
        return text(CliText::BatchCarries,
                    {unitText(device, language), identity, row, utf16(carried.written)});
    }

    // Two refusals share this method: a unit without a serial, and otherwise a unit that counts as
    // the same as another one, which the message names through refused.other. The parameter hides
    // the method's name inside the body.
    std::u16string refused(const RefusedUnit& refused) const {
        return refused.reason == UnitRefusal::WithoutSerial
                   ? text(CliText::BatchNoSerialRefused, {unitText(refused.device, language)})
                   : text(CliText::BatchSameUnit, {unitText(refused.device, language), refused.other});
    }

    std::u16string leftAlone(const LeftAloneUnit& unit) const {
        // Slots are joined with a bare comma and none before the first, so "1-2" and "1-3" become
        // "1-2,1-3". An empty list leaves an empty text in the message.
        std::u16string slots;
        for (const std::string& slot : unit.slots) {
            slots += (slots.empty() ? u"" : u",") + utf16(slot);
        }
        const std::u16string named = unitText(unit.device, language);
        // This asks about the unit's own slot, not the list above: a unit whose slot is unknown
        // gets its own wording.
        return unit.device.unit.slot.empty() ? text(CliText::BatchLeftAloneNoSlot, {named, slots})
                                             : text(CliText::BatchLeftAlone, {named, slots});
    }

    // Where an interrupted claim's unit was, and how a person settles it.
    std::u16string interrupted(const Claim& claim) const {
        const std::u16string identity = utf16(claim.identity.identity);
        const std::u16string row = number(claim.identity.row);
        const std::u16string unit = unitText(claim.unit, language);
        // Four wordings come from two questions: journal or pool, and unit with a serial or
        // without. The pool ones take the claim's number as a fourth argument, because a person
        // needs it to release the claim.
        if (!place->pool) {
            return text(claim.unit.hasSerial() ? CliText::BatchInterruptedUnit : CliText::BatchInterrupted,
                        {row, identity, unit});
        }
        return text(claim.unit.hasSerial() ? CliText::PoolInterrupted : CliText::PoolInterruptedNoSerial,
                    {row, identity, unit, number(claim.number)});
    }

    // An identity kept for the unit of its interrupted claim, and what to do about it.
    std::u16string kept(const Claim& claim, CliText message) const {
        return text(message, {number(claim.identity.row), utf16(claim.identity.identity),
                              unitText(claim.unit, language)});
    }

    std::u16string keptForOthers(const PresentDevice& device, const std::vector<Claim>& kept) const {
        std::u16string items;
        for (const Claim& claim : kept) {
            // The parameter named kept hides the method of the same name, so the method has to be
            // called through this. Items for rows 4 and 9 come out as item, separator, item, with
            // the separator taken from the chosen language.
            items +=
                (items.empty() ? u"" : text(CliText::KeptSeparator)) + this->kept(claim, CliText::KeptItem);
        }
        return text(CliText::KeptForOthers, {unitText(device, language), items});
    }

    // A unit open but given nothing: the rest are under way at other stations of a pool (or set aside
    // there), or with the other units attached here.
    std::u16string nothingFree(const PresentDevice& device) const {
        return text(place->pool ? CliText::NothingFree : CliText::NothingFreeHere,
                    {unitText(device, language)});
    }

    // Names the identity and row first and the unit last, the order OutcomePending takes them in.
    // Both printers use it, so the operator's line and the JSON message agree.
    std::u16string outcomePending(const Claim& claim, const PresentDevice& device) const {
        return text(CliText::OutcomePending,
                    {utf16(claim.identity.identity), number(claim.identity.row), unitText(device, language)});
    }

    BatchConclusion conclusion(const BatchEnd& end) const {
        // Starts as a complete batch, and the other kinds overwrite outcome and message below. The
        // exit code is settled here for every kind by batchExitCode. The details stay empty on
        // this path, so they are printed only for a conclusion a caller builds itself and hands to
        // conclude().
        BatchConclusion made{batchExitCode(end, place->pool), u"complete", {}, {}, end.progress};
        switch (end.kind) {
        case BatchEndKind::Complete:
            made.message = text(CliText::BatchComplete, {number(end.progress.total)});
            return made;
        case BatchEndKind::Stopped:
            made.outcome = u"stopped";
            made.message =
                text(CliText::BatchStopped, {number(end.progress.written), number(end.progress.total)});
            return made;
        // Both kinds mean that the record of the batch failed, so they share one outcome and one
        // exit code. Only the message, made below, tells them apart.
        case BatchEndKind::StoreFailure:
        case BatchEndKind::OutcomeLost:
            break;
        }
        // The outcome name follows the kind of record, as the exit code does: "pool-refused" goes
        // with ExitCode::pool and "journal-refused" with ExitCode::journal. Change one and the
        // other has to follow.
        made.outcome = place->pool ? u"pool-refused" : u"journal-refused";
        made.message = place->pool ? poolFailure(end) : journalFailure(end);
        return made;
    }

    // Why the record of the batch failed it: its journal, or its pool.
    std::u16string journalFailure(const BatchEnd& end) const {
        // An OutcomeLost end must carry its claim, which is followed here without a check. The
        // message names the row, identity and unit, so that a person can tell which write went
        // unrecorded.
        if (end.kind == BatchEndKind::OutcomeLost) {
            return text(CliText::JournalOutcomeLost,
                        {journal, number(end.claim->identity.row), utf16(end.claim->identity.identity),
                         unitText(end.claim->unit, language)});
        }
        // The store failure may be absent. Then this is reported as a journal that cannot be
        // written, with an empty reason.
        return end.store && end.store->problem == StoreProblem::Replaced
                   ? text(CliText::JournalReplaced, {journal})
                   : text(CliText::JournalCannotWrite, {journal, utf16(end.store ? end.store->reason : "")});
    }

    std::u16string poolFailure(const BatchEnd& end) const {
        // Read before the kinds are told apart, because a lost outcome in a pool names the reason
        // as well, which the journal's wording does not.
        const std::u16string reason = utf16(end.store ? end.store->reason : std::string());
        if (end.kind == BatchEndKind::OutcomeLost) {
            // As with the journal, the claim must be set for this kind. An empty reason shows as
            // "?" so that the sentence keeps no gap, and the claim's number comes last.
            return text(CliText::PoolOutcomeLost,
                        {number(end.claim->identity.row), utf16(end.claim->identity.identity),
                         unitText(end.claim->unit, language), reason.empty() ? u"?" : reason,
                         number(end.claim->number)});
        }
        // A store that is not ours is explained by naming this station. Any other failure, or none
        // given, falls to the general wording with the reason.
        return end.store && end.store->problem == StoreProblem::NotOurs
                   ? text(CliText::PoolStoreNotOurs, {place->station})
                   : text(CliText::PoolCannotWrite, {reason});
    }

    UiLanguage language;
    // Shared by the copies of this object that the two printers hold, and const, so neither can
    // change what the other words its messages by.
    std::shared_ptr<const BatchRecordPlace> place;
    // Must stay declared after place, which the constructor reads to fill it.
    std::u16string journal;
};

// Lines for the operator. On a terminal, below them, one line per slot with a unit in it, redrawn in place
// as its unit is written (slot, serial, identity, state); elsewhere plain lines only.
class TextPrinter final : public BatchPrinter {
public:
    // Slot lines need both a terminal and standard output as the target. A printer that writes to
    // standard error is never live, whatever the terminal, so no cursor movement gets in among the
    // JSON objects.
    TextPrinter(CliSystem& host, BatchTexts words, PageKind batchPage, bool toErrors, bool saysEnd)
        : system(host), texts(std::move(words)), page(batchPage), onErrors(toErrors), withEnd(saysEnd),
          live(!toErrors && host.outputIsTerminal()) {}

    void say(std::u16string_view line) override {
        const std::u16string text = std::u16string(line) + u"\n";
        // No slot handling is needed on this branch: with standard error as the target the printer
        // is not live and holds no slots.
        if (onErrors) {
            system.writeErr(text);
            return;
        }
        // The spoken line takes the place of the slot block, which is drawn again beneath it. When
        // the printer is not live, both helper calls give empty text and just the plain line is
        // written.
        system.writeOut(eraseSlots() + text + slotLines());
    }

    void interrupted(const Claim& claim) override { say(texts.interrupted(claim)); }

    void started(PageKind batchPage, BatchProgress progress) override {
        const BatchRecordPlace& place = *texts.place;
        if (place.pool) {
            say(texts.text(CliText::PoolBatchStart,
                           {nameOfPage(batchPage), number(progress.total), number(progress.written),
                            number(progress.total - progress.written), place.poolPlace,
                            number(static_cast<std::size_t>(place.poolBatch)), place.station}));
            return;
        }
        say(texts.text(CliText::BatchStart,
                       {nameOfPage(batchPage), number(progress.total), number(progress.written),
                        number(progress.total - progress.written), texts.journal}));
    }

    void waitingForAttach(const ListedIdentity& next, BatchProgress progress) override {
        // At a station of a pool the next identity goes to whichever station claims it first.
        say(BatchTexts::progress(progress) + u" " +
            (texts.place->pool ? texts.text(CliText::PoolAttach)
                               : texts.text(CliText::BatchAttach, {number(next.row), utf16(next.identity)})));
    }

    void waitingForDetach(const PresentDevice& device, const Claim&, BatchProgress) override {
        // Goes without the progress counter, and the claim last written is not named: the line
        // only asks for the device to be detached. The JSON form does name that claim's row and
        // identity.
        say(texts.text(CliText::BatchDetachFirst, {unitText(device, texts.language)}));
    }

    void cannotOpen(const UnopenableDevice& device, BatchProgress progress) override {
        say(BatchTexts::progress(progress) + u" " + texts.cannotOpen(device));
    }

    void writeStarted(const Claim& claim, const PresentDevice& device, BatchProgress) override {
        // The start of a write changes the slot's line and nothing else, so away from a terminal
        // the operator sees no text until the write has ended.
        showSlot(device, texts.text(CliText::SlotWriting, {utf16(claim.identity.identity)}));
    }

    void writeEnded(const WriteEnded& write) override {
        const std::u16string identity = utf16(write.claim.identity.identity);
        const std::u16string row = number(write.claim.identity.row);
        const std::u16string unit = unitText(write.device, texts.language);
        if (write.outcome == WriteOutcome::Written) {
            // The slot's new state has to be stored before say() runs, since say() draws the block
            // again from the stored lines. Passing false holds back a drawing of its own, so the
            // old block is replaced once, by the spoken line and the new block together. With two
            // slots drawn, the text that clears two lines waits in pendingErase, and say() puts it
            // first.
            showSlot(write.device, texts.text(CliText::SlotWritten, {identity}), false);
            say(BatchTexts::progress(write.progress) + u" " +
                texts.text(write.claim.again ? CliText::BatchWrittenAgain : CliText::BatchWritten,
                           {identity, row, unit}));
        } else {
            showSlot(write.device, texts.text(CliText::SlotFailed, {identity}), false);
            // Written to its unit again, the identity stays with that unit in a pool: it may carry it.
            const CliText failed =
                write.claim.again && texts.place->pool ? CliText::BatchFailedSetAside : CliText::BatchFailed;
            // The reason for the failure is worded by outcomeText from the ActionResult, so the
            // batch describes a failed write through the same function as the JSON message does.
            say(BatchTexts::progress(write.progress) + u" " +
                texts.text(failed, {identity, row, outcomeText(actionOf(write, page), texts.language)}));
        }
    }

    void alreadyCarries(const PresentDevice& device, const CarriedIdentity& carried,
                        BatchProgress progress) override {
        showSlot(device, texts.text(CliText::SlotCarries, {utf16(carried.identity.identity)}), false);
        say(BatchTexts::progress(progress) + u" " + texts.carries(device, carried));
    }

    void unitRefused(const RefusedUnit& refused, BatchProgress progress) override {
        showSlot(refused.device, texts.text(CliText::SlotRefused), false);
        say(BatchTexts::progress(progress) + u" " + texts.refused(refused));
    }

    void unitLeftAlone(const LeftAloneUnit& unit, BatchProgress progress) override {
        say(BatchTexts::progress(progress) + u" " + texts.leftAlone(unit));
    }

    void detached(const PresentDevice& device) override {
        // The key has to come out the same here as when showSlot stored it, otherwise the line
        // would stay on the screen. A printer that is not live stores no slots, so it finds
        // nothing here and writes nothing.
        const auto found = std::find_if(slots.begin(), slots.end(),
                                        [&](const auto& slot) { return slot.first == slotKey(device); });
        if (found != slots.end()) {
            // The erasure is taken before slotLines() runs, because that call sets drawn to the
            // new, smaller count. With three lines drawn and one unit leaving, it must clear three
            // lines and then draw two.
            const std::u16string erase = eraseSlots();
            slots.erase(found);
            system.writeOut(erase + slotLines());
        }
    }

    void nothingFree(const PresentDevice& device, BatchProgress progress) override {
        say(BatchTexts::progress(progress) + u" " + texts.nothingFree(device));
    }

    void keptForUnits(const std::vector<Claim>& kept, bool onlyThese, BatchProgress progress) override {
        for (const Claim& claim : kept) {
            // The flag tells two moments apart: identities merely kept, said without a counter,
            // and identities that are all the batch still waits for, said with one. One line is
            // written per claim, and an empty list says nothing.
            say(onlyThese ? BatchTexts::progress(progress) + u" " + texts.kept(claim, CliText::KeptOnlyLeft)
                          : texts.kept(claim, CliText::KeptForUnit));
        }
    }

    void keptForOthers(const PresentDevice& device, const std::vector<Claim>& kept,
                       BatchProgress progress) override {
        say(BatchTexts::progress(progress) + u" " + texts.keptForOthers(device, kept));
    }

    void storeUnreachable(const StoreFailure& failure, BatchProgress progress) override {
        say(BatchTexts::progress(progress) + u" " +
            texts.text(CliText::PoolUnreachableNow, {utf16(failure.reason)}));
    }

    void storeReachable(BatchProgress progress) override {
        say(BatchTexts::progress(progress) + u" " + texts.text(CliText::PoolReachableAgain));
    }

    void outcomePending(const Claim& claim, const PresentDevice& device) override {
        say(texts.outcomePending(claim, device));
    }

    // The BatchEnd goes through conclusion() so that an end reported by the batch and a conclusion
    // made by a caller leave through the same conclude().
    void ended(const BatchEnd& end) override { conclude(texts.conclusion(end)); }

    void conclude(const BatchConclusion& conclusion) override {
        // The printer beside the JSON one is built with withEnd off, so there the end is told only
        // by the JSON object and not a second time on standard error.
        if (!withEnd) {
            return;
        }
        for (const std::u16string& detail : conclusion.details) {
            system.writeErr(u"pelimor-cli: " + detail + u"\n");
        }
        // Only a batch that is done ends on standard output. A stopped or failed one goes to
        // standard error with the program's name before it. Neither path erases the slot lines, so
        // the last state of each slot stays on the screen above. Afterwards drawn no longer fits
        // the cursor's position, so this has to be the last thing printed.
        if (conclusion.exitCode == ExitCode::done) {
            system.writeOut(conclusion.message + u"\n");
        } else {
            system.writeErr(u"pelimor-cli: " + conclusion.message + u"\n");
        }
    }

private:
    // The slot's line says the state of the unit in it now; drawn at once unless a line said with it
    // draws it.
    void showSlot(const PresentDevice& device, const std::u16string& state, bool draw = true) {
        // Leaving here keeps slots empty for as long as the printer is not live, which detached()
        // relies on.
        if (!live) {
            return;
        }
        const std::u16string key = slotKey(device);
        // A serial that is not valid UTF-8 shows as "?", and a unit without one gets words in the
        // chosen language, so the column is not left blank.
        const std::u16string serial = device.unit.hasSerial() ? fromUtf8(device.unit.serial).value_or(u"?")
                                                              : texts.text(CliText::UnitNoSerial);
        std::u16string line = u"  " + key;
        // The serial starts at column 14, or two spaces after a longer key. "1-4" with its indent
        // is 5 characters and is padded to 14; a key of 15 characters makes 17 and is padded to
        // 19, so the two never run together. The state below follows the same rule with column 40.
        line.resize(std::max<std::size_t>(line.size() + 2, 14), u' ');
        line += serial;
        line.resize(std::max<std::size_t>(line.size() + 2, 40), u' ');
        line += state;
        // Must come before any slotLines() call, which overwrites the count of lines now on the
        // screen.
        const std::u16string erase = eraseSlots();
        const auto found =
            std::find_if(slots.begin(), slots.end(), [&](const auto& slot) { return slot.first == key; });
        // A slot holds one line at most, so a new state replaces the old one where it stands and
        // the order is kept. Only a new key needs the sort. It compares text, not numbers, so
        // "1-10" comes before "1-2".
        if (found != slots.end()) {
            found->second = line;
        } else {
            slots.emplace_back(key, line);
            std::sort(slots.begin(), slots.end());
        }
        if (draw) {
            system.writeOut(erase + slotLines());
        } else {
            // eraseSlots() has already set drawn to 0, so this text is the only trace of the lines
            // still on the screen. Were it dropped, the next line would be written below them and
            // they would stay.
            pendingErase = erase;
        }
    }

    // Moves up over the slot lines drawn and clears them, so that what comes next takes their place.
    std::u16string eraseSlots() {
        // A held-back erasure goes first, because drawn is 0 by then and would suggest that
        // nothing is on the screen. The exchange empties it, so it is used once.
        if (!pendingErase.empty()) {
            return std::exchange(pendingErase, std::u16string());
        }
        if (!live || drawn == 0) {
            return {};
        }
        // With two lines drawn this makes ESC[2A, a carriage return and ESC[J: up two lines, to
        // the first column, then clear to the end of the screen. The digits are ASCII, so copying
        // them one by one into UTF-16 is enough.
        const std::string up = std::to_string(drawn);
        drawn = 0;
        return u"\x1b[" + std::u16string(up.begin(), up.end()) + u"A\r\x1b[J";
    }

    std::u16string slotLines() {
        if (!live) {
            return {};
        }
        std::u16string lines;
        for (const auto& slot : slots) {
            lines += slot.second + u"\n";
        }
        // eraseSlots() moves up by this count, so each slot must add exactly one line break above.
        // The text returned has to be written out, or the count no longer fits the screen.
        drawn = slots.size();
        return lines;
    }

    CliSystem& system;
    BatchTexts texts;
    // Needed only to word a failed write; started() is handed its page as an argument.
    PageKind page;
    bool onErrors;
    bool withEnd;
    bool live;                                                    // lines per slot, redrawn in place
    std::vector<std::pair<std::u16string, std::u16string>> slots; // by slot: its line
    std::size_t drawn = 0;                                        // slot lines on the screen now
    std::u16string pendingErase;                                  // the erasure the next line starts with
};

// One JSON object per event on standard output, for a script that works the line.
class JsonPrinter final : public BatchPrinter {
public:
    JsonPrinter(CliSystem& host, BatchTexts words, PageKind batchPage)
        : system(host), texts(std::move(words)), page(batchPage) {}

    // These three give a script no object. In JSON mode their text still reaches the operator
    // through the printer on standard error.
    void say(std::u16string_view) override {}
    void interrupted(const Claim&) override {}
    void started(PageKind, BatchProgress) override {}

    void waitingForAttach(const ListedIdentity& next, BatchProgress progress) override {
        JsonObject object;
        if (texts.place->pool) {
            // No row: whichever station claims it first takes it.
            object.addText("action", u"batch-wait");
            object.addText("wait", u"attach");
        } else {
            object = wait(u"attach", next);
        }
        print(object, progress);
    }

    void waitingForDetach(const PresentDevice& device, const Claim& last, BatchProgress progress) override {
        // The row and identity are those of the claim last worked on, while the unit added after
        // them is the one still attached.
        JsonObject object = wait(u"detach", last.identity);
        addUnit(object, device);
        print(object, progress);
    }

    void cannotOpen(const UnopenableDevice& device, BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-wait");
        object.addText("wait", u"openable");
        addUnit(object, device.device);
        object.addText("reason", problemName(device.problem));
        object.addText("message", texts.cannotOpen(device));
        print(object, progress);
    }

    void writeEnded(const WriteEnded& write) override {
        JsonObject object;
        object.addText("action", u"batch-write");
        object.addNumber("row", static_cast<std::int64_t>(write.claim.identity.row));
        // Left out when the row has no product key, so a script must take the field as optional.
        if (!write.claim.identity.productKey.empty()) {
            object.addUtf8("productKey", write.claim.identity.productKey);
        }
        object.addUtf8("identity", write.claim.identity.identity);
        addUnit(object, write.device);
        object.addText("outcome", write.outcome == WriteOutcome::Written ? u"written" : u"write-failed");
        object.addBool("again", write.claim.again);
        // This is the wording of the write's outcome for one device, not the batch's own sentence
        // that the text printer says.
        object.addText("message", outcomeText(actionOf(write, page), texts.language));
        addClaim(object, write.claim);
        print(object, write.progress);
    }

    void writeStarted(const Claim& claim, const PresentDevice& device, BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-writing");
        object.addNumber("row", static_cast<std::int64_t>(claim.identity.row));
        object.addUtf8("identity", claim.identity.identity);
        addUnit(object, device);
        // Says whether the claim is being written once more. The closing batch-write object
        // repeats it, so a script can pair the two by row and identity.
        object.addBool("again", claim.again);
        print(object, progress);
    }

    void alreadyCarries(const PresentDevice& device, const CarriedIdentity& carried,
                        BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-refused");
        object.addText("reason", carried.underWay ? u"under-way-elsewhere" : u"carries");
        addUnit(object, device);
        object.addNumber("row", static_cast<std::int64_t>(carried.identity.row));
        object.addUtf8("identity", carried.identity.identity);
        // The same time goes under a different name by case: "since" while the identity is still
        // being given elsewhere, "writtenAt" once the unit carries it. A script can tell the two
        // by the "reason" too.
        object.addUtf8(carried.underWay ? "since" : "writtenAt", carried.written);
        object.addText("message", texts.carries(device, carried));
        print(object, progress);
    }

    void unitRefused(const RefusedUnit& refused, BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-refused");
        object.addText("reason", refused.reason == UnitRefusal::WithoutSerial ? u"no-serial" : u"same-unit");
        addUnit(object, refused.device);
        // The other device is added only when one is named, so "other" may be missing from a
        // refusal.
        if (!refused.other.empty()) {
            object.addText("other", refused.other);
        }
        object.addText("message", texts.refused(refused));
        print(object, progress);
    }

    void unitLeftAlone(const LeftAloneUnit& unit, BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-left-alone");
        addUnit(object, unit.device);
        object.addText("message", texts.leftAlone(unit));
        print(object, progress);
    }

    void detached(const PresentDevice& device) override {
        JsonObject object;
        object.addText("action", u"batch-detached");
        addUnit(object, device);
        // Printed directly and not through print(), because this event brings no progress. The
        // object therefore has no "written" or "total".
        printJsonLine(system, object.str());
    }

    void nothingFree(const PresentDevice& device, BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-wait");
        object.addText("wait", u"free-identity");
        addUnit(object, device);
        object.addText("message", texts.nothingFree(device));
        print(object, progress);
    }

    // Each identity kept: at the start (batch-kept), or as what the batch waits for (batch-wait kept-unit).
    void keptForUnits(const std::vector<Claim>& kept, bool onlyThese, BatchProgress progress) override {
        for (const Claim& claim : kept) {
            // Either start leaves the object with an action, a row and an identity: wait() fills
            // all three, while the other case starts empty and gets them just below. What follows
            // is then the same for both.
            JsonObject object = onlyThese ? wait(u"kept-unit", claim.identity) : JsonObject();
            if (!onlyThese) {
                object.addText("action", u"batch-kept");
                object.addNumber("row", static_cast<std::int64_t>(claim.identity.row));
                object.addUtf8("identity", claim.identity.identity);
            }
            addUnit(object, claim.unit);
            object.addText("message",
                           texts.kept(claim, onlyThese ? CliText::KeptOnlyLeft : CliText::KeptForUnit));
            print(object, progress);
        }
    }

    void keptForOthers(const PresentDevice& device, const std::vector<Claim>& kept,
                       BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-wait");
        // The same "wait" value as in nothingFree(). The "kept" array is what tells a script that
        // identities are left but held for other units.
        object.addText("wait", u"free-identity");
        addUnit(object, device);
        // The function returns the JSON text of one element, so rows 4 and 9 go in as bare
        // numbers, without quotes.
        object.addJson(
            "kept", jsonArray(kept, [](const Claim& claim) { return std::to_string(claim.identity.row); }));
        object.addText("message", texts.keptForOthers(device, kept));
        print(object, progress);
    }

    void storeUnreachable(const StoreFailure& failure, BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-wait");
        object.addText("wait", u"pool");
        object.addUtf8("reason", failure.reason);
        object.addText("message", texts.text(CliText::PoolUnreachableNow, {utf16(failure.reason)}));
        print(object, progress);
    }

    void storeReachable(BatchProgress progress) override {
        JsonObject object;
        object.addText("action", u"batch-pool");
        object.addText("outcome", u"reachable");
        print(object, progress);
    }

    void outcomePending(const Claim& claim, const PresentDevice& device) override {
        // Like detached(), this comes without progress and so skips print().
        JsonObject object = wait(u"outcome-recorded", claim.identity);
        addUnit(object, device);
        addClaim(object, claim);
        object.addText("message", texts.outcomePending(claim, device));
        printJsonLine(system, object.str());
    }

    void ended(const BatchEnd& end) override { conclude(texts.conclusion(end)); }

    void conclude(const BatchConclusion& conclusion) override {
        JsonObject object;
        object.addText("action", u"batch");
        object.addText("outcome", conclusion.outcome);
        object.addNumber("exitCode", conclusion.exitCode);
        object.addText("message", conclusion.message);
        // "problems" appears only when there are details. jsonArray takes each element as ready
        // JSON text, so the function has to escape the detail and put the quotes around it itself.
        if (!conclusion.details.empty()) {
            object.addJson("problems", jsonArray(conclusion.details, [](const std::u16string& detail) {
                               // Appended, not `"\"" + text`: GCC 12 at -O3 takes that for an overlapping
                               // copy.
                               std::string quoted(1, '"');
                               quoted.append(escapeJsonString(toUtf8(detail))).push_back('"');
                               return quoted;
                           }));
        }
        // The progress is optional: a conclusion reached without one leaves out both counts, and
        // does not report them as zero.
        if (conclusion.progress) {
            object.addNumber("written", static_cast<std::int64_t>(conclusion.progress->written));
            object.addNumber("total", static_cast<std::int64_t>(conclusion.progress->total));
        }
        printJsonLine(system, object.str());
    }

private:
    // A claim's unit, when the device source knows it, and the claim's number in a pool.
    // The claim's number on a pool, by which a person releases it.
    void addClaim(JsonObject& object, const Claim& claim) const {
        if (texts.place->pool) {
            object.addNumber("claim", static_cast<std::int64_t>(claim.number));
        }
    }

    // The common start of a wait that is about one known identity. Waits with no single identity,
    // such as for the pool or for any free one, build their object by hand.
    static JsonObject wait(std::u16string_view what, const ListedIdentity& identity) {
        JsonObject object;
        object.addText("action", u"batch-wait");
        object.addText("wait", what);
        object.addNumber("row", static_cast<std::int64_t>(identity.row));
        object.addUtf8("identity", identity.identity);
        return object;
    }

    // The device, and the unit behind it as far as it is known: its slot, vendor and product, serial.
    static void addUnit(JsonObject& object, const PresentDevice& device) {
        object.addText("device", device.path);
        const UnitFacts& unit = device.unit;
        // Pointers are listed so that the three texts are not copied. An empty one is left out, so
        // a missing field means the fact is not known.
        for (const auto& [name, value] :
             {std::pair{"slot", &unit.slot}, std::pair{"vendorId", &unit.vendorId},
              std::pair{"productId", &unit.productId}}) {
            if (!value->empty()) {
                object.addUtf8(name, *value);
            }
        }
        if (unit.hasSerial()) {
            object.addUtf8("serial", unit.serial);
        }
    }

    // A claim's unit as the claim names it.
    static void addUnit(JsonObject& object, const LineUnit& unit) {
        // The claim's unit is put into the shape of an attached device so that both kinds print
        // the same fields through the overload above. The PresentDevice argument at the end
        // selects that overload, so this does not call itself.
        PresentDevice device{utf16(unit.device), std::nullopt, {}, {}};
        device.unit.slot = unit.slot;
        device.unit.vendorId = unit.vendorId;
        device.unit.productId = unit.productId;
        device.unit.serial = unit.serial;
        // Set only to say whether there is a serial. The printed object does not name the source,
        // so Usb here is no statement about where the serial came from.
        device.unit.serialSource =
            unit.hasSerial() ? UnitFacts::SerialSource::Usb : UnitFacts::SerialSource::None;
        addUnit(object, device);
    }

    // Adds the counts and writes the line in one step, so it must come last, after an event's own
    // fields.
    void print(JsonObject& object, BatchProgress progress) {
        object.addNumber("written", static_cast<std::int64_t>(progress.written));
        object.addNumber("total", static_cast<std::int64_t>(progress.total));
        printJsonLine(system, object.str());
    }

    CliSystem& system;
    BatchTexts texts;
    PageKind page;
};

// Every event to each printer.
class BothPrinters final : public BatchPrinter {
public:
    // Takes ownership of both printers. Neither may be null, since both() follows the pointers
    // without a check, and the order given here is the order in which each event is printed.
    BothPrinters(std::unique_ptr<BatchPrinter> one, std::unique_ptr<BatchPrinter> other)
        : first(std::move(one)), second(std::move(other)) {}

    void say(std::u16string_view line) override {
        both([&](BatchPrinter& printer) { printer.say(line); });
    }
    void interrupted(const Claim& claim) override {
        both([&](BatchPrinter& printer) { printer.interrupted(claim); });
    }
    void started(PageKind page, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.started(page, progress); });
    }
    void waitingForAttach(const ListedIdentity& next, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.waitingForAttach(next, progress); });
    }
    void waitingForDetach(const PresentDevice& device, const Claim& last, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.waitingForDetach(device, last, progress); });
    }
    void cannotOpen(const UnopenableDevice& device, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.cannotOpen(device, progress); });
    }
    void writeEnded(const WriteEnded& write) override {
        both([&](BatchPrinter& printer) { printer.writeEnded(write); });
    }
    void writeStarted(const Claim& claim, const PresentDevice& device, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.writeStarted(claim, device, progress); });
    }
    void alreadyCarries(const PresentDevice& device, const CarriedIdentity& carried,
                        BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.alreadyCarries(device, carried, progress); });
    }
    void unitRefused(const RefusedUnit& refused, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.unitRefused(refused, progress); });
    }
    void unitLeftAlone(const LeftAloneUnit& unit, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.unitLeftAlone(unit, progress); });
    }
    void detached(const PresentDevice& device) override {
        both([&](BatchPrinter& printer) { printer.detached(device); });
    }
    void nothingFree(const PresentDevice& device, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.nothingFree(device, progress); });
    }
    void keptForUnits(const std::vector<Claim>& kept, bool onlyThese, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.keptForUnits(kept, onlyThese, progress); });
    }
    void keptForOthers(const PresentDevice& device, const std::vector<Claim>& kept,
                       BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.keptForOthers(device, kept, progress); });
    }
    void storeUnreachable(const StoreFailure& failure, BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.storeUnreachable(failure, progress); });
    }
    void storeReachable(BatchProgress progress) override {
        both([&](BatchPrinter& printer) { printer.storeReachable(progress); });
    }
    void outcomePending(const Claim& claim, const PresentDevice& device) override {
        both([&](BatchPrinter& printer) { printer.outcomePending(claim, device); });
    }
    void ended(const BatchEnd& end) override {
        // Each printer builds its own conclusion from the same BatchEnd, and their texts agree
        // because both hold the same language and place.
        both([&](BatchPrinter& printer) { printer.ended(end); });
    }
    void conclude(const BatchConclusion& conclusion) override {
        both([&](BatchPrinter& printer) { printer.conclude(conclusion); });
    }

private:
    // Runs the call on the first printer and then on the second. It runs twice, so a call must
    // pass its arguments on by reference and must not move from them.
    template <typename Call>
    void both(Call call) {
        call(*first);
        call(*second);
    }

    std::unique_ptr<BatchPrinter> first;
    std::unique_ptr<BatchPrinter> second;
};

} // namespace

// The pool flag matters only when the record failed: it then picks between the pool's and the
// journal's exit code. Being stopped has a code of its own, so a script can tell it from a
// complete batch.
int batchExitCode(const BatchEnd& end, bool pool) {
    switch (end.kind) {
    case BatchEndKind::Complete:
        return ExitCode::done;
    case BatchEndKind::Stopped:
        return ExitCode::stopped;
    case BatchEndKind::StoreFailure:
    case BatchEndKind::OutcomeLost:
        break;
    }
    return pool ? ExitCode::pool : ExitCode::journal;
}

std::unique_ptr<BatchPrinter> makeBatchPrinter(CliSystem& system, UiLanguage language, bool json,
                                               std::shared_ptr<const BatchRecordPlace> place, PageKind page) {
    // Takes over the place, and the printers below then get copies that share it. The system is
    // held by reference, so it has to outlive the printer returned.
    BatchTexts texts(language, std::move(place));
    if (!json) {
        // The two flags pair up: standard output with the end said here, and standard error
        // without it in the JSON case below. That way the end of the batch is printed once in
        // either form.
        return std::make_unique<TextPrinter>(system, texts, page, false, true);
    }
    // The JSON object of an event comes before the operator's line about it, as a script reads them.
    return std::make_unique<BothPrinters>(std::make_unique<JsonPrinter>(system, texts, page),
                                          std::make_unique<TextPrinter>(system, texts, page, true, false));
}
