#pragma once

#include "cli/help_document.h"
#include "config/page_catalogue.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one source of pelimor-cli's help: its --help texts, its manual page pelimor-cli(1) and its shell
// completion (tools/manual) are all made from the tables here and the page catalogue, so they cannot drift
// apart. English: they are read by the engineers who script a line.

// A command as its help, the manual and the completion show it.
struct CommandHelp {
    std::u16string_view name;
    std::span<const std::u16string_view> synopses = {}; // each after "pelimor-cli "
    std::u16string_view summary = {};                   // a few words, for the overview
    std::u16string_view description = {};               // whole sentences
    bool takesPage = false;
    std::span<const std::u16string_view> actions =
        {};                                   // the words one of which comes first (pool: setup, release)
    std::span<const OptionHelp> options = {}; // its own, besides the options of every command and the page's
};

std::span<const CommandHelp> cliCommands();
// --lang, --json, --help: taken by every command.
std::span<const OptionHelp> commonCliOptions();
// Taken in place of a command: --version.
std::span<const OptionHelp> programCliOptions();

// A page's field as an option: --KEY TEXT, a choice's --KEY CHOICE, a secret's --KEY-file FILE and --KEY-env
// NAME (never the plain --KEY, which is refused).
struct FieldOption {
    std::u16string name;
    std::u16string argument;
    ArgumentKind kind = ArgumentKind::Text;
    std::u16string text;
    std::vector<std::u16string> choices; // a choice's accepted values: the numbers and the English texts
};

std::vector<FieldOption> fieldOptions(PageKind page);

// The --help texts of pelimor-cli and its commands. The pages' fields are listed from the catalogue.
std::u16string mainHelp();
std::u16string devicesHelp();
std::u16string selfTestHelp();
std::u16string reportHelp();
std::u16string serveHelp();
std::u16string versionHelp();
// The write command's help; with a page, only that page's fields.
std::u16string writeHelp(std::optional<PageKind> page);
// The batch command's help; with a page, only that page's fields.
std::u16string batchHelp(std::optional<PageKind> page);
// The pool command's help.
std::u16string poolHelp();

// pelimor-cli(1).
ManualPage cliManual();
