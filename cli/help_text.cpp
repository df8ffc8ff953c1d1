/*
 * Keeps the wording of the pelimor-cli help as constant text and tables, and assembles it on
 * request into HelpDocuments. The command table feeds usage lines, summaries, descriptions and
 * option lists, while the entries for page fields are generated from the page specifications at
 * each call. A command's help goes through commandHelp(), which puts the sections in a fixed order
 * and renders them to text; the manual draws on the same pieces but is returned as unrendered
 * data. The tables are constants and the two lists built at run time do not change once made, so
 * the functions can be called in any order.
 */
#include "cli/help_text.h"

#include "cli/field_arguments.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace {

using Text = std::u16string_view;

// ---- The commands -------------------------------------------------------------------------------------

constexpr std::array<Text, 1> devicesSynopses{u"devices [--lang en|zh] [--json]"};
// The raw string begins with a line end and breaks wherever the source line does. paragraph() and
// entries() both pass it through reflowed(), which drops the leading line end and turns each later
// run of white space into one space, so it may be rewrapped here without changing the help. The
// other descriptions rely on the same step.
constexpr Text devicesDescription = uR"(
Lists the USB printer-class devices present, in the order used, and marks the first: writes and self-tests go
to it. On Linux these are the kernel's nodes /dev/usb/lpN in the kernel's order (lp2 before lp10); a node you
may not write to is shown with what to do about it. Exits with 4 when there is none. Each device is shown
with the unit behind it: its slot (the USB port), vendor:product, serial number or "no serial", and the names
it gives itself; with --json as the members slot, vendorId, productId, serial and serialSource (usb or
ieee1284) or noSerial, manufacturer and product.)";

// helpWords() counts brackets, so the blank inside [--KEY VALUE] does not end a word and the dots
// after it stay attached: the group moves to the next line as a whole.
constexpr std::array<Text, 1> writeSynopses{u"write PAGE [--KEY VALUE]... [--lang en|zh] [--json]"};
constexpr Text writeDescription = uR"(
Does what the page's write button in the dialog does: checks the values with the dialog's checks, builds the
same payload and writes the same frames to the first USB printer-class device (see the devices command). The
outcome is the dialog's status line text: success on standard output, everything else on standard error.)";

constexpr std::array<Text, 1> selfTestSynopses{u"selftest [--lang en|zh] [--json]"};
constexpr Text selfTestDescription = uR"(
Sends the printer's self-test command to the first USB printer-class device, as every self-test button of the
dialog does.)";

