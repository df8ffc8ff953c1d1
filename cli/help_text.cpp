#include "cli/help_text.h"

#include "cli/field_arguments.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::u16string_view commonOptions =
    u"Options of every command:\n"
    u"  --lang en|zh   the language of the messages (default: the user's locale)\n"
    u"  --json         print one JSON object per action on standard output, for scripts\n"
    u"  --help         show the command's help\n";

constexpr std::u16string_view exitCodes =
    u"Exit codes:\n"
    u"  0  done\n"
    u"  2  the command line is wrong: an unknown command, option or field, a missing value, a field given\n"
    u"     twice, a secret given as a plain argument\n"
    u"  3  the values were refused: by the page's checks (the dialog's messages), a choice that names no\n"
    u"     option, a secret that cannot be read\n"
    u"  4  no device: no USB printer-class device is present, or the first one cannot be opened\n"
    u"  5  the write failed: a frame was not written completely within 800 ms\n"
    u"  6  batch: stopped (Ctrl+C) before every identity of the list was written; the same command goes on\n"
    u"  7  batch: the journal cannot be used: another process holds it, it belongs to another batch, it is\n"
    u"     not a journal or it is damaged\n"
    u"  8  batch, pool: the pool cannot be used (unreachable, refused, another version, another list, the\n"
    u"     station's name running), or it was lost with an outcome not recorded\n"
    u"  1  anything else\n";

// --- The pool of several stations: its lines in the usage, the batch's options and the pool command. -------
constexpr std::u16string_view poolUsageLines =
    u"  pelimor-cli batch PAGE --identities FILE.csv --pool CONNINFO [--station NAME] [--KEY VALUE]...\n"
    u"                                           the same, at one station of several sharing a pool\n"
    u"  pelimor-cli batch --pool CONNINFO --report [--json|--csv] [--watch] [--batch N]\n"
    u"                                           what the pool says, station by station\n"
    u"  pelimor-cli pool setup|release ...       make the pool's schema; release a claim set aside\n";

constexpr std::u16string_view batchPoolHelp =
    u"Several stations on one batch share a pool in PostgreSQL in place of a journal each:\n"
    u"  --pool CONNINFO   a libpq connection string (\"host=db.line dbname=pelimor user=station\") or a\n"
    u"                    postgresql:// URI; never a password, which comes from libpq's password file\n"
    u"                    (~/.pgpass, %APPDATA%\\postgresql\\pgpass.conf, PGPASSFILE), a service file or\n"
    u"                    PGPASSWORD\n"
    u"  --station NAME    the station's name in the pool (default: the computer's name); one process per\n"
    u"                    name and batch\n"
    u"The first station registers the batch (page, rows, fingerprints, each row's identity; never a "
    u"secret);\n"
    u"the others join it with the same list and shared values. Another list or other values are refused, "
    u"and\n"
    u"so is a list that shares identities with a batch of the pool (an export registered twice). Each unit "
    u"is\n"
    u"claimed in the pool before its first byte and its outcome recorded before it is to be detached; a "
    u"unit\n"
    u"known by its serial that carries an identity of the pool gets no other, at any station. When a "
    u"station\n"
    u"stops during a write, that identity is set aside for its unit: attached again at any station of the\n"
    u"batch, the unit gets the same identity. A unit without a serial, or one no longer at hand, is checked\n"
    u"by a person and released (pelimor-cli pool release). While the pool cannot be reached the station "
    u"says\n"
    u"so, writes nothing and connects again; keep a unit whose outcome is not recorded yet attached until "
    u"it\n"
    u"is.\n"
    u"--pool CONNINFO --report: per batch and station written, failed, interrupted, under way and units per\n"
    u"hour, and the claims set aside; --json or --csv for scripts; --watch again every second (Ctrl+C ends\n"
    u"it); --batch N one batch (by default those not complete, else the last one).\n";

std::u16string padded(std::u16string text, std::size_t width) {
    text.resize(std::max(text.size() + 1, width), u' ');
    return text;
}

