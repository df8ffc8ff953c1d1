/*
 * Turns the field options of a command line into page values and secrets, with each refusal
 * returned as a CliError value. FieldArgumentParser::take reads one option per call and hands back
 * the index for the next call, while record gathers plain texts and secret sources in two maps.
 * Secrets are only noted there by file or variable name; readSecret fetches the content later.
 * pageValuesOf then applies the plain texts to the page's defaults through assignField. Messages
 * are kept as a text id with arguments and put into words only by CliError::message, once the
 * language is known.
 */
#include "cli/field_arguments.h"

#include "cli/exit_codes.h"
#include "cli/message_values.h"
#include "cli/secret_file.h"
#include "config/text.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

constexpr std::u16string_view fileSuffix = u"-file";
constexpr std::u16string_view environmentSuffix = u"-env";

// A secret file holds one short line; anything this large is some other file.
constexpr std::size_t largestSecretFile = 64 * 1024;

// Copies each argument into a string the error owns, because callers pass views of temporaries,
// such as the result of fieldOptions, that are gone once the call ends.
CliError error(int exitCode, CliText text, std::initializer_list<std::u16string_view> arguments = {}) {
    CliError made{exitCode, text, {}};
    for (const std::u16string_view argument : arguments) {
        made.arguments.emplace_back(argument);
    }
    return made;
}

std::u16string option(std::u16string_view key) {
    return u"--" + std::u16string(key);
}

// The options a field is given with: --key, or --key-file and --key-env for a secret.
std::u16string fieldOptions(const FieldSpec& field) {
    const std::u16string name = option(field.key);
    return isSecretField(field) ? name + u"-file/-env" : name;
}

// "0 ("Disable TLS", "不启用 TLS"), 1 ("Enable TLS", "启用 TLS")"
std::u16string acceptedChoices(const FieldSpec& field) {
    std::u16string accepted;
    for (std::size_t i = 0; i < field.optionsEnglish.size(); ++i) {
        if (!accepted.empty()) {
            accepted += u", ";
        }
        // The index is written as a single character, which fits choices 0 to 9.
        accepted += static_cast<char16_t>(u'0' + i);
        accepted += u" (\"" + std::u16string(field.optionsEnglish[i]) + u"\"";
        if (i < field.optionsChinese.size()) {
            accepted += u", \"" + std::u16string(field.optionsChinese[i]) + u"\"";
        }
        accepted += u")";
    }
    return accepted;
}

} // namespace

CliText secretFileText(SecretFileProblem problem) {
    switch (problem) {
    case SecretFileProblem::Missing:
        return CliText::SecretFileMissing;
    case SecretFileProblem::Directory:
        return CliText::SecretFileIsDirectory;
    case SecretFileProblem::NotARegularFile:
        return CliText::SecretFileNotRegular;
    case SecretFileProblem::TooLarge:
        return CliText::SecretFileTooLarge;
    // Leaves the switch for the return below it, which also serves as the answer for a value that
    // matches no case.
    case SecretFileProblem::Unreadable:
        break;
    }
    return CliText::SecretFileUnreadable;
}

std::u16string argumentNumber(std::size_t index) {
    return number(index + 1);
}

std::u16string CliError::message(UiLanguage language) const {
    // The views refer to this error's own strings, which outlive the call that uses them.
    std::vector<std::u16string_view> views(arguments.begin(), arguments.end());
    return cliText(text, language, views);
}

const std::array<PageName, pageCount>& pageNames() {
    // Built once, on the first call. The cast relies on the PageKind values running from 0 to
    // pageCount - 1 in tab order.
    static const std::array<PageName, pageCount> names = [] {
        std::array<PageName, pageCount> made{};
        for (std::size_t i = 0; i < made.size(); ++i) {
            const auto page = static_cast<PageKind>(i);
            made[i] = {page, nameOfPage(page)};
        }
        return made;
    }();
    return names;
}