// Writing and reporting, first with a journal and then with a pool. Neighbouring literals are
// joined into one synopsis, so the blank at the end of a piece is what keeps two groups apart;
// without it they would become one unbreakable word. A comma lost between two synopses would join
// them and leave the fourth element empty, which still compiles.
constexpr std::array<Text, 4> batchSynopses{
    u"batch PAGE --identities FILE.csv --journal FILE [--KEY VALUE]... [--slots SLOT,SLOT...] "
    u"[--require-serial] [--serve [ADDR:]PORT] "
    u"[--lang en|zh] [--json]",
    u"batch --journal FILE --report [--csv [--bom|--no-bom]] [--lang en|zh] [--json]",
    u"batch PAGE --identities FILE.csv --pool CONNINFO [--station NAME] [--KEY VALUE]... [--slots "
    u"SLOT,SLOT...] "
    u"[--require-serial] [--serve [ADDR:]PORT] [--lang en|zh] [--json]",
    u"batch --pool CONNINFO --report [--json|--csv [--bom|--no-bom]] [--watch] [--batch N] [--lang en|zh]",
};
// The exit code 6 named here is plain text and is explained again in exitCodeEntries(); the two
// have to be changed together.
constexpr Text batchDescription = uR"(
Writes an identity list to one device after another: each device gets exactly one identity of the list, none
goes to two devices, none is skipped. Attach a device: the next identity not yet written goes to it, the
outcome is recorded in the journal (or the pool), and the operator is told the result and to detach the
device; once it is gone, the next one is asked for. The terminal shows where the batch stands ([17/500], the
DeviceName just written, the outcome). A failed write (a stalled device, one pulled out while it was written)
is reported, and the same identity goes to the next device attached. Every unit attached is written, several
at once. Ctrl+C stops the batch at any moment without harm (exit code 6); the same command goes on where it
stopped.)";
// The count is written out: one entry too many does not compile, but one too few leaves an empty
// option that renders as a line without a term. The longest term, "--identities FILE.csv", has 21
// characters, within the 24 that renderEntries() aligns, so the texts start after 2 + 21 + 2 = 25
// columns. Raw strings also keep the backslashes of the Windows path and the quotes of the
// connection string as they are typed.
constexpr std::array<OptionHelp, 13> batchOptions{{
    {u"--identities", u"FILE.csv", ArgumentKind::File,
     u"The identity list, one device a row (see The identity list)."},
    {u"--journal", u"FILE", ArgumentKind::File,
     u"The batch's journal: made when it is missing, taken up where it stopped when it is there."},
    {u"--pool", u"CONNINFO", ArgumentKind::Text, uR"(
The pool of several stations in PostgreSQL, in place of a journal: a libpq connection string ("host=db.line
dbname=pelimor user=station") or a postgresql:// URI; never a password, which comes from libpq's password
file (~/.pgpass, %APPDATA%\postgresql\pgpass.conf, PGPASSFILE), a service file or PGPASSWORD.)"},
    {u"--station", u"NAME", ArgumentKind::Text,
     u"The station's name in the pool (default: the computer's name); one process per name and batch."},
    {u"--slots", u"SLOT,SLOT...", ArgumentKind::Text, uR"(
Only units in these slots (the fixture's sockets) are written; another printer is left alone, and said so once.
A slot is named as pelimor-cli devices shows it: on Linux the USB port path, exactly (1-1.1,1-1.2); on Windows
the location, letter case aside and numbers as numbers (Port_#0001.Hub_#0004 or port_#1.hub_#4).)"},
    {u"--require-serial", u"", ArgumentKind::None,
     u"A unit without a serial number is refused, and the batch says so."},
    {u"--serve", u"[ADDR:]PORT", ArgumentKind::Text, uR"(
The line's page over this batch's records, served beside it as pelimor-cli serve --listen [ADDR:]PORT does
(on Linux), and ended with the batch: one command for the station's own screen.)"},
    {u"--report", u"", ArgumentKind::None, uR"(
Summarises the journal or the pool instead of writing, also while a batch runs: written, failed attempts,
interrupted attempts, remaining; with --json every attempt with its times, unit and outcome.)"},
    {u"--csv", u"", ArgumentKind::None, uR"(
With --report: one row per attempt (of a journal: row, product key, identity, serial, slot, vendor:product,
station, started, ended, outcome), or the pool's report as rows; a cell that starts like a formula is written
as text. On Windows a CSV written to a file or a pipe starts with a UTF-8 byte order mark, by which Excel
knows it is UTF-8 (without it Excel reads the CSV in the computer's ANSI code page, and garbles every
character beyond ASCII); on Linux it has none.)"},
    {u"--bom", u"", ArgumentKind::None,
     u"With --csv: the CSV starts with a UTF-8 byte order mark, on a station of any system (for Excel)."},
    {u"--no-bom", u"", ArgumentKind::None,
     u"With --csv: the CSV has no byte order mark, on Windows too (for a script that does not expect one)."},
    {u"--watch", u"", ArgumentKind::None,
     u"With --pool --report: the report again every second, in place on a terminal, until Ctrl+C."},
    {u"--batch", u"N", ArgumentKind::Text, uR"(
With --pool --report: the batch N of the pool only (by default those not complete, else the last one).)"},
}};

// Both words of "pool setup" count as the command for commandPart(), so a long synopsis continues
// under the first option. "pelimor-cli pool release" has 24 characters, and its second line starts
// after 2 + 24 + 1 = 27 columns.
constexpr std::array<Text, 2> poolSynopses{
    u"pool setup --pool CONNINFO [--lang en|zh] [--json]",
    u"pool release --pool CONNINFO --claim N --reason TEXT [--by NAME] [--carried] [--lang en|zh] [--json]",
};
// The same two words that the synopses put after "pool". The rendered help takes them from the
// synopses; this array leaves with the command table through cliCommands(), so a new action
// belongs in both places.
constexpr std::array<Text, 2> poolActions{u"setup", u"release"};
// The schema name pelimor_pool is repeated in poolRightsParagraph, as plain text in both.
constexpr Text poolDescription = uR"(
setup makes the pool's schema pelimor_pool (its tables and functions, with its version) as the role that
owns the pool, so that the stations' role needs no more than to read, add and change rows; a station makes it
itself on first use when its role may. release settles a claim set aside for its unit (its station stopped
during the write) when the unit will not come back to a station: a unit without a serial, or one no longer at
hand. Check the unit first. Without --carried the identity is free again (the unit does not carry it); with
--carried it is recorded as written on the claim's unit. The claims set aside, with their numbers, are in
pelimor-cli batch --pool CONNINFO --report.)";
// The two actions share one flat option list, so a text that starts with "release:" marks an
// option setup does not take. Only --pool has no such mark, in line with the two synopses above.
constexpr std::array<OptionHelp, 5> poolOptions{{
    {u"--pool", u"CONNINFO", ArgumentKind::Text,
     u"The pool: a libpq connection string or a postgresql:// URI, as for a batch."},
    {u"--claim", u"N", ArgumentKind::Text, u"release: the number of the claim, as the report shows it."},
    {u"--reason", u"TEXT", ArgumentKind::Text, u"release: why, as the person who checked the unit says it."},
    {u"--by", u"NAME", ArgumentKind::Text, uR"(
release: who releases it (default: the user's login name). The release is recorded with it, the reason, the
time and the database role.)"},
    {u"--carried", u"", ArgumentKind::None,
     u"release: the unit turned out to carry the identity, which is recorded as written on it."},
}};

// Brackets nest: in "[--json|--csv [--bom|--no-bom]]" the depth goes from 1 to 2 and back to 0
// only at the last bracket, so the 31 characters are one word for helpWords() and are never split
// between --csv and its own options.
constexpr std::array<Text, 2> reportSynopses{
    u"report --journal FILE [--journal FILE]... [--json|--csv [--bom|--no-bom]] [--watch] "
    u"[--unit SERIAL|--identity NAME] [--lang en|zh]",
    u"report --pool CONNINFO [--batch N] [--json|--csv [--bom|--no-bom]] [--watch] "
    u"[--unit SERIAL|--identity NAME] [--lang en|zh]",
};
// Reflowed into one paragraph for the command's help, and used again as the text beside the last
// report synopsis in the manual.
constexpr Text reportDescription = uR"(
Shows what the line's records say, also while batches run: per batch its rows written, under way, set aside
and free; per station whether it runs, what it wrote, what failed or was interrupted, and its units per hour;
per slot of a station the unit it had last, what became of it, and how many of its units were written at their
first attempt; and the claims set aside for their units. The records are the journals of the stations (one
--journal each; journals of one list are one batch) or the pool. --unit and --identity find every attempt of
one unit (by its serial) or of one identity, in every batch. Nothing is changed: a pool's role needs only to
read.)";
// Several of these options also stand in batchOptions under the same names, with texts of their
// own. Nothing ties the copies together, so a change in what --pool, --batch, --csv or --watch
// does has to be written in both tables.
constexpr std::array<OptionHelp, 9> reportOptions{{
    {u"--journal", u"FILE", ArgumentKind::File,
     u"A station's journal; again for each station whose journal the report is to read."},
    {u"--pool", u"CONNINFO", ArgumentKind::Text,
     u"The pool, in place of journals: a libpq connection string or a postgresql:// URI, as for a batch."},
    {u"--batch", u"N", ArgumentKind::Text,
     u"With --pool: the batch N of the pool only (by default those not complete, else the last one)."},
    {u"--unit", u"SERIAL", ArgumentKind::Text,
     u"Every attempt of the unit with this serial number: batch, row, identity, slot, station, times, "
     u"outcome."},
    {u"--identity", u"NAME", ArgumentKind::Text,
     u"Every attempt of this identity (its DeviceName or ClientID), whichever unit it went to."},
    {u"--csv", u"", ArgumentKind::None, uR"(
One row per attempt: batch, claim, row, product key, identity, serial, slot, vendor:product, device, station,
program version, started, ended, outcome, reason; a byte order mark as for batch --report --csv.)"},
    {u"--bom", u"", ArgumentKind::None, u"With --csv: the CSV starts with a UTF-8 byte order mark."},
    {u"--no-bom", u"", ArgumentKind::None, u"With --csv: the CSV has no byte order mark, on Windows too."},
    {u"--watch", u"", ArgumentKind::None,
     u"The report again every second, in place on a terminal, until Ctrl+C."},
}};

// The first synopsis is cut inside the --lang group. That is harmless because the literals are
// joined before anything looks at brackets, and the blank before the cut stays inside the group.
constexpr std::array<Text, 2> serveSynopses{
    u"serve --journal FILE [--journal FILE]... [--listen [ADDR:]PORT] [--token-file FILE] [--json] [--lang "
    u"en|zh]",
    u"serve --pool CONNINFO [--batch N] [--listen [ADDR:]PORT] [--token-file FILE] [--json] [--lang en|zh]",
};
// The default listening address and port are written out here and once more under --listen in
// serveOptions; neither is taken from a constant, so both texts change together.
constexpr Text serveDescription = uR"(
Serves the line's page to a browser, read-only: per slot of each station a large tile with its unit, what it
is doing and the identity it got, updated as the records change; per batch its progress and per station its
state, units per hour, failures and set-aside claims; a chart of units per hour and of the first attempt's yield
per slot; a search for a serial or an identity; every attempt as CSV. In English or Chinese (?lang=en|zh, else
the browser's language). Beside the page: a JSON API under /api/ (report, summary, unit?serial=, identity?name=,
attempts.csv, events: Server-Sent Events), and /metrics in the OpenMetrics format. The records are the
journals of the stations or the pool, as for report, read as they grow; nothing is changed. It listens on
127.0.0.1:8470 unless told otherwise, until Ctrl+C. The page needs nothing from the internet.)";
constexpr std::array<OptionHelp, 5> serveOptions{{
    {u"--journal", u"FILE", ArgumentKind::File,
     u"A station's journal; again for each station whose journal the page is to show."},
    {u"--pool", u"CONNINFO", ArgumentKind::Text,
     u"The pool, in place of journals: a libpq connection string or a postgresql:// URI (a role that may "
     u"read is enough)."},
    {u"--batch", u"N", ArgumentKind::Text, u"With --pool: the batch N of the pool only."},
    {u"--listen", u"[ADDR:]PORT", ArgumentKind::Text, uR"(
Where to listen (default 127.0.0.1:8470; an IPv6 address in brackets; port 0: any free port, said when
listening). On an address other networks reach, give --token-file, or anyone there may read the page.)"},
    {u"--token-file", u"FILE", ArgumentKind::File, uR"(
A file whose one line (16 or more printable characters) every request must carry: the page takes it once as
?token=... and keeps it in a cookie; programs send "Authorization: Bearer TOKEN".)"},
}};

// The second form has no command word. With the program's name put in front it reads "pelimor-cli
// --version", where commandPart() stops at the leading dash and counts only "pelimor-cli" as the
// command.
constexpr std::array<Text, 2> versionSynopses{u"version [--json]", u"--version"};
constexpr Text versionDescription = uR"(
Shows the program's name and version; with --json, a JSON object whose member version holds the version.
The option --version in place of a command does the same.)";

constexpr std::array<Text, 1> helpSynopses{u"help [COMMAND]"};
constexpr Text helpDescription = uR"(
Shows the overview of the commands, or a command's help as COMMAND --help shows it.)";

// One row per command, in the order in which the overview and the manual list them. The rows hold
// views of the arrays and texts above, which live as long as the program, so a row can be handed
// out by reference. Designated initializers must follow the member order of CommandHelp, and a
// member left out gets its default. The help texts read neither takesPage nor actions; those are
// there for the users of cliCommands().
constexpr std::array<CommandHelp, 9> commands{{
    {.name = u"devices",
     .synopses = devicesSynopses,
     .summary = u"lists the USB printers present and the units behind them; a write goes to the first",
     .description = devicesDescription},
    {.name = u"write",
     .synopses = writeSynopses,
     .summary = u"does what the page's write button does",
     .description = writeDescription,
     .takesPage = true},
    {.name = u"selftest",
     .synopses = selfTestSynopses,
     .summary = u"makes the printer print its self-test page",
     .description = selfTestDescription},
    {.name = u"batch",
     .synopses = batchSynopses,
     .summary = u"writes an identity list, one device after another, with a journal or at one station of a "
                u"pool; reports on either",
     .description = batchDescription,
     .takesPage = true,
     .options = batchOptions},
    {.name = u"pool",
     .synopses = poolSynopses,
     .summary = u"makes the pool's schema; releases a claim set aside",
     .description = poolDescription,
     .actions = poolActions,
     .options = poolOptions},
    {.name = u"report",
     .synopses = reportSynopses,
     .summary =
         u"what the line's records say: batches, stations, slots; every attempt of a unit or an identity",
     .description = reportDescription,
     .options = reportOptions},
    {.name = u"serve",
     .synopses = serveSynopses,
     .summary = u"serves the line's page, its API and its metrics to browsers, read-only",
     .description = serveDescription,
     .options = serveOptions},
    {.name = u"version",
     .synopses = versionSynopses,
     .summary = u"shows the program's version",
     .description = versionDescription},
    {.name = u"help",
     .synopses = helpSynopses,
     .summary = u"this overview, or a command's help",
     .description = helpDescription},
}};

// Finds a command's row by its exact name, letter case included. The result is a reference into
// the constant table, so it stays valid after the call. A misspelt name is no error at compile
// time or at run time: the caller gets the fallback row, and its help shows the usage of another
// command.
const CommandHelp& command(Text name) {
    for (const CommandHelp& entry : commands) {
        if (entry.name == name) {
            return entry;
        }
    }
    // The last row is help, which makes it the answer for an unknown name. A row appended after it
    // would silently take over that role.
    return commands.back();
}

// Listed in one place for the whole program: commandHelp() ends each command's help with them,
// mainHelp() and the manual show them too, and commonCliOptions() hands them out.
constexpr std::array<OptionHelp, 3> commonOptions{{
    {u"--lang", u"en|zh", ArgumentKind::Language, uR"(
The language of the messages, English or Chinese. By default the user's locale chooses: LC_ALL, LC_MESSAGES
and LANG on Linux, the user's interface language on Windows.)"},
    {u"--json", u"", ArgumentKind::None, uR"(
Prints one JSON object per action on standard output, one line each, for scripts; it never holds a secret.)"},
    {u"--help", u"", ArgumentKind::None, u"Shows the command's help; -h does the same."},
}};

// Kept apart from commonOptions because --version stands in place of a command instead of
// following one; in the common list it would show up in the help of each command.
constexpr std::array<OptionHelp, 1> programOptions{{
    {u"--version", u"", ArgumentKind::None, u"Shows the program's version, as the version command does."},
}};

// ---- Pages, fields and secrets ------------------------------------------------------------------------

constexpr Text fieldsIntroduction = uR"(
KEY is a field key of the page; --KEY=VALUE works as well as --KEY VALUE. A field left out keeps the value
the dialog starts with (port 1883, the first item of every choice). Texts are taken as given: the checks
ignore white space around them, as the dialog's do. A choice takes its option's number or its English or
Chinese text (--tls 1, --tls "Enable TLS", --cleanSession 保留离线消息).)";

// The names deviceSecret and password are fixed text, whereas the options themselves are generated
// for whichever fields isSecretField() accepts. A new secret field therefore gets its options by
// itself but has to be added to this sentence by hand. The closing colon leads into the entries of
// secretSources.
constexpr Text secretsIntroduction = uR"(
Secrets (deviceSecret, password) are never taken as plain arguments, which every user of the computer can
read in the process list and which stay in the shell's history: --deviceSecret VALUE is refused with a
message saying why. A secret comes from one of these:)";
// SECRET is a placeholder for a field key. The real options are built in fieldOptions() with the
// same two suffixes, for example --password-file and --password-env, so a renamed suffix has to
// change in both places.
constexpr std::array<OptionHelp, 2> secretSources{{
    {u"--SECRET-file", u"FILE", ArgumentKind::File,
     u"The secret is the only line of FILE (a UTF-8 byte order mark and the line end left out)."},
    {u"--SECRET-env", u"NAME", ArgumentKind::EnvironmentVariable,
     u"The secret is the value of the environment variable NAME."},
}};
// "Neither" refers to the two entries of secretSources, so this paragraph only makes sense
// directly after them.
constexpr Text secretPrompt = uR"(
Given neither, the secret is typed at a prompt that does not echo it when standard input is a terminal, and
left empty otherwise.)";

