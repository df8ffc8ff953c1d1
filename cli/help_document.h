#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A help text as data, written once and shown two ways: as a program's --help (renderHelpText) and as its
// manual page (tools/manual). The texts are whole sentences; the renderers break them into lines, so a text
// may be written over several source lines with any indentation.

// A term and what it means: an option, a command, an exit code, an environment variable.
struct HelpEntry {
    std::u16string term;
    std::u16string text; // may be empty
    int level = 0;       // 1: an entry under the entry before it (a page's fields under the page)
};

struct HelpBlock {
    enum class Kind : std::uint8_t { Paragraph, Entries, Example, Synopsis };
    Kind kind = Kind::Paragraph;
    // a paragraph (reflowed), an example's lines (shown as they are), or a synopsis's command lines (each
    // broken between its groups where it is too long, the rest of it indented under its arguments)
    std::u16string text;
    std::vector<HelpEntry> entries;
    bool stacked = false; // entries: each text under its term rather than beside it
};

HelpBlock paragraph(std::u16string_view text);
HelpBlock example(std::u16string_view lines);
HelpBlock synopsis(std::u16string_view lines);
HelpBlock entries(std::vector<HelpEntry> list);
HelpBlock stackedEntries(std::vector<HelpEntry> list);

// A part of a help text under its heading ("Exit codes"); the manual shows the heading in capitals. The
// --help text shows a section without a heading as its blocks alone.
struct HelpSection {
    std::u16string heading;
    std::vector<HelpBlock> blocks;
};

using HelpDocument = std::vector<HelpSection>;

// A program's manual page: its name and section, what it does in a few words (the page's NAME line), and
// its sections, SYNOPSIS first.
struct ManualPage {
    std::u16string name; // "pelimor-cli"
    int section = 1;
    std::u16string summary; // "writes the MQTT connection settings of a USB printer or cloud box"
    HelpDocument document;
};

// What an option takes after it, for its help and for the shell's completion.
enum class ArgumentKind : std::uint8_t {
    None,
    Text,
    File,
    Language,            // en or zh
    EnvironmentVariable, // a variable's name
    Choice,              // one of the field's options
};

// An option as its help and the shell's completion show it.
struct OptionHelp {
    std::u16string_view name;     // "--journal"
    std::u16string_view argument; // "FILE"; empty when it takes none
    ArgumentKind kind = ArgumentKind::None;
    std::u16string_view text;
};

// "--journal FILE"
std::u16string optionTerm(const OptionHelp& option);
HelpBlock optionEntries(std::span<const OptionHelp> options);

// The text's words joined by single spaces: how a paragraph written over several source lines reads.
std::u16string reflowed(std::u16string_view text);

// The text's words, a group in brackets ("[--KEY VALUE]") being one word.
std::vector<std::u16string> helpWords(std::u16string_view text);

// The words a command line starts with that name its command ("pelimor-cli batch" of "pelimor-cli batch PAGE
// ..."); the rest are its arguments.
std::u16string_view commandPart(std::u16string_view line);

// The --help text: each section's heading followed by a colon, its blocks indented by two spaces, paragraphs
// broken into lines of at most `width` columns, entries in two columns, sections apart by an empty line.
std::u16string renderHelpText(const HelpDocument& document, std::size_t width = 80);
