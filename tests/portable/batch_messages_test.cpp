// What the operator reads of a batch's events, in English and Chinese: the printers of the command line fed
// the engine's events in memory. Units are named by their slot and serial, by their device only where the
// slot is unknown; identities kept for their units are named with them; counts of one are said so.

#include "cli/batch_printers.h"
#include "tests/portable/companion_fake_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every backslash is doubled for the C++ literal, so the path itself begins with two backslashes,
// a question mark and one more. It serves twice: as the name a message must fall back to when no
// slot is known, and as the device of a claim whose slot is known, where it must not appear.
const std::u16string windowsPath =
    u"\\\\?\\usb#vid_04b8&pid_0202#x5q1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
// Slot and serial agree with keptForC below, so a write reported with both describes one and the
// same unit.
const PresentDevice inSlot = unitIn(u"/dev/usb/lp0", "1-1.3", "SN-C");
// Differs from keptForC in path, slot and serial, so a message that mentions both units shows at
// once if the printer mixes them up.
const PresentDevice otherInSlot = unitIn(u"/dev/usb/lp1", "1-1.4", "SN-D");
// The empty slot is what makes the printer name this unit by its path; the serial is still added
// after it.
const PresentDevice withoutSlot = unitIn(windowsPath, "", "X5Q1");

// The default number 7 is the one the pool messages must repeat in "pool release --claim 7";
// change it and those expected texts change too. Slot comes before serial, and both are strings,
// so swapping them compiles and shows only in the messages.
Claim claimOf(std::size_t row, std::string identity, std::string device, std::string slot, std::string serial,
              std::uint64_t number = 7) {
    Claim claim;
    claim.number = number;
    // The middle member stands in none of the expected texts; messages name an identity by its row
    // and its last member.
    claim.identity = {row, "a1B2c3", std::move(identity)};
    // Filled by position: device, slot, vendor id, product id, serial. The JSON test below reads
    // the same five back under their names.
    claim.unit = {std::move(device), std::move(slot), "04b8", "0202", std::move(serial)};
    return claim;
}

const Claim keptForC = claimOf(4, "dev-03", "/dev/usb/lp0", "1-1.3", "SN-C");
// The empty serial changes the advice and not only the "(no serial)" label: a unit that cannot be
// recognised again cannot have an identity kept for it, so a journal gives dev-03 to the next
// device and a pool asks for the claim to be released.
const Claim noSerialOnWindows = claimOf(4, "dev-03", toUtf8(windowsPath), "Port_#0001.Hub_#0004", "");

struct Case {
    const char* what;
    // Selects the wording for a pool instead of a journal: the same interrupted claim appears
    // below with both values and must give different advice.
    bool pool;
    // Called once for each language, each time with a new printer, so it must not change anything
    // the second call relies on.
    std::function<void(BatchPrinter&)> event;
    // The whole output of the event without its final newline, which the test adds.
    std::u16string english;
    std::u16string chinese;
};

// Two written of three in all, printed as the prefix "[2/3]".
const BatchProgress twoOfThree{2, 3};