// A function because the names are joined in at run time from pageNameList(). The word "five" is
// fixed text and does not follow that list: adding or removing a page means changing it here.
std::u16string pagesSentence() {
    return u"PAGE is one of " + pageNameList() + u": the dialog's five tabs, in their order.";
}

// The field's label in the dialog, without the colon after it: "Alibaba Cloud URL".
std::u16string dialogLabel(const FieldSpec& field) {
    std::u16string_view label = field.labelEnglish;
    // Blanks and colons are removed in any mixture from the end, so "Port : " becomes "Port"; a
    // colon inside the label stays. The test for empty comes first because back() may not be
    // called on an empty view, and a label made only of such characters ends up empty.
    while (!label.empty() && (label.back() == u' ' || label.back() == u':')) {
        label.remove_suffix(1);
    }
    return std::u16string(label);
}

// "0 "Disable TLS", 1 "Enable TLS" (default 0)"
std::u16string choicesText(const FieldSpec& field) {
    // Numbers the options from 0 in the order of the field's list, which is also the order of the
    // generated choices, so the number a user reads here is the one offered for completion.
    std::u16string text;
    for (std::size_t i = 0; i < field.optionsEnglish.size(); ++i) {
        // The text is empty only before the first option, so the comma goes between options and
        // not in front of them.
        text += text.empty() ? u"" : u", ";
        // The number is a single character made by adding the index to '0', which gives a digit
        // for the indexes 0 to 9. The numbering therefore holds for a field with at most ten
        // options; fieldOptions() builds its choices in the same way.
        text += static_cast<char16_t>(u'0' + i);
        text += u" \"" + std::u16string(field.optionsEnglish[i]) + u"\"";
    }
    // The default is fixed as option 0, the rule that fieldsIntroduction states for choices: a
    // field left out takes the first item. Reordering a field's options changes what is written by
    // default.
    return text + u" (default 0)";
}

