/*
 * Holds the program's help as constant UTF-16 text and puts it together in two forms: one rendered
 * string for --help and a structured manual page. Both draw on the same paragraphs, option table
 * and examples, so an edit to one of these shows in both. The wording describes behaviour that
 * main.cpp implements separately, so a change there has to be carried over here by hand.
 */
#include "tools/virtual-printer/help_text.h"

#include <array>
#include <string_view>

namespace {

using Text = std::u16string_view;

// Also printed after "usage: " when the command line is wrong. It leaves out --help and --version,
// which are found in the option table.
constexpr Text synopsisLine =
    u"pelimor-virtual-printer [--capture FILE] [--unix-time] [--serial S] [--slot PORTPATH] "
    u"[--vendor HEX] [--product HEX] [--ieee1284 TEXT] FIFO";

constexpr Text summary = u"a stand-in USB printer that shows the frames written to it";

// The raw literal starts with a line break and keeps those between its lines, so paragraph()
// receives them as part of the text. The "moment" is idleFlushMilliseconds in main.cpp, 200 ms
// without new bytes.
constexpr Text description = uR"(
pelimor-virtual-printer stands in for a USB printer or cloud box, so that the Pelimor dialog and pelimor-cli
can be tried without hardware. It reads FIFO for ever and prints every frame that arrives, decoded, as soon
as it is whole: the framing, the command, the JSON payload pretty-printed with its Pass value masked as ***,
the identity, the self-test command, and bytes that form no frame in hexadecimal. A frame that stays
unfinished for a moment is shown as incomplete.)";

// Mirrors openFifo and removeMadeFifo: only a FIFO made by this run is removed, while one that was
// already there stays.
constexpr Text fifoParagraph = uR"(
FIFO is made when it is missing, and then removed again at the end, as a printer unplugged. Like a printer's
node, it appears only once it can be written: it is made under another name and given its own once it is open.
It is opened for reading and writing, so it never reaches its end when a writer closes it, and writers never
wait to open it.
Named like a printer node in a directory that PELIMOR_DEV_USB_DIR names (lp0), it is the printer pelimor-cli
finds there.)";

// Appears in the manual page only, not in --help. The refusals it lists are those of checkOwnFile,
// and openOwnFile takes the others' rights away.
constexpr Text secretsParagraph = uR"(
The Pass value stays masked wherever it turns up: in a frame cut off by a stalled writer and in the bytes that
follow it, in bytes that form no frame, in a name written with escapes. The FIFO and the capture file are the
user's alone: one that is a symbolic link or belongs to another user is refused, and the rights of others are
taken away from one that had them.)";

// One of the five options is enough to ask for a unit. layOutUnit accepts only "lp" with one to
// four digits as the FIFO's name, so lp0 to lp9999.
constexpr Text unitParagraph = uR"(
Given any of --serial, --slot, --vendor, --product and --ieee1284, it also lays out the sysfs entries of the
unit behind the node (a FIFO named lpN) under the directory PELIMOR_SYSFS_USBMISC names, before the FIFO
appears, as the kernel has them: the USB device, named by its slot, with its serial number, vendor and
product, and the printer interface with its IEEE 1284 device ID. They are removed with the FIFO. The
kernel's /sys is never written to: PELIMOR_SYSFS_USBMISC must name a directory of your own. pelimor-cli,
given the same PELIMOR_SYSFS_USBMISC, then knows the unit by its serial number and slot.)";

// The waiting bytes are those counted once at the stop; what a writer adds later is not waited
// for.
constexpr Text stopParagraph = uR"(
It ends on SIGINT (Ctrl+C) or SIGTERM, after showing what it still held, the bytes still waiting in the FIFO
included.)";