std::u16string pageNameList() {
    std::u16string list;
    for (const PageName& entry : pageNames()) {
        list += list.empty() ? u"" : u", ";
        list += entry.name;
    }
    return list;
}

bool isSecretField(const FieldSpec& field) {
    return field.kind == FieldKind::MaskedText;
}

std::optional<CliError> assignField(PageValues& values, const FieldSpec& field, std::u16string_view text) {
    if (!field.isChoice()) {
        values.setText(field.key, std::u16string(text));
        return std::nullopt;
    }
    // The text is matched to an item before anything is stored, so a refused choice leaves the
    // values as they were.
    const std::optional<std::int32_t> index = optionIndex(field, text);
    if (!index) {
        return error(ExitCode::refused, CliText::BadChoice, {field.key, acceptedChoices(field), text});
    }
    values.setChoice(field.key, *index);
    return std::nullopt;
}

std::variant<std::size_t, CliError> FieldArgumentParser::take(std::span<const std::u16string> arguments,
                                                              std::size_t index) {
    const std::u16string_view argument = arguments[index];
    // A bare "--" is refused like an argument without dashes. The message gives only the
    // argument's position, not its text.
    if (!argument.starts_with(u"--") || argument.size() == 2) {
        return error(ExitCode::usage, CliText::UnexpectedArgument, {argumentNumber(index)});
    }
    std::u16string_view name = argument.substr(2);
    std::optional<std::u16string> inlineValue;
    // Only the first equals sign splits, so --key=a=b gives the value a=b. With --key= the value
    // is empty but counts as given, so the next argument is not taken.
    if (const std::size_t equals = name.find(u'='); equals != std::u16string_view::npos) {
        inlineValue = std::u16string(name.substr(equals + 1));
        name = name.substr(0, equals);
    }
    // Built after the cut at the equals sign, so messages that name the option leave out the
    // inline value, which could be a secret.
    const std::u16string optionName = option(name);

    // Which field the option names, and how.
    const FieldSpec* field = findField(kind, name);
    std::optional<SecretSource::Kind> secretKind;
    // The full name is tried first, so a field whose own key ends in -file or -env is found as
    // itself. Otherwise the suffix is cut off and the rest must be the key of a secret field; a
    // plain field with such a suffix stays unknown.
    if (field == nullptr) {
        for (const auto& [suffix, sourceKind] :
             {std::pair{fileSuffix, SecretSource::Kind::File},
              std::pair{environmentSuffix, SecretSource::Kind::Environment}}) {
            if (name.ends_with(suffix)) {
                const FieldSpec* secret = findField(kind, name.substr(0, name.size() - suffix.size()));
                if (secret != nullptr && isSecretField(*secret)) {
                    field = secret;
                    secretKind = sourceKind;
                }
            }
        }
    }
    if (field == nullptr) {
        return unknownField(optionName);
    }
    if (isSecretField(*field) && !secretKind) {
        // Refused before its value is even looked at, and the value is never repeated.
        return error(ExitCode::usage, CliText::PlainSecret, {field->key});
    }

    std::size_t next = index + 1;
    std::u16string value;
    if (inlineValue) {
        value = std::move(*inlineValue);
    } else if (next < arguments.size()) {
        // The next argument is taken as it stands, even if it starts with dashes. With the option
        // at index 3, its value is at 4 and reading goes on at 5; an inline value makes that 4.
        value = arguments[next++];
    } else {
        return error(ExitCode::usage, CliText::MissingValue, {optionName});
    }
    if (std::optional<CliError> refused = record(*field, optionName, secretKind, std::move(value))) {
        return *std::move(refused);
    }
    return next;
}