std::u16string fieldLine(const FieldSpec& field) {
    const std::u16string key(field.key);
    std::u16string usage = u"--" + key + u" TEXT";
    std::u16string about;
    if (isSecretField(field)) {
        usage = u"--" + key + u"-file FILE";
        about = u"(or --" + key + u"-env NAME, or typed at a prompt)";
    } else if (field.isChoice()) {
        usage = u"--" + key + u" CHOICE";
        for (std::size_t i = 0; i < field.optionsEnglish.size(); ++i) {
            about += about.empty() ? u"" : u", ";
            about += static_cast<char16_t>(u'0' + i);
            about += u" \"" + std::u16string(field.optionsEnglish[i]) + u"\"";
        }
        about += u" (default 0)";
    } else if (!field.defaultText.empty()) {
        usage = field.key == u"port" ? u"--port NUMBER" : usage;
        about = u"default " + std::u16string(field.defaultText);
    } else if (field.hasPrefix()) {
        about = u"after " + std::u16string(field.prefix);
    }
    return u"    " + (about.empty() ? usage : padded(usage, 28) + about) + u"\n";
}

std::u16string pageFields(PageKind page) {
    const PageSpec& shown = pageSpec(page);
    std::u16string text = u"  " + padded(std::u16string(nameOfPage(page)), 22);
    text += std::u16string(shown.titleEnglish.substr(2, shown.titleEnglish.size() - 4)) + u"\n";
    for (const FieldSpec& field : shown.fields) {
        text += fieldLine(field);
    }
    return text;
}

// The fields of the page, or of every page.
std::u16string pageFieldList(std::optional<PageKind> page) {
    std::u16string text = page ? u"Fields of the page:\n" : u"Pages and their fields:\n";
    for (const PageName& entry : pageNames()) {
        if (!page || *page == entry.page) {
            text += pageFields(entry.page);
        }
    }
    return text;
}

// --- Units known by serial number and slot (batch and devices). Kept apart here, as whole paragraphs, so
// that they can move into the option tables as they are.
constexpr std::u16string_view unitOptionsHelp =
    u"Units:\n"
    u"  Every unit is known by its USB vendor, product and serial number (or the SN: field of its IEEE 1284\n"
    u"  device ID) and by its slot, the USB port it is attached to (1-1.3 on Linux, its location on\n"
    u"  Windows); 'pelimor-cli devices' shows them. The journal records each attempt's unit. A unit that\n"
    u"  already carries an identity of the batch gets no other: the batch says which it carries and since\n"
    u"  when. An attempt cut off by a crash keeps its identity for that unit alone: attach it again and it\n"
    u"  gets the same identity; other units get the next ones. A unit without a serial number is written as\n"
    u"  any other and marked so. Every unit attached is written, several at once.\n"
    u"  --slots SLOT,SLOT...  only units in these slots (the fixture's sockets) are written; other printers\n"
    u"                        are left alone\n"
    u"  --require-serial      a unit without a serial number is refused, and the batch says so\n"
    u"  --report --csv        one row per attempt: row, product key, identity, serial, slot, "
    u"vendor:product,\n"
    u"                        station, started, ended, outcome (a cell that starts like a formula is\n"
    u"                        written as text)\n";

} // namespace

std::u16string mainHelp() {
    return std::u16string(
               u"pelimor-cli: writes the MQTT connection settings of a USB printer or cloud box, with the "
               u"same\n"
               u"checks, messages and bytes as the Pelimor dialog.\n"
               u"\n"
               u"Usage:\n"
               u"  pelimor-cli devices                      the USB printers present; a write goes to the "
               u"first\n"
               u"  pelimor-cli write PAGE [--KEY VALUE]...  what the page's write button does\n"
               u"  pelimor-cli selftest                     make the printer print its self-test page\n"
               u"  pelimor-cli batch PAGE --identities FILE.csv --journal FILE [--KEY VALUE]...\n"
               u"                                           write an identity list, one device after "
               u"another\n"
               u"  pelimor-cli batch --journal FILE --report  what a batch's journal says\n") +
           std::u16string(poolUsageLines) +
           u"  pelimor-cli help [COMMAND]               this help, or a command's\n"
           u"\n" +
           std::u16string(commonOptions) + u"\n" + std::u16string(exitCodes) +
           u"\n"
           u"Environment (Linux): PELIMOR_DEV_USB_DIR (default /dev/usb) and PELIMOR_SYSFS_USBMISC (default\n"
           u"/sys/class/usbmisc) say where the kernel's USB printer nodes are; LC_ALL, LC_MESSAGES and LANG\n"
           u"choose the language.\n";
}