// Lists one page, or each page when no page is given, as an entry of level 0 followed by its
// options at level 1. The order matters, since a level 1 entry belongs to the entry before it.
// renderEntries() indents the options two columns further and measures their terms apart from the
// page names.
std::vector<HelpEntry> pageFieldEntries(std::optional<PageKind> only) {
    std::vector<HelpEntry> list;
    for (const PageName& entry : pageNames()) {
        // The optional is tested before it is read: without a page nothing is skipped.
        if (only && *only != entry.page) {
            continue;
        }
        const PageSpec& shown = pageSpec(entry.page);
        // The tab's title without the blanks that pad it in the dialog.
        list.push_back({std::u16string(entry.name), reflowed(shown.titleEnglish)});
        for (const FieldOption& option : fieldOptions(entry.page)) {
            // Name and argument can be joined without a test because fieldOptions() gives each
            // option an argument; optionTerm() has to allow for options that take none.
            list.push_back({option.name + u" " + option.argument, option.text, 1});
        }
    }
    return list;
}

// ---- Devices, units, batches, the journal, the pool, JSON ---------------------------------------------

constexpr Text devicesParagraph = uR"(
On Linux the companion writes to the kernel's USB printer nodes /dev/usb/lpN in the kernel's order (by minor
number, so lp2 comes before lp10). A node is opened without blocking; each frame must be written whole and
completed within 800 ms, or the write fails and the node is closed, which makes the usblp driver cancel what
it still held. A node you may not write to is reported with the group to join (usually lp: sudo usermod -aG
lp $USER, then log in again). Nothing but a character device or a FIFO is written to: a regular file or a
symbolic link in a node's place is reported as not a device. A FIFO can stand in for a node
(pelimor-virtual-printer shows what is written to one); a FIFO that nobody reads counts as no device, like an
unplugged printer. On Windows the companion finds and writes to the device as the dialog does.)";

// Shared by batchHelp() and cliManual(), which place it under the same heading, so both show the
// same rules. The field keys and column names are typed out as examples and are not drawn from the
// page specifications.
constexpr Text identityListParagraph = uR"(
The identity list is CSV as RFC 4180 writes it (quoted fields, "" inside quotes), UTF-8 with or without a byte
order mark, lines ended by CRLF or LF; separated by semicolons where its first line has semicolons and no
comma, as spreadsheets save CSV where the decimal mark is a comma (said when it is read so). Empty lines and
lines of separators only (rows a spreadsheet cleared) are skipped. Its header names the page's fields by key (deviceName) or by the column
names cloud consoles export (ProductKey, DeviceName, DeviceSecret, Tencent Cloud's ProductId and DevicePsk,
ClientID, ...), letter case aside; columns the page does not use (IotId, ...) are named and left alone. Each
further row is one device. The values the whole batch shares (URL, port, topics, choices) come from the
command line as in write; a column and an option for the same field is refused as ambiguous, and a secret the
list has no column for comes from --SECRET-file or --SECRET-env.)";

// Follows identityListParagraph and relies on it for what a row and a header are. The row numbers
// count the header as row 1, so the first device of a list is row 2, which is how journalExample
// numbers it too.
constexpr Text listChecksParagraph = uR"(
Every row is checked as the dialog checks a write (with the dialog's messages), and so are duplicate
identities (ProductKey and DeviceName on the cloud pages, the client ID on the self-hosted ones), rows with
another number of values than the header, broken quoting, text that is not UTF-8, an empty list, the header
once more or a byte order mark past the start (two exports run together), and characters that cannot be seen
or that reorder the text. All problems are listed with their row numbers (as a spreadsheet numbers them, the
header being row 1), and nothing is written, not even the journal (exit code 3).)";

// Exit code 7 and its causes stand here and in exitCodeEntries(); a cause added to one needs
// adding to the other.
constexpr Text journalGuarantees = uR"(
The journal records every attempt (time, row, identity, unit, outcome; never a secret): its start is on the
disk before the first byte goes to the device, its outcome before the operator is told to detach the device.
One journal belongs to one batch (its page, list and shared values) and is used by one process at a time: a
second process is refused with the holder named, and a journal started with another list, another page or
other shared values is refused (exit code 7), as is one that is a symbolic link, is deleted or replaced while
the batch runs, or can no longer be written to.)";

// Used in the batch help and in the manual after the journal's guarantees, because it explains
// what follows from them: a start on record without an outcome leaves the write undecided.
constexpr Text interruptedParagraph = uR"(
If the tool stops between the start of a write and its outcome (a crash, a power cut, a killed process), it
cannot know whether that device received its frames, and the journal does not claim either: the next start
records the attempt as interrupted and says so. The identity is kept for that unit alone when it has a
serial number: attach it again and it gets the same identity (a second write of the same identity is
harmless); other units get the next ones. An identity of a unit without a serial number goes to the next
unit attached: attach the same device again. A unit no longer at hand is to be set aside and checked before it
ships: it may carry that identity. An identity kept for its unit is named with that unit's slot and serial when
a later run starts, and whenever the batch waits for that unit; a journal has no command to give it to another
unit, so when that unit is lost, stop the batch once the rest are written. A device still attached from before a restart, when the journal shows its
identity written, is to be detached before the next one comes; the batch asks for that.)";