// Some expected texts are joined with windowsPath while this vector is built, so it has to stay
// below the constants it uses: within one source file they are initialised in order of definition.
// Neighbouring literals are joined by the compiler, so where a text is split has no meaning, but a
// space lost at a split is a space lost from the message.
const std::vector<Case> cases{
    {"a journal's interrupted unit without a serial, by its slot", false,
     [](BatchPrinter& printer) { printer.interrupted(noSerialOnWindows); },
     u"Row 4 (dev-03) was being written to slot Port_#0001.Hub_#0004 (no serial) when the tool stopped: "
     u"whether that device received it is not known. It is written again to the next device attached, so "
     u"attach that same device again. If it is no longer at hand, set it aside for checking before it ships: "
     u"it may hold dev-03 too.",
     u"工具停止时第 4 行（dev-03）正在写入 插槽 Port_#0001.Hub_#0004（无序列号）：不知道该设备是否已收到。它"
     u"将再次写入下一台接入的设备，请重新接入同一台设备。如果该设备已不在手边，请将其放在一边，出厂前检查："
     u"它可能也带有 dev-03。"},
    {"a journal's interrupted unit with a serial", false,
     [](BatchPrinter& printer) { printer.interrupted(keptForC); },
     u"Row 4 (dev-03) was being written to slot 1-1.3 (serial SN-C) when the tool stopped: whether that unit "
     u"received it is not known. It is kept for that unit alone: attach it again and it gets the same "
     u"identity; other units get the next ones.",
     u"工具停止时第 4 行（dev-03）正在写入 插槽 1-1.3（序列号 "
     u"SN-C）：不知道该设备是否已收到。该身份只留给这台"
     u"设备：重新接入它即可再次写入同一身份；其他设备将获得后续身份。"},
    {"a pool's interrupted unit with a serial, with its slot", true,
     [](BatchPrinter& printer) { printer.interrupted(keptForC); },
     u"Row 4 (dev-03) was being written to the unit at slot 1-1.3 (serial SN-C) when this station stopped: "
     u"whether it received it is not known. It is set aside for that unit: attach it again, here or at any "
     u"station of the batch, and it gets dev-03 again. If it is not at hand, check it, then release the "
     u"claim: pelimor-cli pool release --claim 7.",
     u"本工位停止时第 4 行（dev-03）正在写入 插槽 1-1.3（序列号 SN-C） "
     u"上的设备：不知道该设备是否已收到。该身份"
     u"为这台设备保留：在本工位或该批次的任一工位重新接入它，它会再次得到 dev-03。如果它已不在手边，请检查后"
     u"释放该声明：pelimor-cli pool release --claim 7。"},
    {"a pool's interrupted unit without a serial, by its slot", true,
     [](BatchPrinter& printer) { printer.interrupted(noSerialOnWindows); },
     u"Row 4 (dev-03) was being written to the unit at slot Port_#0001.Hub_#0004 (no serial), which has no "
     u"serial, when this station stopped: whether it received it is not known, and that unit cannot be known "
     u"again. Check it, then release the claim: pelimor-cli pool release --claim 7 (with --carried if it "
     u"carries dev-03).",
     u"本工位停止时第 4 行（dev-03）正在写入 插槽 Port_#0001.Hub_#0004（无序列号） "
     u"上的设备（没有序列号）：不知道"
     u"它是否已收到，也无法再识别这台设备。请检查后释放该声明：pelimor-cli pool release --claim "
     u"7（若设备带有 "
     u"dev-03，加上 --carried）。"},
    {"an identity kept for its unit, when a later run starts", false,
     [](BatchPrinter& printer) {
         // False says other identities are still left to write. This reminder carries no count, so
         // {0, 3} leaves no trace in the text, while the next case, with true, begins with
         // "[2/3]".
         printer.keptForUnits({keptForC}, false, {0, 3});
     },
     u"Row 4 (dev-03) is kept for the unit at slot 1-1.3 (serial SN-C): its write there was cut off when the "
     u"tool stopped, so no other unit gets it. Attach that unit again to write it. If it is lost, have it "
     u"checked before it ships (it may carry dev-03) and stop the batch once the rest are written (Ctrl+C): "
     u"a "
     u"journal cannot give a kept identity to another unit.",
     u"第 4 行（dev-03）留给 插槽 1-1.3（序列号 SN-C） "
     u"上的设备：工具停止时它的写入被中断，因此不会写入其他设备。"
     u"请重新接入该设备以写入。如果该设备已丢失，请在出厂前检查它（它可能带有 "
     u"dev-03），并在其余身份写完后停止"
     u"批次（Ctrl+C）：日志无法把保留的身份交给其他设备。"},
    {"only identities kept for their units are left", false,
     [](BatchPrinter& printer) { printer.keptForUnits({keptForC}, true, twoOfThree); },
     u"[2/3] Row 4 (dev-03) is kept for the unit at slot 1-1.3 (serial SN-C), whose write was cut off, and "
     u"nothing else is left to write: attach that unit again. If it is lost, stop the batch (Ctrl+C) and "
     u"have "
     u"that unit checked before it ships: it may carry dev-03, and a journal cannot give dev-03 to another "
     u"unit.",
     u"[2/3] 第 4 行（dev-03）留给写入被中断的 插槽 1-1.3（序列号 SN-C） "
     u"上的设备，此外已无可写的身份：请重新接入"
     u"该设备。如果该设备已丢失，请停止批次（Ctrl+C），并在出厂前检查该设备：它可能带有 dev-03，日志无法把 "
     u"dev-03 交给其他设备。"},
    {"another unit attached gets nothing: the rest are kept", false,
     [](BatchPrinter& printer) {
         // Two kept claims, to show that each identity is paired with its own unit and that the
         // pairs are separated by a semicolon. Both have claim number 7, which this message does
         // not print.
         printer.keptForOthers(otherInSlot, {keptForC, claimOf(5, "dev-04", "/dev/usb/lp2", "1-1.5", "SN-E")},
                               twoOfThree);
     },
     u"[2/3] The unit at slot 1-1.4 (serial SN-D) gets nothing now: the identities left are kept for the "
     u"units whose writes were cut off (row 4 (dev-03) for the unit at slot 1-1.3 (serial SN-C); row 5 "
     u"(dev-04) for the unit at slot 1-1.5 (serial SN-E)). Detach it, and attach the unit an identity is "
     u"kept "
     u"for; if that unit is lost, stop the batch (Ctrl+C) and have it checked before it ships.",
     u"[2/3] 插槽 1-1.4（序列号 SN-D） 上的设备目前不会得到身份：剩下的身份留给写入被中断的设备（第 4 "
     u"行（dev-03）"
     u"留给 插槽 1-1.3（序列号 SN-C） 上的设备；第 5 行（dev-04）留给 插槽 1-1.5（序列号 SN-E） "
     u"上的设备）。请拔下"
     u"它，接入保留身份所对应的设备；如果那台设备已丢失，请停止批次（Ctrl+C），并在出厂前检查它。"},
    {"a journal's unit waits while the rest are written here", false,
     [](BatchPrinter& printer) { printer.nothingFree(otherInSlot, twoOfThree); },
     u"[2/3] The unit at slot 1-1.4 (serial SN-D) waits: no identity is free now (the rest are being written "
     u"to the other units attached). It gets one should one of those writes fail; or detach it.",
     u"[2/3] 插槽 1-1.4（序列号 SN-D） "
     u"上的设备在等待：目前没有空闲的身份（其余的正在写入已接入的其他设备）。若"
     u"其中有写入失败，它即获得该身份；也可以拔下它。"},
    {"a pool's unit waits for the other stations", true,
     [](BatchPrinter& printer) { printer.nothingFree(otherInSlot, twoOfThree); },
     u"[2/3] The unit at slot 1-1.4 (serial SN-D) waits: no identity is free now (the rest are under way at "
     u"other stations, or set aside for their units). It gets one as soon as one is free again; or detach "
     u"it.",
     u"[2/3] 插槽 1-1.4（序列号 SN-D） "
     u"上的设备在等待：目前没有空闲的身份（其余的正在其他工位写入，或为其设备保留）。一旦有身份空出即写入；也"
     u"可以"
     u"拔下它。"},
    {"a batch of one identity starts", false,
     [](BatchPrinter& printer) {
         // A total of one asks for "1 identity" in the singular; what is to go is the total less
         // those written, 1 - 0 = 1.
         printer.started(PageKind::PrinterAlibabaCloud, {0, 1});
     },
     u"Batch printer-alibaba: 1 identity, 0 written before, 1 to go. Journal: line.journal",
     u"批次 printer-alibaba：共 1 个设备身份，之前已写入 0 个，还剩 1 个。日志：line.journal"},
    {"a batch of one identity is complete", false,
     [](BatchPrinter& printer) {
         // The two empty optionals mean that neither a store failure nor a claim comes with this
         // end.
         printer.ended({BatchEndKind::Complete, {1, 1}, std::nullopt, std::nullopt});
     },
     u"\u2714  Batch complete: its 1 identity written.", u"\u2714  批次完成：1 个设备身份全部写入。"},
    {"a batch of one identity is stopped", false,
     [](BatchPrinter& printer) {
         // The noun follows the total and not the count written: 0 of 1 is still "identity".
         printer.ended({BatchEndKind::Stopped, {0, 1}, std::nullopt, std::nullopt});
     },
     u"pelimor-cli: Stopped: 0 of 1 identity written. Run the same command again to go on.",
     u"pelimor-cli: 已停止：1 个设备身份中已写入 0 个。再次运行同一命令即可继续。"},
    {"a unit in a slot is written", false,
     [](BatchPrinter& printer) {
         // The identity and row come from the claim, the slot and serial from the device.
         printer.writeEnded({keptForC, inSlot, WriteOutcome::Written, {3, 3}});
     },
     u"[3/3] \u2714  dev-03 (row 4) written to slot 1-1.3 (serial SN-C). Detach the device.",
     u"[3/3] \u2714  dev-03（第 4 行）已写入 插槽 1-1.3（序列号 SN-C）。请拔下设备。"},
    {"a unit whose slot is unknown is named by its device", false,
     [](BatchPrinter& printer) {
         // The claim still says slot 1-1.3 and SN-C, yet the text must show the path and X5Q1: the
         // unit is named from the device passed with the event, not from the claim.
         printer.writeEnded({keptForC, withoutSlot, WriteOutcome::Written, {3, 3}});
     },
     u"[3/3] \u2714  dev-03 (row 4) written to " + windowsPath + u" (serial X5Q1). Detach the device.",
     u"[3/3] \u2714  dev-03（第 4 行）已写入 " + windowsPath + u"（序列号 X5Q1）。请拔下设备。"},
    {"a unit in a slot that cannot be opened", false,
     [](BatchPrinter& printer) {
         // Busy is what turns into "another program is using it".
         printer.cannotOpen({otherInSlot, OpenProblem::Busy, std::nullopt, {}}, {0, 3});
     },
     u"[0/3] The device at slot 1-1.4 (serial SN-D) is attached but cannot be opened: another program is "
     u"using "
     u"it. The batch waits until it can be opened, or until it is detached.",
     u"[0/3] 插槽 1-1.4（序列号 SN-D） "
     u"上的设备已接入但无法打开：另一个程序正在使用它。批次将等待，直到它可以打开"
     u"或被拔下。"},
    {"a unit that carries an identity", false,
     [](BatchPrinter& printer) {
         // The last member, false, says the identity was written and is not under way elsewhere;
         // the time is printed just as it is given.
         printer.alreadyCarries(otherInSlot, {{2, "a1B2c3", "dev-01"}, "2026-12-16T07:58:12.344Z", false},
                                twoOfThree);
     },
     u"[2/3] \u26A0  slot 1-1.4 (serial SN-D) already carries dev-01 (row 2), written "
     u"2026-12-16T07:58:12.344Z: it gets no other identity. Detach it.",
     u"[2/3] \u26A0  插槽 1-1.4（序列号 SN-D） 已带有 dev-01（第 2 行），写入于 "
     u"2026-12-16T07:58:12.344Z：不会再写入"
     u"其他身份。请拔下它。"},
};