std::u16string devicesHelp() {
    return u"Usage: pelimor-cli devices [--lang en|zh] [--json]\n"
           u"\n"
           u"Lists the USB printer-class devices present, in the order used, and marks the first: writes "
           u"and\n"
           u"self-tests go to it. On Linux these are the kernel's nodes /dev/usb/lpN in the kernel's order "
           u"(lp2\n"
           u"before lp10); a node you may not write to is shown with what to do about it. Exits with 4 when\n"
           u"there is none.\n"
           u"\n"
           u"Each device is shown with the unit behind it: its slot (the USB port), vendor:product, serial\n"
           u"number or \"no serial\", and the names it gives itself; with --json as the members slot, "
           u"vendorId,\n"
           u"productId, serial and serialSource (usb or ieee1284) or noSerial, manufacturer and product.\n"
           u"\n" +
           std::u16string(commonOptions);
}

std::u16string selfTestHelp() {
    return u"Usage: pelimor-cli selftest [--lang en|zh] [--json]\n"
           u"\n"
           u"Sends the printer's self-test command to the first USB printer-class device, as every "
           u"self-test\n"
           u"button of the dialog does.\n"
           u"\n" +
           std::u16string(commonOptions);
}

std::u16string writeHelp(std::optional<PageKind> page) {
    std::u16string text =
        u"Usage: pelimor-cli write PAGE [--KEY VALUE]... [--lang en|zh] [--json]\n"
        u"\n"
        u"Does what the page's write button in the dialog does: checks the values with the dialog's checks,\n"
        u"builds the same payload and writes the same frames to the first USB printer-class device (see\n"
        u"'pelimor-cli devices'). A field left out keeps the value the dialog starts with. --KEY=VALUE "
        u"works\n"
        u"as well as --KEY VALUE. Texts are taken as given (the checks ignore white space around them, as\n"
        u"the dialog's do); a choice takes its option's number or its English or Chinese text.\n"
        u"\n"
        u"Secrets (deviceSecret, password) are never taken as plain arguments, which every user of the\n"
        u"computer can see in the process list:\n"
        u"  --SECRET-file FILE   the secret is the only line of FILE\n"
        u"  --SECRET-env NAME    the secret is the value of the environment variable NAME\n"
        u"  neither              it is typed at a prompt that does not echo it (when standard input is a\n"
        u"                       terminal); otherwise it is left empty\n"
        u"\n";
    text += pageFieldList(page);
    text += u"\n" + std::u16string(commonOptions) +
            u"\n"
            u"Examples:\n"
            u"  pelimor-cli write printer-alibaba --productKey a1B2c3d4 --deviceName printer-01 \\\n"
            u"      --deviceSecret-file secret.txt --url a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com\n"
            u"  pelimor-cli write box-self-hosted --clientId box-0042 --domain broker.example.org --port "
            u"8883 \\\n"
            u"      --username factory --password-env MQTT_PASSWORD --subTopic box/0042/in --tls \"Enable "
            u"TLS\" --json\n";
    return text;
}

