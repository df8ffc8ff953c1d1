#pragma once

#include "cli/cli_messages.h"
#include "cli/cli_system.h"
#include "cli/secret_file.h"
#include "config/page_catalogue.h"
#include "workflow/page_values.h"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The pages and their fields as a command line names them.

// A refusal of what the command line says: the exit code and the message with its arguments, to be shown
// in the language chosen once the whole command line is read.
struct CliError {
    int exitCode = 0;
    CliText text = CliText::NoCommand;
    std::vector<std::u16string> arguments;

    std::u16string message(UiLanguage language) const;
};

// How a message names the argument at this index (0-based, the program's name not counted): 1, 2, ...
std::u16string argumentNumber(std::size_t index);

// The message that says why a file that holds a secret cannot be read ({1} what it holds, {2} the file).
CliText secretFileText(SecretFileProblem problem);

struct PageName {
    PageKind page;
    std::u16string_view name;
};

// The five pages, in tab order, by their names (the page catalogue's pageNamed and nameOfPage):
// printer-alibaba, printer-self-hosted, printer-tencent, box-self-hosted, box-alibaba.
const std::array<PageName, pageCount>& pageNames();
// "printer-alibaba, printer-self-hosted, ..."
std::u16string pageNameList();

// A secret field (masked in the dialog) never comes from a plain argument: it is read from a file, from an
// environment variable, or typed at a prompt.
bool isSecretField(const FieldSpec& field);

struct SecretSource {
    enum class Kind { File, Environment };
    Kind kind = Kind::File;
    std::u16string where; // the file's path or the variable's name
};

// Gives the field the value as an operator would enter it: a text field the text, a choice field the item
// that the text names (optionIndex). Refuses a choice that names no item.
std::optional<CliError> assignField(PageValues& values, const FieldSpec& field, std::u16string_view text);

// What `write PAGE` was given after the page: the values of the fields named, and the sources of secrets.
struct FieldArguments {
    std::map<std::u16string, std::u16string> texts;       // by field key, plain fields only
    std::map<std::u16string, SecretSource> secretSources; // by field key
};

// Reads --KEY VALUE, --KEY=VALUE, --SECRET-file FILE and --SECRET-env NAME for the page. Refuses unknown
// keys (suggesting the one meant when only the letter case differs), a field given twice, a secret given
// as a plain argument, and a missing value. The caller handles the options common to every command
// before it asks about a field.
class FieldArgumentParser {
public:
    explicit FieldArgumentParser(PageKind page) : kind(page) {}

    // Takes the option at `index` (and its value); returns the index of the next argument to read.
    std::variant<std::size_t, CliError> take(std::span<const std::u16string> arguments, std::size_t index);

    const FieldArguments& result() const { return fields; }

private:
    std::optional<CliError> record(const FieldSpec& field, std::u16string_view option,
                                   std::optional<SecretSource::Kind> secretKind, std::u16string value);
    CliError unknownField(std::u16string_view option) const;

    PageKind kind;
    FieldArguments fields;
};

// The page's values: its defaults, changed by the plain fields given. Refuses a choice naming no item.
std::variant<PageValues, CliError> pageValuesOf(PageKind page, const FieldArguments& fields);

// The secret from its source: the only line of a file (a UTF-8 byte-order mark and the line end left out),
// or an environment variable's value.
std::variant<std::u16string, CliError> readSecret(const FieldSpec& field, const SecretSource& source,
                                                  const CliSystem& system);