// Plays each case on a printer of its own in both languages and compares the complete output, so a
// missing, changed or extra word in either language fails.
TEST(BatchMessagesTest, EachEventReadsInBothLanguagesNamingUnitsByTheirSlots) {
    for (const Case& c : cases) {
        for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
            // All cases fail at the same line below, so the trace has to say which case and
            // language it was.
            SCOPED_TRACE(std::string(c.what) +
                         (language == UiLanguage::English ? " (English)" : " (Chinese)"));
            // New for each pass: the fake collects what is printed, and text left from an earlier
            // event would break the exact comparison.
            FakeSystem system;
            auto place = std::make_shared<BatchRecordPlace>();
            // The name the "batch starts" texts repeat after "Journal:".
            place->journal = u"line.journal";
            place->pool = c.pool;
            // The false asks for text; the JSON test below passes true in its place.
            std::unique_ptr<BatchPrinter> printer =
                makeBatchPrinter(system, language, false, place, PageKind::PrinterAlibabaCloud);
            c.event(*printer);
            const std::u16string& expected = language == UiLanguage::English ? c.english : c.chinese;
            // Joined because some events may go to the error stream; the comparison therefore does
            // not check which stream was used. Exactly one newline must end the message.
            EXPECT_EQ(toUtf8(system.out + system.err), toUtf8(expected + u"\n"));
        }
    }
}