std::u16string batchHelp(std::optional<PageKind> page) {
    std::u16string text =
        u"Usage: pelimor-cli batch PAGE --identities FILE.csv --journal FILE [--KEY VALUE]... [--lang "
        u"en|zh]\n"
        u"                         [--slots SLOT,SLOT...] [--require-serial] [--json]\n"
        u"       pelimor-cli batch --journal FILE --report [--csv] [--lang en|zh] [--json]\n"
        u"\n"
        u"Writes an identity list to one device after another: each device gets exactly one identity of the\n"
        u"list, none goes to two devices, none is skipped. The loop: attach a device; the next identity not "
        u"yet\n"
        u"written goes to it; the outcome is recorded in the journal; detach the device when told; attach "
        u"the\n"
        u"next. A failed write (a stall, a device pulled out) is reported, and the same identity goes to "
        u"the\n"
        u"next device. Ctrl+C stops the batch at any moment without harm; the same command goes on where it\n"
        u"stopped.\n"
        u"\n"
        u"The identity list is CSV (RFC 4180; UTF-8 with or without a byte order mark; CRLF or LF). Its\n"
        u"header names the page's fields by key or by the column names cloud consoles export (ProductKey,\n"
        u"DeviceName, DeviceSecret, ProductId, DevicePsk, ClientID, ...), letter case aside; other columns\n"
        u"are left alone. Each further row is one device. --KEY VALUE gives the fields the list has no "
        u"column\n"
        u"for (URL, port, topics, choices shared by the batch); a column and an option for one field is\n"
        u"refused. Every row is checked as the dialog checks a write, and duplicate identities, rows with\n"
        u"another number of values than the header and an empty list are refused, all with their row\n"
        u"numbers, before any device is touched. A secret the list has no column for comes from\n"
        u"--SECRET-file FILE or --SECRET-env NAME.\n"
        u"\n"
        u"The journal records every attempt (time, row, identity, device, outcome; never a secret), each\n"
        u"record on the disk before the operator is told to detach the device. One journal belongs to one\n"
        u"batch (its page, list and shared values) and is used by one process at a time. If the tool stops\n"
        u"while a device is being written, the next start says so: whether that device received its\n"
        u"identity is not known, and the same identity goes to the next device attached (attach the same\n"
        u"device again).\n"
        u"\n"
        u"--report summarises a journal, also while a batch runs: written, failed attempts, interrupted\n"
        u"attempts, remaining; with --json every attempt.\n"
        u"\n" +
        std::u16string(unitOptionsHelp) +
        u"\n"
        u"With --json, standard output carries one JSON object per event: batch-wait (a device to attach\n"
        u"or to detach), batch-writing (a write starts), batch-write (an attempt's outcome), batch-refused "
        u"(a\n"
        u"unit that carries an identity already, has no serial number where one is required, or names the\n"
        u"same unit as another), batch-detached, and the batch's end, each with the device's slot and "
        u"serial\n"
        u"where known; the operator's messages go to standard error. On a terminal each slot has a line of\n"
        u"its own, redrawn in place.\n"
        u"\n";
    text += std::u16string(batchPoolHelp) + u"\n";
    text += pageFieldList(page);
    return text + u"\n" + std::u16string(commonOptions) +
           u"\n"
           u"Example:\n"
           u"  pelimor-cli batch printer-alibaba --identities batch-0042.csv --journal batch-0042.journal "
           u"\\\n"
           u"      --url a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com --port 8883 --subTopic get\n"
           u"  pelimor-cli batch --journal batch-0042.journal --report\n"
           u"  pelimor-cli batch printer-alibaba --identities batch-0042.csv \\\n"
           u"      --pool \"host=db.line dbname=pelimor user=station\" --station line-3 --url ... --subTopic "
           u"get\n"
           u"  pelimor-cli batch --pool \"host=db.line dbname=pelimor user=station\" --report --watch\n";
}

std::u16string poolHelp() {
    return u"Usage: pelimor-cli pool setup --pool CONNINFO [--lang en|zh] [--json]\n"
           u"       pelimor-cli pool release --pool CONNINFO --claim N --reason TEXT [--by NAME] "
           u"[--carried]\n"
           u"                                [--lang en|zh] [--json]\n"
           u"\n"
           u"setup makes the pool's schema pelimor_pool (its tables and functions, with its version) as the\n"
           u"role that owns the pool, so that the stations' role needs no more than to read, add and change\n"
           u"rows (see the README); a station makes it itself on first use when its role may.\n"
           u"\n"
           u"release settles a claim set aside for its unit (its station stopped during the write) when the\n"
           u"unit will not come back to a station: a unit without a serial, or one no longer at hand. Check "
           u"the\n"
           u"unit first. Without --carried the identity is free again (the unit does not carry it); with\n"
           u"--carried it is recorded as written on the claim's unit. The release is recorded with --by\n"
           u"(default: the user's login name), --reason, the time and the database role. The claims set "
           u"aside,\n"
           u"with their numbers, are in 'pelimor-cli batch --pool CONNINFO --report'.\n"
           u"\n" +
           std::u16string(commonOptions) +
           u"\n"
           u"Example:\n"
           u"  pelimor-cli pool release --pool \"host=db.line dbname=pelimor user=supervisor\" --claim 317 "
           u"\\\n"
           u"      --reason \"unit 0042 checked: no identity on it\" --by \"Li Wei\"\n";
}
