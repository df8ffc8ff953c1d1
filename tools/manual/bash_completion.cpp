#include "tools/manual/bash_completion.h"

#include "cli/field_arguments.h"
#include "cli/help_text.h"
#include "config/text.h"
#include "tools/virtual-printer/help_text.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view header =
    R"(# bash completion for %PROGRAM%. Made by make_manual from the program's help tables and the page
# catalogue, so that it offers what the program takes: do not edit.
)";

// How the script names what an option takes.
std::string kindName(ArgumentKind kind) {
    switch (kind) {
    case ArgumentKind::None:
        return "";
    case ArgumentKind::Text:
        return "text";
    case ArgumentKind::File:
        return "file";
    case ArgumentKind::Language:
        return "language";
    case ArgumentKind::EnvironmentVariable:
        return "variable";
    case ArgumentKind::Choice:
        return "choice";
    }
    return "";
}

// A word for the shell, in single quotes.
std::string shellWord(std::u16string_view text) {
    std::string out = "'";
    for (const char c : toUtf8(text)) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

std::string names(std::span<const OptionHelp> options) {
    std::vector<std::string> words;
    for (const OptionHelp& option : options) {
        words.push_back(toUtf8(option.name));
    }
    return joined(words);
}

// One case of a case statement: the pattern (quoted) and its commands.
std::string caseItem(const std::string& pattern, const std::string& commands) {
    return "    " + pattern + ") " + commands + " ;;\n";
}

std::string replaced(std::string text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
    return text;
}

constexpr std::string_view cliScript = R"bash(
# The options of a page's fields.
_pelimor_cli_field_options() {
    case "$1" in
%FIELD_OPTIONS%    esac
}

# What an option takes (COMMAND PAGE OPTION): text, file, language, variable or choice; nothing when it
# takes no value.
_pelimor_cli_takes() {
    case "$3" in
%COMMON_TAKES%    esac
    case "$1 $3" in
%COMMAND_TAKES%    esac
    case "$2 $3" in
%FIELD_TAKES%    esac
}

# What comes first after a command: a page (write, batch) or one of its actions (pool).
_pelimor_cli_subjects() {
    case "$1" in
%SUBJECTS%    esac
}

# The values a choice takes (PAGE OPTION), one a line.
_pelimor_cli_choices() {
    case "$1 $2" in
%CHOICES%    esac
}

# Replies with the lines on standard input that begin with the word being completed, quoted for the shell.
_pelimor_cli_reply_quoted() {
    local value
    while IFS= read -r value; do
        [[ "$value" == "$1"* ]] && COMPREPLY+=("$(printf '%q' "$value")")
    done
}

_pelimor_cli() {
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="" option="" command="" page="" word kind i
    COMPREPLY=()
    [ "$COMP_CWORD" -gt 0 ] && prev="${COMP_WORDS[COMP_CWORD - 1]}"

    # The command and the page, from the words before the one completed; options' values are skipped. Bash
    # splits --KEY=VALUE at the "=".
    i=1
    while [ "$i" -lt "$COMP_CWORD" ]; do
        word="${COMP_WORDS[i]}"
        if [[ "$word" == -* ]]; then
            [ "$word" = "--version" ] && [ -z "$command" ] && command=version
            kind="$(_pelimor_cli_takes "$command" "$page" "$word")"
            if [ -n "$kind" ]; then
                [ "${COMP_WORDS[i + 1]:-}" = "=" ] && i=$((i + 1))
                i=$((i + 1))
            fi
        elif [ -z "$command" ]; then
            command="$word"
        elif [ -z "$page" ] && [ -n "$(_pelimor_cli_subjects "$command")" ]; then
            page="$word"
        fi
        i=$((i + 1))
    done

    # An option's value: after the option, or after its "=".
    if [ "$cur" = "=" ]; then
        option="$prev"
        cur=""
    elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
        option="${COMP_WORDS[COMP_CWORD - 2]}"
    elif [[ "$prev" == -* ]]; then
        option="$prev"
    fi
    if [ -n "$option" ]; then
        kind="$(_pelimor_cli_takes "$command" "$page" "$option")"
        case "$kind" in
        file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
            ;;
        language)
            mapfile -t COMPREPLY < <(compgen -W "%LANGUAGES%" -- "$cur")
            return 0
            ;;
        variable)
            mapfile -t COMPREPLY < <(compgen -e -- "$cur")
            return 0
            ;;
        choice)
            _pelimor_cli_reply_quoted "$cur" < <(_pelimor_cli_choices "$page" "$option")
            return 0
            ;;
        text)
            return 0
            ;;
        esac
    fi

    if [[ "$cur" == -* ]]; then
        local options="%COMMON_OPTIONS%"
        case "$command" in
        "") options="%PROGRAM_OPTIONS% $options" ;;