// The journal's format, as its readers (people, scripts, --report) see it: the one description of it.
constexpr Text journalFormat = uR"(
The journal is a text file, one record per line, its fields apart by tabs (shown below as spaces): the
record's kind, its UTC time,
then name=value fields (a value percent-escaped where it holds a tab, a line break, a percent sign or another
control character), and last a check, a CRC-32C of the record continued from the record before it, so that a
record damaged, left out, added or moved anywhere is found at its line. The batch record comes first: the
journal's format (2), the page, the number of rows and the list's last row, and fingerprints of the list's
identities and of the shared values (neither holds a secret). Each run adds a session record: its process
(pid), computer (host) and the version of pelimor-cli that wrote the run's records (version). Each attempt
is a claim, numbered from 1: a writing record, made durable (fsync, FlushFileBuffers on Windows) once the
device is open and before its first byte goes out, then written, failed (with its reason) or interrupted,
made durable before the operator is told to detach the device. Attempt records name the row, productKey,
identity and device, and the unit: its slot, usb (vendor:product) and serial, or noSerial=1; again=1 marks a
unit given its own interrupted identity again. Fields a reader does not know are skipped. A record cut off by
a power cut is dropped when the batch goes on. Journals of earlier versions (format 1, without format, last,
claim, check and version) are read, and a batch goes on in them in their own format.)";
// A batch of three devices: with the header as row 1 they are rows 2 to 4, hence rows=3 and last=4
// in the first record and row=2 for the first attempt. The writing and written records share
// claim=1, as they are the start and the outcome of one attempt. Shown through example(), so the
// lines keep their width and the blanks that stand for tabs; paragraph() would fold it into
// running text.
constexpr Text journalExample = uR"(
batch    2026-12-16T23:40:05.316Z  format=2  page=printer-alibaba  rows=3  last=4  list=13b5e4ffacbf5e78  settings=2ce5173aeebb3b8e  check=3607d31c
session  2026-12-16T23:40:05.317Z  pid=1507  host=line-pc-3  version=16.0  check=4dc9e277
writing  2026-12-16T23:40:06.571Z  claim=1  row=2  productKey=a1B2c3  identity=printer-0001  device=/dev/usb/lp0  slot=1-1.1  usb=04b8:0202  serial=X5Q1-0001  check=4db68770
written  2026-12-16T23:40:06.573Z  claim=1  row=2  productKey=a1B2c3  identity=printer-0001  device=/dev/usb/lp0  slot=1-1.1  usb=04b8:0202  serial=X5Q1-0001  check=acc2b46f)";

// Tells what identifies a unit, on which the next paragraph and the pool paragraphs build. The
// rule for an attempt that was cut off is also given, at greater length, in interruptedParagraph,
// and the two have to agree.
constexpr Text unitsParagraph = uR"(
Every unit is known by its USB vendor, product and serial number (or the SN: field of its IEEE 1284 device
ID) and by its slot, the USB port it is attached to (1-1.3 on Linux, its location on Windows); pelimor-cli
devices shows them. The journal records each attempt's unit. A unit that already carries an identity of the
batch gets no other: the batch says which it carries and since when. An attempt cut off by a crash keeps its
identity for that unit alone: attach it again and it gets the same identity; other units get the next ones.
A unit without a serial number is written as any other and marked so (--require-serial refuses it). Two
devices attached at once that name the same vendor, product and serial are told apart: the second is
refused.)";
constexpr Text parallelParagraph = uR"(
Every unit attached is written, several at once, each on a worker of its own, while every record is made in
order; a unit pulled out while it is written is settled before it is forgotten. The batch learns of arrivals
from the system (udev or inotify on Linux, device notifications on Windows). On a terminal each slot has a
line of its own, redrawn in place: slot, serial and what is being done with the unit.)";

// The pool paragraphs are separate constants so that they can be combined: the batch help takes
// this one, the interrupted and the report paragraph, the help of the pool command takes only the
// one on rights, and the manual shows the four together.
constexpr Text poolParagraph = uR"(
Several stations on one batch share a pool in PostgreSQL in place of a journal each (--pool CONNINFO). The
first station registers the batch (page, rows, fingerprints, each row's identity; never a secret); the others
join it with the same list and shared values. Another list or other values are refused, and so is a list that
shares identities with a batch of the pool (an export registered twice). Each unit is claimed in the pool
before its first byte and its outcome recorded before it is to be detached; a unit known by its serial that
carries an identity of the pool gets no other, at any station.)";
constexpr Text poolInterruptedParagraph = uR"(
When a station stops during a write, that identity is set aside for its unit: attached again at any station
of the batch, the unit gets the same identity. A unit without a serial, or one no longer at hand, is checked
by a person and released (pelimor-cli pool release). While the pool cannot be reached the station says so,
writes nothing and connects again; keep a unit whose outcome is not recorded yet attached until it is.)";
constexpr Text poolReportParagraph = uR"(
batch --pool CONNINFO --report shows per batch and station written, failed, interrupted, under way and units
per hour, and the claims set aside; --json or --csv for scripts; --watch again every second (Ctrl+C ends it);
--batch N one batch (by default those not complete, else the last one).)";
// The privileges are listed by name for whoever sets up the database role. A station action that
// needed another privilege would have to be named here, as the text expressly rules out DELETE and
// DDL.
constexpr Text poolRightsParagraph = uR"(
The pool's schema, pelimor_pool, is made by pelimor-cli pool setup as the role that owns the pool; the
stations' role then needs no more than CONNECT on the database, USAGE on the schema, SELECT, INSERT and UPDATE
on its tables and EXECUTE on its functions: no DELETE and no DDL. A station that meets a schema of another
version says which version to use.)";

// Shown in the manual only, ahead of batchJsonParagraph; the batch help shows the second paragraph
// alone. The outcomes refused and no-device belong to exit codes 3 and 4, as the JSON lines in
// outputExamples show.
constexpr Text jsonParagraph = uR"(
With --json, every action prints one JSON object on one line on standard output; it never holds a secret. Its
members: action (devices, write, selftest, version, pool-setup, pool-release, report), page, outcome (done,
refused, no-device, write-failed, usage-error, pool-refused), exitCode, message (in the chosen language),
reason (the check's English message, when the values were refused), device (the device's path), identity
(the DeviceName or ClientID sent), detail (why the device could not be opened), for devices the list devices
of objects with path, used, problem and the unit (slot, vendorId, productId, serial and serialSource or
noSerial, manufacturer, product), and for version the version.)";
constexpr Text batchJsonParagraph = uR"(
With --json, a batch prints one object per event on standard output: batch-wait (a device to attach or to
detach, one that cannot be opened yet, the pool out of reach, an outcome not yet recorded), batch-writing (a
write starts), batch-write (an attempt's outcome), batch-refused (a unit that carries an identity already,
has no serial number where one is required, or names the same unit as another), batch-left-alone (a unit
outside --slots, said once), batch-detached, and the
batch's end (complete, stopped, refused, journal-refused or pool-refused), each with the device's slot and
serial where known; the operator's messages go to standard error. The report of a journal with --json has
every attempt with its times, unit, station and the version that wrote it, and the identities set aside.)";