// parseOptions compares its own strings and does not read this table, so a new option needs an
// entry in both, and the array size must grow with it. The defaults quoted here are not set by
// parseOptions either: they must match what an untouched FakeUnit holds.
constexpr std::array<OptionHelp, 9> options{{
    {u"--capture", u"FILE", ArgumentKind::File, uR"(
Also appends every byte received to FILE, made readable by its owner only: it holds the frames as sent,
secrets included.)"},
    {u"--unix-time", u"", ArgumentKind::None,
     u"Stamps frames with seconds since 1970, for scripts, instead of the local time of day."},
    {u"--serial", u"S", ArgumentKind::Text, u"The unit's USB serial number (none by default)."},
    {u"--slot", u"PORTPATH", ArgumentKind::Text,
     u"The unit's slot, its USB port path as Linux names it (1-1.3; default 1-1)."},
    {u"--vendor", u"HEX", ArgumentKind::Text,
     u"The unit's USB vendor, four hexadecimal digits (default 0000)."},
    {u"--product", u"HEX", ArgumentKind::Text,
     u"The unit's USB product, four hexadecimal digits (default 0001)."},
    {u"--ieee1284", u"TEXT", ArgumentKind::Text,
     u"The printer's IEEE 1284 device ID (MFG:...;MDL:...;SN:...;), as usblp reads it (none by default)."},
    {u"--help", u"", ArgumentKind::None, u"Shows this help; -h does the same."},
    {u"--version", u"", ArgumentKind::None, u"Shows the program's version."},
}};

// Built on the first call and kept until the program ends, so the reference stays valid. Status 1
// comes from fail and refuse, status 2 from main when parseOptions returns nothing.
const std::vector<HelpEntry>& exitCodeEntries() {
    static const std::vector<HelpEntry> list{
        {u"0", u"Stopped by SIGINT or SIGTERM."},
        {u"1", uR"(The FIFO or the capture file was refused, or could not be made, opened, read or written, or
the unit's entries could not be laid out.)"},
        {u"2", u"The command line is wrong, a slot is not a port path, or a vendor or product is not four "
               u"hexadecimal digits."},
    };
    return list;
}

// PELIMOR_DEV_USB_DIR is absent because main.cpp does not read it; in the examples it tells
// pelimor-cli where to look.
const std::vector<HelpEntry>& environmentEntries() {
    static const std::vector<HelpEntry> list{
        {u"PELIMOR_SYSFS_USBMISC", uR"(Where a unit's sysfs entries are laid out: the stand-in for
/sys/class/usbmisc, as pelimor-cli reads it.)"},
    };
    return list;
}

// Two separate trials of two lines each. In the second the shell expands the FIFO to
// /tmp/line/usb/lp0, a name layOutUnit accepts, and the sysfs directory passes because it does not
// start with /sys/.
constexpr Text examples = uR"(
mkdir -p /tmp/usb && pelimor-virtual-printer /tmp/usb/lp0 &
PELIMOR_DEV_USB_DIR=/tmp/usb pelimor-cli selftest
export PELIMOR_DEV_USB_DIR=/tmp/line/usb PELIMOR_SYSFS_USBMISC=/tmp/line/sys/class/usbmisc
pelimor-virtual-printer --serial X5Q1-0001 --slot 1-1.1 --vendor 04b8 --product 0202 $PELIMOR_DEV_USB_DIR/lp0)";

} // namespace

std::u16string virtualPrinterSynopsis() {
    return std::u16string(synopsisLine);
}

// The span points into a constant of static lifetime, so callers may keep it.
std::span<const OptionHelp> virtualPrinterOptions() {
    return options;
}

// Shorter than the manual: the secrets paragraph, exit status and environment are left out. The
// empty heading lets the description follow the usage line without a title.
std::u16string virtualPrinterHelp() {
    return renderHelpText({
        {u"Usage", {synopsis(synopsisLine)}},
        {u"", {paragraph(description), paragraph(fifoParagraph), paragraph(stopParagraph)}},
        {u"Options", {optionEntries(options)}},
        {u"The unit behind the node", {paragraph(unitParagraph)}},
        {u"Examples", {example(examples)}},
    });
}

// The 1 is the manual section, as in pelimor-virtual-printer(1). The unit paragraph, a section of
// its own in --help, is part of the description here.
ManualPage virtualPrinterManual() {
    return {
        u"pelimor-virtual-printer",
        1,
        std::u16string(summary),
        {
            {u"Synopsis", {synopsis(synopsisLine)}},
            {u"Description",
             {paragraph(description), paragraph(fifoParagraph), paragraph(secretsParagraph),
              paragraph(unitParagraph), paragraph(stopParagraph)}},
            {u"Options", {optionEntries(options)}},
            {u"Exit status", {entries(exitCodeEntries())}},
            {u"Environment", {entries(environmentEntries())}},
            {u"Examples", {example(examples)}},
            {u"See also", {paragraph(u"pelimor-cli(1).")}},
        },
    };
}