%COMMAND_OPTIONS%        esac
        [ -n "$page" ] && options="$options $(_pelimor_cli_field_options "$page")"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [ -z "$command" ]; then
        mapfile -t COMPREPLY < <(compgen -W "%COMMANDS%" -- "$cur")
    elif [ "$command" = help ] && [ "$prev" = help ]; then
        mapfile -t COMPREPLY < <(compgen -W "%COMMANDS%" -- "$cur")
    elif [ -z "$page" ]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_pelimor_cli_subjects "$command")" -- "$cur")
    fi
    return 0
}
complete -F _pelimor_cli pelimor-cli
)bash";

constexpr std::string_view virtualPrinterScript = R"bash(
_pelimor_virtual_printer() {
    local cur="${COMP_WORDS[COMP_CWORD]}" prev=""
    COMPREPLY=()
    [ "$COMP_CWORD" -gt 0 ] && prev="${COMP_WORDS[COMP_CWORD - 1]}"
    if [[ "$cur" == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "%OPTIONS%" -- "$cur")
        return 0
    fi
    # A value that is no file: nothing to offer.
    case "$prev" in
    %TEXT_OPTIONS%) return 0 ;;
    esac
    # The FIFO, or the file after an option that takes one.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
}
complete -F _pelimor_virtual_printer pelimor-virtual-printer
)bash";

} // namespace

std::string cliCompletion() {
    std::string fieldOptions;
    std::string fieldTakes;
    std::string choices;
    std::vector<std::string> pages;
    for (const PageName& page : pageNames()) {
        const std::string name = toUtf8(page.name);
        pages.push_back(name);
        std::vector<std::string> options;
        for (const FieldOption& option : ::fieldOptions(page.page)) {
            const std::string optionName = toUtf8(option.name);
            options.push_back(optionName);
            fieldTakes += caseItem("\"" + name + " " + optionName + "\"", "echo " + kindName(option.kind));
            if (!option.choices.empty()) {
                std::vector<std::string> values;
                for (const std::u16string& value : option.choices) {
                    values.push_back(shellWord(value));
                }
                choices +=
                    caseItem("\"" + name + " " + optionName + "\"", "printf '%s\\n' " + joined(values));
            }
        }
        fieldOptions += caseItem(name, "echo \"" + joined(options) + "\"");
    }

    std::string commonTakes;
    std::string languages;
    for (const auto& options : {commonCliOptions(), programCliOptions()}) {
        for (const OptionHelp& option : options) {
            if (option.kind != ArgumentKind::None) {
                commonTakes += caseItem(toUtf8(option.name), "echo " + kindName(option.kind) + "; return");
            }
            if (option.kind == ArgumentKind::Language) {
                languages = replaced(toUtf8(option.argument), "|", " "); // "en|zh"
            }
        }
    }
    std::string commandTakes;
    std::string commandOptions;
    std::vector<std::string> commands;
    std::string subjects;
    for (const CommandHelp& command : cliCommands()) {
        const std::string name = toUtf8(command.name);
        commands.push_back(name);
        if (command.takesPage) {
            subjects += caseItem(name, "echo \"" + joined(pages) + "\"");
        } else if (!command.actions.empty()) {
            std::vector<std::string> actions;
            for (const std::u16string_view action : command.actions) {
                actions.push_back(toUtf8(action));
            }
            subjects += caseItem(name, "echo \"" + joined(actions) + "\"");
        }
        if (!command.options.empty()) {
            commandOptions += "    " + caseItem(name, "options=\"$options " + names(command.options) + "\"");
        }
        for (const OptionHelp& option : command.options) {
            if (option.kind != ArgumentKind::None) {
                commandTakes += caseItem("\"" + name + " " + toUtf8(option.name) + "\"",
                                         "echo " + kindName(option.kind) + "; return");
            }
        }
    }

    std::string script = replaced(std::string(header), "%PROGRAM%", "pelimor-cli");
    script += cliScript;
    for (const auto& [placeholder, value] : std::initializer_list<std::pair<std::string_view, std::string>>{
             {"%FIELD_OPTIONS%", fieldOptions},
             {"%COMMON_TAKES%", commonTakes},
             {"%COMMAND_TAKES%", commandTakes},
             {"%FIELD_TAKES%", fieldTakes},
             {"%CHOICES%", choices},
             {"%COMMAND_OPTIONS%", commandOptions},
             {"%COMMON_OPTIONS%", names(commonCliOptions())},
             {"%PROGRAM_OPTIONS%", names(programCliOptions())},
             {"%COMMANDS%", joined(commands)},
             {"%SUBJECTS%", subjects},
             {"%LANGUAGES%", languages},
         }) {
        script = replaced(std::move(script), placeholder, value);
    }
    return script;
}

std::string virtualPrinterCompletion() {
    std::string script = replaced(std::string(header), "%PROGRAM%", "pelimor-virtual-printer");
    script += virtualPrinterScript;
    std::vector<std::string> textOptions;
    for (const OptionHelp& option : virtualPrinterOptions()) {
        if (option.kind == ArgumentKind::Text) {
            textOptions.push_back(toUtf8(option.name));
        }
    }
    script = replaced(std::move(script), "%TEXT_OPTIONS%", replaced(joined(textOptions), " ", "|"));
    return replaced(std::move(script), "%OPTIONS%", names(virtualPrinterOptions()));
}