// ---- Exit codes and environment -----------------------------------------------------------------------

const std::vector<HelpEntry>& exitCodeEntries() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid. entries() takes its list by value and reflows that copy, which leaves this list
    // as it was for the next caller. mainHelp() and the manual both use it, under the headings
    // "Exit codes" and "Exit status". The 800 ms of code 5 are also stated in devicesParagraph.
    static const std::vector<HelpEntry> list{
        {u"0", u"Done; for a batch, every identity of the list is written."},
        {u"1", u"Anything else, such as output that could not be written."},
        {u"2",
         uR"(The command line is wrong: an unknown command, option or field, a missing value, a field given
twice, a secret given as a plain argument, a password in --pool.)"},
        {u"3",
         uR"(The values were refused: by the page's checks (the dialog's messages), a choice that names no
option, a secret that cannot be read, an identity list with problems.)"},
        {u"4", u"No device: no USB printer-class device is present, or the first one cannot be opened."},
        {u"5", u"The write failed: a frame was not written completely within 800 ms."},
        {u"6", u"A batch stopped (Ctrl+C) before every identity of its list was written; the same command "
               u"goes on."},
        {u"7",
         uR"(A batch's journal cannot be used: another process holds it, it belongs to another batch, it is
not a journal, it is damaged or a symbolic link, it was deleted or replaced while the batch ran, or it can no
longer be written to.)"},
        {u"8",
         uR"(A batch's or the pool command's pool cannot be used: unreachable, refused, of another version,
another list or values for the batch, the station's name running; or the station stopped with an outcome not
recorded.)"},
    };
    return list;
}

const std::vector<HelpEntry>& environmentEntries() {
    // Terms over 24 characters do not widen the column. "USER, USERNAME, LOGNAME" has 23, so the
    // texts start after 2 + 23 + 2 = 27 columns, while "LC_ALL, LC_MESSAGES, LANG" has 25, stands
    // on its own line and has its text below, at the same column.
    static const std::vector<HelpEntry> list{
        {u"PELIMOR_DEV_USB_DIR",
         u"Linux: the directory of the kernel's USB printer nodes (default /dev/usb)."},
        {u"PELIMOR_SYSFS_USBMISC", uR"(Linux: the kernel's sysfs class directory of those nodes (default
/sys/class/usbmisc): each lpN/dev holds the node's device number, and lpN/device leads to the unit's USB
interface and device, with its serial number, vendor, product and slot.)"},
        {u"LC_ALL, LC_MESSAGES, LANG",
         u"Linux: the locale that chooses the messages' language when --lang is not given."},
        {u"TERM",
         uR"(Linux: a batch redraws its lines in place only on a terminal whose TERM is set and is not
dumb.)"},
        {u"USER, USERNAME, LOGNAME", u"Who releases a claim (pool release) when --by is not given."},
        {u"PGPASSFILE, PGSERVICE, PGSERVICEFILE, PGPASSWORD", uR"(
libpq's own, for --pool: the password file (by default ~/.pgpass on Linux, %APPDATA%\postgresql\pgpass.conf
on Windows; readable by its user alone), the service and its file, or the password itself.)"},
        {u"PGHOST, PGPORT, PGDATABASE, PGUSER, ...", uR"(
libpq's other variables fill in what a connection string given with --pool leaves out.)"},
    };
    return list;
}

// ---- Examples -----------------------------------------------------------------------------------------

constexpr Text writeExamples = uR"(
pelimor-cli write printer-alibaba --productKey a1B2c3d4 --deviceName printer-01 \
    --deviceSecret-file secret.txt --url a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com --port 8883
pelimor-cli write box-self-hosted --clientId box-0042 --domain broker.example.org --port 8883 \
    --username factory --password-env MQTT_PASSWORD --subTopic box/0042/in --tls "Enable TLS" --json)";
// In a raw string a backslash at the end of a line is an ordinary character, so the shell
// continuation marks reach the reader together with the line breaks. The last command is for the
// Windows command prompt, where a caret continues the line.
constexpr Text batchExamples = uR"(
pelimor-cli batch printer-alibaba --identities batch-0042.csv --journal batch-0042.journal \
    --url a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com --port 8883 --subTopic get --slots 1-1.1,1-1.2
pelimor-cli batch --journal batch-0042.journal --report --csv >batch-0042-trace.csv
pelimor-cli batch printer-alibaba --identities batch-0042.csv \
    --pool "host=db.line dbname=pelimor user=station" --station line-3 --url ... --subTopic get
pelimor-cli batch --pool "host=db.line dbname=pelimor user=station" --report --watch
pelimor-cli.exe batch printer-alibaba --identities batch-0042.csv --journal batch-0042.journal ^
    --url ... --subTopic get --slots Port_#0001.Hub_#0004,Port_#0002.Hub_#0004)";
// The last quotation mark of the text comes directly before the closing bracket of the raw string,
// which ends at the first bracket followed by a quotation mark. An example that contained that
// pair in its middle would be cut off there and would need a raw string with a delimiter.
constexpr Text poolExamples = uR"(
pelimor-cli pool setup --pool "host=db.line dbname=pelimor user=pelimor_owner"
pelimor-cli pool release --pool "host=db.line dbname=pelimor user=supervisor" --claim 317 \
    --reason "unit 0042 checked: no identity on it" --by "Li Wei")";
// Commands and their output as a terminal shows them, for the manual only. The long JSON lines
// stay whole because example text is not wrapped, so they can be compared with real output.
constexpr Text outputExamples = uR"(
$ pelimor-cli devices
/dev/usb/lp0  1-1.1  04b8:0202  serial X5Q1004211  EPSON TM-T20  (a write goes here)
/dev/usb/lp1  1-1.2  04b8:0202  no serial  EPSON TM-T20
$ pelimor-cli write printer-self-hosted --clientId c1 --port 0 --lang zh --json
{"action":"write","page":"printer-self-hosted","outcome":"refused","exitCode":3,"message":"⚠  请输入域名或IP地址！","reason":"Please enter domain or IP address."}
$ pelimor-cli selftest --json
{"action":"selftest","outcome":"no-device","exitCode":4,"message":"⚠  USB open failed. Check the device is on and USB cable is connected."})";

// ---- Putting the texts together ------------------------------------------------------------------------

HelpSection usage(const CommandHelp& shown) {
    // Writes the command's synopses one to a line, each with the program's name, which the table
    // leaves out. The name has to be added before rendering, since commandPart() measures it to
    // find the column under which a long line goes on.
    std::u16string lines;
    for (const Text synopsis : shown.synopses) {
        lines += u"pelimor-cli " + std::u16string(synopsis) + u"\n";
    }
    // Here synopsis is the function again; inside the loop the variable of the same name hides it.
    // The function also strips the line end after the last command, and the renderer supplies its
    // own.
    return {u"Usage", {synopsis(lines)}};
}

