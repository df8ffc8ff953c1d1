#include "tools/virtual-printer/help_text.h"

#include <array>
#include <string_view>

namespace {

using Text = std::u16string_view;

constexpr Text synopsis = u"pelimor-virtual-printer [--capture FILE] [--unix-time] FIFO";

constexpr Text summary = u"a stand-in USB printer that shows the frames written to it";

constexpr Text description = uR"(
pelimor-virtual-printer stands in for a USB printer or cloud box, so that the Pelimor dialog and pelimor-cli
can be tried without hardware. It reads FIFO for ever and prints every frame that arrives, decoded, as soon
as it is whole: the framing, the command, the JSON payload pretty-printed with its Pass value masked as ***,
the identity, the self-test command, and bytes that form no frame in hexadecimal. A frame that stays
unfinished for a moment is shown as incomplete.)";

constexpr Text fifoParagraph = uR"(
FIFO is made when it is missing, and then removed again at the end, as a printer unplugged. It is opened for
reading and writing, so it never reaches its end when a writer closes it, and writers never wait to open it.
Named like a printer node in a directory that PELIMOR_DEV_USB_DIR names (lp0), it is the printer pelimor-cli
finds there.)";

constexpr Text secretsParagraph = uR"(
The Pass value stays masked wherever it turns up: in a frame cut off by a stalled writer and in the bytes that
follow it, in bytes that form no frame, in a name written with escapes. The FIFO and the capture file are the
user's alone: one that is a symbolic link or belongs to another user is refused, and the rights of others are
taken away from one that had them.)";

constexpr Text stopParagraph = uR"(
It ends on SIGINT (Ctrl+C) or SIGTERM, after showing what it still held.)";

constexpr std::array<OptionHelp, 4> options{{
    {u"--capture", u"FILE", ArgumentKind::File, uR"(
Also appends every byte received to FILE, made readable by its owner only: it holds the frames as sent,
secrets included.)"},
    {u"--unix-time", u"", ArgumentKind::None,
     u"Stamps frames with seconds since 1970, for scripts, instead of the local time of day."},
    {u"--help", u"", ArgumentKind::None, u"Shows this help; -h does the same."},
    {u"--version", u"", ArgumentKind::None, u"Shows the program's version."},
}};

const std::vector<HelpEntry>& exitCodeEntries() {
    static const std::vector<HelpEntry> list{
        {u"0", u"Stopped by SIGINT or SIGTERM."},
        {u"1", u"The FIFO or the capture file was refused, or could not be made, opened, read or written."},
        {u"2", u"The command line is wrong."},
    };
    return list;
}

constexpr Text examples = uR"(
mkdir -p /tmp/usb && pelimor-virtual-printer /tmp/usb/lp0 &
PELIMOR_DEV_USB_DIR=/tmp/usb pelimor-cli selftest)";

} // namespace

std::u16string virtualPrinterSynopsis() {
    return std::u16string(synopsis);
}

std::span<const OptionHelp> virtualPrinterOptions() {
    return options;
}

std::u16string virtualPrinterHelp() {
    return renderHelpText({
        {u"Usage", {example(synopsis)}},
        {u"", {paragraph(description), paragraph(fifoParagraph), paragraph(stopParagraph)}},
        {u"Options", {optionEntries(options)}},
        {u"Example", {example(examples)}},
    });
}

ManualPage virtualPrinterManual() {
    return {
        u"pelimor-virtual-printer",
        1,
        std::u16string(summary),
        {
            {u"Synopsis", {example(synopsis)}},
            {u"Description",
             {paragraph(description), paragraph(fifoParagraph), paragraph(secretsParagraph),
              paragraph(stopParagraph)}},
            {u"Options", {optionEntries(options)}},
            {u"Exit status", {entries(exitCodeEntries())}},
            {u"Example", {example(examples)}},
            {u"See also", {paragraph(u"pelimor-cli(1).")}},
        },
    };
}