std::optional<CliError> FieldArgumentParser::record(const FieldSpec& field, std::u16string_view optionName,
                                                    std::optional<SecretSource::Kind> secretKind,
                                                    std::u16string value) {
    const std::u16string key(field.key);
    // Both maps are checked, so a secret given once by file and once by environment variable
    // counts as given twice.
    if (fields.texts.contains(key) || fields.secretSources.contains(key)) {
        return error(ExitCode::usage, CliText::GivenTwice,
                     {isSecretField(field) ? fieldOptions(field) : optionName});
    }
    if (secretKind) {
        fields.secretSources[key] = SecretSource{*secretKind, std::move(value)};
    } else {
        fields.texts[key] = std::move(value);
    }
    return std::nullopt;
}

// The name must still carry its two leading dashes, which are cut off here. The suffix goes as
// well, so the comparison is with the bare key: a plain field asked for with -file gets its proper
// option suggested. The list of known options is used only when no key matches.
CliError FieldArgumentParser::unknownField(std::u16string_view optionName) const {
    std::u16string_view name = optionName.substr(2);
    for (const std::u16string_view suffix : {fileSuffix, environmentSuffix}) {
        if (name.ends_with(suffix)) {
            name = name.substr(0, name.size() - suffix.size());
        }
    }
    std::u16string known;
    for (const FieldSpec& field : pageSpec(kind).fields) {
        if (equalIgnoringAsciiCase(field.key, name)) {
            return error(ExitCode::usage, CliText::UnknownFieldSuggestion,
                         {nameOfPage(kind), optionName, fieldOptions(field)});
        }
        known += known.empty() ? u"" : u", ";
        known += fieldOptions(field);
    }
    return error(ExitCode::usage, CliText::UnknownField, {nameOfPage(kind), optionName, known});
}

std::variant<PageValues, CliError> pageValuesOf(PageKind page, const FieldArguments& fields) {
    PageValues values(page);
    // Goes through the page's fields rather than the given map, so when several choices are wrong
    // the first in page order is the one reported. Secret fields keep their defaults here, since
    // their sources sit in the other map.
    for (const FieldSpec& field : pageSpec(page).fields) {
        if (const auto given = fields.texts.find(std::u16string(field.key)); given != fields.texts.end()) {
            if (std::optional<CliError> refused = assignField(values, field, given->second)) {
                return *std::move(refused);
            }
        }
    }
    return values;
}

std::variant<std::u16string, CliError> readSecret(const FieldSpec& field, const SecretSource& source,
                                                  const CliSystem& system) {
    std::string bytes;
    std::u16string origin;
    if (source.kind == SecretSource::Kind::Environment) {
        // An unset variable is refused. The value of one that is set skips the file checks below,
        // so a line end in it is kept.
        std::optional<std::string> value = system.environmentVariable(source.where);
        if (!value) {
            return error(ExitCode::refused, CliText::SecretEnvMissing, {field.key, source.where});
        }
        bytes = std::move(*value);
        origin = u"$" + source.where;
    } else {
        auto read = readSecretFile(source.where, largestSecretFile);
        if (const auto* problem = std::get_if<SecretFileProblem>(&read)) {
            return error(ExitCode::refused, secretFileText(*problem), {field.key, source.where});
        }
        bytes = std::get<std::string>(std::move(read));
        if (bytes.find('\0') != std::string::npos) {
            // Whatever follows a zero byte would be cut off on the way to the device.
            return error(ExitCode::refused, CliText::SecretFileZeroByte, {field.key, source.where});
        }
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            bytes.erase(0, 3);
        }
        // Just one line end is removed, LF or CRLF, so "abc\r\n" becomes "abc". From "abc\n\n" one
        // line feed remains, and the check below refuses the file as having more than one line.
        if (bytes.ends_with('\n')) {
            bytes.pop_back();
            if (bytes.ends_with('\r')) {
                bytes.pop_back();
            }
        }
        if (bytes.find('\n') != std::string::npos) {
            return error(ExitCode::refused, CliText::SecretFileLines, {field.key, source.where});
        }
        origin = source.where;
    }
    std::optional<std::u16string> text = fromUtf8(bytes);
    if (!text) {
        return error(ExitCode::refused, CliText::SecretNotUtf8, {field.key, origin});
    }
    return *std::move(text);
}