// An empty heading is what makes renderHelpText() leave out the heading line and set paragraphs at
// the left margin instead of two columns in. The empty line between sections is still printed.
HelpSection untitled(std::vector<HelpBlock> blocks) {
    return {u"", std::move(blocks)};
}

// For options known at compile time. optionEntries() copies the texts into entries, so the section
// does not depend on the span afterwards.
HelpSection optionsSection(Text heading, std::span<const OptionHelp> options) {
    return {std::u16string(heading), {optionEntries(options)}};
}

// The page decides both parts: with one, the heading speaks of that page and only its fields
// follow; without one, the pages are listed in turn, each with its fields under it.
HelpSection fieldsSection(std::optional<PageKind> page) {
    return {page ? u"Fields of the page" : u"Pages and their fields", {entries(pageFieldEntries(page))}};
}

HelpSection secretsSection() {
    // The order carries the meaning: the introduction ends by announcing the sources, the entries
    // name them, and the last paragraph says what happens when neither is given.
    return {u"Secrets",
            {paragraph(secretsIntroduction), optionEntries(secretSources), paragraph(secretPrompt)}};
}

// The common frame of a command's help: usage, description, the sections the caller passes in,
// then the options shared by the commands. An empty list of sections is fine and gives the frame
// alone. The name has to be one from the command table, because command() answers an unknown one
// with the row of help. The text is rendered at the default width of 80 columns.
std::u16string commandHelp(Text name, std::vector<HelpSection> middle) {
    const CommandHelp& shown = command(name);
    HelpDocument document{usage(shown), untitled({paragraph(shown.description)})};
    for (HelpSection& section : middle) {
        // The sections can be moved out because the list was passed by value and belongs to this
        // call; they are not used again.
        document.push_back(std::move(section));
    }
    document.push_back(optionsSection(u"Options of every command", commonOptions));
    return renderHelpText(document);
}

// Turns the command table into help entries, one for each synopsis. The short form, for the
// overview, gives the summary; the full form, for the manual, gives the description and adds the
// command's own options at level 1. For batch that makes 4 entries in the short form and 4 + 13 =
// 17 in the full one.
std::vector<HelpEntry> commandEntries(bool full) {
    std::vector<HelpEntry> list;
    for (const CommandHelp& shown : commands) {
        for (std::size_t i = 0; i < shown.synopses.size(); ++i) {
            const std::u16string term = u"pelimor-cli " + std::u16string(shown.synopses[i]);
            // Only the last synopsis of a command carries the text, so the forms of one command
            // stand together with a single explanation under them. The earlier ones get an empty
            // text, for which the renderer prints the term alone.
            const bool last = i + 1 == shown.synopses.size();
            list.push_back({term, !last  ? u""
                                  : full ? std::u16string(shown.description)
                                         : std::u16string(shown.summary)});
        }
        // The options come after the last synopsis, the entry with the description, since a level
        // 1 entry hangs under the one before it. Inside the loop over the synopses they would be
        // repeated for each form.
        if (full) {
            for (const OptionHelp& option : shown.options) {
                list.push_back({optionTerm(option), std::u16string(option.text), 1});
            }
        }
    }
    return list;
}

} // namespace

// The span points into the constant table and stays valid for the whole run. The texts are handed
// out as they are written above: a description still has its leading line end and its source line
// breaks, so a caller that needs one line has to pass it through reflowed().
std::span<const CommandHelp> cliCommands() {
    return commands;
}

// Texts are not reflowed here either: the one for --lang starts with a line end. The kind of each
// option tells a completion what may follow it.
std::span<const OptionHelp> commonCliOptions() {
    return commonOptions;
}

// Separate from commonCliOptions() so that a caller can tell what may stand in place of a command
// from what may follow one.
std::span<const OptionHelp> programCliOptions() {
    return programOptions;
}

// Derives a page's command line options from its field specifications, in the order of the fields.
// A secret gives two options, any other field one. The help, the manual and whatever else calls
// this share one list, so a field added to a page specification appears without a change here,
// unless it needs a new kind of argument. The strings are built anew and belong to the result.
std::vector<FieldOption> fieldOptions(PageKind page) {
    std::vector<FieldOption> options;
    for (const FieldSpec& field : pageSpec(page).fields) {
        const std::u16string option = u"--" + std::u16string(field.key);
        const std::u16string label = dialogLabel(field);
        // Tested before the other kinds, so a secret field gets no option that takes the value
        // itself. This matches secretsIntroduction, which says a secret given as a plain argument
        // is refused.
        if (isSecretField(field)) {
            options.push_back({.name = option + u"-file",
                               .argument = u"FILE",
                               .kind = ArgumentKind::File,
                               .text = label + u", from the only line of FILE; or " + option +
                                       u"-env NAME, or typed at a prompt.",
                               .choices = {}});
            // The second way to give the same secret, as an option of its own, so that it is
            // listed and can be completed with the name of a variable instead of a file.
            options.push_back({.name = option + u"-env",
                               .argument = u"NAME",
                               .kind = ArgumentKind::EnvironmentVariable,
                               .text = label + u", from the environment variable NAME.",
                               .choices = {}});
        } else if (field.isChoice()) {
            // The argument is shown as CHOICE, and the text spells out the numbers with their
            // labels, for example: 0 "Disable TLS", 1 "Enable TLS" (default 0).
            FieldOption choice{.name = option,
                               .argument = u"CHOICE",
                               .kind = ArgumentKind::Choice,
                               .text = label + u": " + choicesText(field) + u".",
                               .choices = {}};
            // The accepted words are collected in two passes, first the numbers and then the
            // English labels. For a field with the options Disable TLS and Enable TLS the list is
            // 0, 1, Disable TLS, Enable TLS. The numbers have to match those in choicesText(),
            // which counts the same list from 0.
            for (std::size_t i = 0; i < field.optionsEnglish.size(); ++i) {
                choice.choices.push_back(std::u16string(1, static_cast<char16_t>(u'0' + i)));
            }
            for (const Text text : field.optionsEnglish) {
                choice.choices.emplace_back(text);
            }
            options.push_back(std::move(choice));
        } else {
            // The description is the label with at most one addition. A default value wins over a
            // prefix, so a field that has both shows only its default: the label Port with the
            // default 1883 reads "Port; default 1883."
            std::u16string about = label;
            if (!field.defaultText.empty()) {
                about += u"; default " + std::u16string(field.defaultText);
            } else if (field.hasPrefix()) {
                // Reached only without a default text. It tells the user that the dialog's fixed
                // prefix comes before what is typed.
                about += u", after " + std::u16string(field.prefix);
            }
            options.push_back({.name = option,
                               .argument = field.key == u"port" ? u"NUMBER" : u"TEXT",
                               .kind = ArgumentKind::Text,
                               .text = about + u".",
                               .choices = {}});
        }
    }
    return options;
}