// The JSON printer says the same of an identity kept for its unit, with the unit as its members.
TEST(BatchMessagesTest, AnIdentityKeptForItsUnitIsAnEventOfItsOwnInJson) {
    FakeSystem system;
    auto place = std::make_shared<BatchRecordPlace>();
    place->journal = u"line.journal";
    std::unique_ptr<BatchPrinter> printer =
        makeBatchPrinter(system, UiLanguage::English, true, place, PageKind::PrinterAlibabaCloud);
    // True, nothing else being left to write, is the state expected below as a "batch-wait" of the
    // kind "kept-unit".
    printer->keptForUnits({keptForC}, true, twoOfThree);
    const std::string out = toUtf8(system.out);
    // The three raw literals form one string, so the members must follow each other in this order
    // and without spaces; what stands before or after them is left open. The row is a number,
    // without quotes.
    EXPECT_NE(out.find(R"("action":"batch-wait","wait":"kept-unit","row":4,"identity":"dev-03",)"
                       R"("device":"/dev/usb/lp0","slot":"1-1.3","vendorId":"04b8","productId":"0202",)"
                       R"("serial":"SN-C")"),
              std::string::npos)
        << out;
    // With JSON on the output, the sentence for the operator is still expected on the error
    // stream. Only its beginning is compared, which the journal's two kept-unit texts share apart
    // from the count.
    EXPECT_NE(toUtf8(system.err).find("Row 4 (dev-03) is kept for the unit at slot 1-1.3"), std::string::npos)
        << toUtf8(system.err);
}

} // namespace