// The overview shown without a particular command: what the program does, the commands with their
// summaries, then what holds for each of them, and last where to read more. It shares its tables
// with the manual, so the exit codes and the environment variables are the same in both.
std::u16string mainHelp() {
    // The stacked layout suits the long synopses: each starts two columns in and is broken between
    // its groups, and the summary follows below it, four columns in, instead of being squeezed
    // into a column beside it.
    HelpDocument document{
        untitled({paragraph(uR"(
pelimor-cli writes the MQTT connection settings of a USB printer or cloud box, with the same checks, messages
and bytes as the Pelimor dialog.)")}),
        {u"Usage", {stackedEntries(commandEntries(false))}},
        optionsSection(u"Options of every command", commonOptions),
        {u"Exit codes", {entries(exitCodeEntries())}},
        {u"Environment", {entries(environmentEntries())}},
        untitled({paragraph(
            u"A command's help: pelimor-cli help COMMAND. Everything in one place: man pelimor-cli.")}),
    };
    return renderHelpText(document);
}

std::u16string devicesHelp() {
    // The frame alone is enough: the command takes no options beyond the common ones, and its
    // description covers the output.
    return commandHelp(u"devices", {});
}

std::u16string selfTestHelp() {
    // The name is the word typed on the command line, in lower case. Written like the function's
    // name it would not be found in the table, and the help of another command would appear.
    return commandHelp(u"selftest", {});
}

std::u16string reportHelp() {
    // reportOptions is named here and again in the command table, where the manual takes it from;
    // both must point at the same list.
    return commandHelp(u"report", {optionsSection(u"Options of the report", reportOptions)});
}

std::u16string serveHelp() {
    // The command's own options come before the common ones, because commandHelp() adds those
    // after the sections given here.
    return commandHelp(u"serve", {optionsSection(u"Options of serve", serveOptions)});
}

std::u16string versionHelp() {
    return commandHelp(u"version", {});
}

std::u16string writeHelp(std::optional<PageKind> page) {
    // The sections follow the synopsis from left to right: what PAGE may be, how a KEY and its
    // value are written, where secrets come from, then the fields themselves. A given page only
    // narrows the list of fields; the rest is the same for any page.
    return commandHelp(u"write", {
                                     untitled({paragraph(pagesSentence()), paragraph(fieldsIntroduction)}),
                                     secretsSection(),
                                     fieldsSection(page),
                                     {u"Examples", {example(writeExamples)}},
                                 });
}

std::u16string batchHelp(std::optional<PageKind> page) {
    // The options come first, and the sections after them explain terms that the options only
    // name: the list, the journal, slots and serial numbers, the pool. As in writeHelp(), the page
    // only decides which fields are listed, and without one the help covers the pages in turn.
    return commandHelp(
        u"batch",
        {
            optionsSection(u"Options of a batch", batchOptions),
            {u"The identity list", {paragraph(identityListParagraph), paragraph(listChecksParagraph)}},
            {u"The journal", {paragraph(journalGuarantees), paragraph(interruptedParagraph)}},
            {u"Units", {paragraph(unitsParagraph), paragraph(parallelParagraph)}},
            {u"Several stations: the pool",
             {paragraph(poolParagraph), paragraph(poolInterruptedParagraph), paragraph(poolReportParagraph)}},
            {u"JSON", {paragraph(batchJsonParagraph)}},
            fieldsSection(page),
            {u"Examples", {example(batchExamples)}},
        });
}

std::u16string poolHelp() {
    // Explains only the rights on the pool, which setup is about. How stations work with a pool is
    // described in the batch help, and the manual has both.
    return commandHelp(u"pool", {
                                    optionsSection(u"Options of the pool command", poolOptions),
                                    {u"The pool", {paragraph(poolRightsParagraph)}},
                                    {u"Examples", {example(poolExamples)}},
                                });
}

// Returns the manual as data and does not render it: layout and width are left to whoever turns it
// into a page. It collects nearly the same constants as the single help texts, so a correction to
// a shared paragraph reaches both.
ManualPage cliManual() {
    std::u16string synopses;
    for (const CommandHelp& shown : commands) {
        // Gathers the synopses of the whole command table into one block, 16 lines at present,
        // each with the program's name in front as in usage(). The block as a whole goes through
        // synopsis(), which drops the last line end.
        for (const Text synopsis : shown.synopses) {
            synopses += u"pelimor-cli " + std::u16string(synopsis) + u"\n";
        }
    }
    // Two blocks under one heading: first the options that go with a command, then --version,
    // which replaces one.
    std::vector<HelpBlock> options{optionEntries(commonOptions), optionEntries(programOptions)};
    // The members are set by position, so the order is that of ManualPage: name, manual section,
    // summary, document. Within the document the synopsis has to stay first, as that type
    // requires. The fields are listed without a page, since the manual covers them all, and stand
    // in one section with the paragraphs that explain KEY and PAGE, which is why fieldsSection()
    // is not used here.
    return {
        u"pelimor-cli",
        1,
        u"write the MQTT connection settings of USB printers and cloud boxes",
        {
            {u"Synopsis", {synopsis(synopses)}},
            {u"Description", {paragraph(uR"(
pelimor-cli is the production line's companion of the Pelimor dialog: it writes the MQTT connection settings
of a USB printer or cloud box (Alibaba Cloud IoT, Tencent Cloud or a self-hosted broker) with the same pages,
checks, messages and bytes as the dialog, from a command line, for a line's test station or script. Its batch
command writes a cloud console's identity list to one device after another, several units at once, each known
by its serial number and slot, with a journal that survives any stop or with a pool in PostgreSQL that several
stations share. It runs natively on Linux, through the kernel's USB printer driver, and as a console program
on Windows.)")}},
            {u"Commands", {entries(commandEntries(true))}},
            {u"Options", std::move(options)},
            {u"Pages and fields",
             {paragraph(pagesSentence()), paragraph(fieldsIntroduction),
              entries(pageFieldEntries(std::nullopt))}},
            secretsSection(),
            {u"Devices", {paragraph(devicesParagraph)}},
            {u"The identity list", {paragraph(identityListParagraph), paragraph(listChecksParagraph)}},
            {u"The journal",
             {paragraph(journalGuarantees), paragraph(journalFormat), example(journalExample),
              paragraph(interruptedParagraph)}},
            {u"Units", {paragraph(unitsParagraph), paragraph(parallelParagraph)}},
            {u"The pool",
             {paragraph(poolParagraph), paragraph(poolInterruptedParagraph), paragraph(poolReportParagraph),
              paragraph(poolRightsParagraph)}},
            {u"JSON output", {paragraph(jsonParagraph), paragraph(batchJsonParagraph)}},
            {u"Exit status", {entries(exitCodeEntries())}},
            {u"Environment", {entries(environmentEntries())}},
            {u"Examples",
             {example(outputExamples), example(writeExamples), example(batchExamples),
              example(poolExamples)}},
            {u"See also", {paragraph(uR"(
pelimor-virtual-printer(1), a stand-in printer that shows what is written to it. The guide to the production
line, with a worked example of a batch, is docs/production-line.md in the sources.)")}},
        },
    };
}
