/*
 * Turns the argument list into an ArgumentReading in a single forward pass. An ArgumentReader
 * keeps one index into the list: take() reads strictly until something fails, then glance() goes
 * on from that same index and gathers only what help and error output need. A command plugs in
 * through its table entry: its options hook is asked before the page and the field parser, and its
 * check hook runs last, in finish(). The field parser exists only once a page has been named, so
 * field options before the page are unknown options.
 */
#include "cli/arguments.h"

#include "cli/exit_codes.h"
#include "cli/version_command.h"

#include <variant>

namespace {

std::optional<UiLanguage> languageNamed(std::u16string_view name) {
    // The match is exact, so "EN" or "zh-CN" gives nothing and the caller reports a bad language.
    if (name == u"en") {
        return UiLanguage::English;
    }
    if (name == u"zh") {
        return UiLanguage::Chinese;
    }
    return std::nullopt;
}

bool isHelpOption(std::u16string_view argument) {
    return argument == u"--help" || argument == u"-h";
}

bool isOption(std::u16string_view argument) {
    // A lone "-" is not an option and is read as a positional argument, while "-5" counts as an
    // option.
    return argument.size() > 1 && argument.front() == u'-';
}

// An option as a message names it: without a value given after "=", which might be a secret.
std::u16string_view optionName(std::u16string_view argument) {
    return argument.substr(0, argument.find(u'='));
}

CliError usageError(CliText text, std::initializer_list<std::u16string_view> arguments = {}) {
    CliError made{ExitCode::usage, text, {}};
    for (const std::u16string_view argument : arguments) {
        made.arguments.emplace_back(argument);
    }
    return made;
}

bool isHelpCommand(const Command* command) {
    return command != nullptr && command->name == u"help";
}

class ArgumentReader {
public:
    // The span copies nothing, so the caller's strings must outlive the reader. The fallback
    // language holds until a valid --lang replaces it.
    ArgumentReader(std::span<const std::u16string> given, UiLanguage fallback) : arguments(given) {
        reading.invocation.language = fallback;
    }

    ArgumentReading read() {
        // The loop ends because take() either moves the index on or sets the error, and glance()
        // moves it on by at least one argument.
        while (index < arguments.size()) {
            if (reading.error) {
                glance();
            } else {
                take();
            }
        }
        if (!reading.error) {
            finish();
        }
        // The move empties the reader's result, so read() can be called once per reader.
        return std::move(reading);
    }

private:
    Invocation& invocation() { return reading.invocation; }

    void fail(CliError error) { reading.error = std::move(error); }

    // An option every command knows: --lang, --json, --help. False when the argument is none of them.
    bool takeCommonOption() {
        // When the answer is false the index has not moved, and the caller reads the same argument
        // again as something else.
        const std::u16string_view argument = arguments[index];
        if (argument == u"--json") {
            invocation().json = true;
            ++index;
            return true;
        }
        if (isHelpOption(argument)) {
            invocation().help = true;
            ++index;
            return true;
        }
        std::optional<std::u16string_view> value;
        if (argument == u"--lang") {
            if (index + 1 >= arguments.size()) {
                // glance() comes through here too, so an error already recorded stays: the first
                // one is the one reported.
                if (!reading.error) {
                    fail(usageError(CliText::MissingValue, {argument}));
                }
                ++index;
                return true;
            }
            value = arguments[index + 1];
            index += 2;
        } else if (argument.starts_with(u"--lang=")) {
            // The prefix is seven characters long: "--lang=zh" leaves "zh", and "--lang=" leaves
            // an empty name, which fails as a bad language.
            value = argument.substr(7);
            ++index;
        } else {
            return false;
        }
        if (const std::optional<UiLanguage> language = languageNamed(*value)) {
            invocation().language = *language;
        } else if (!reading.error) {
            fail(usageError(CliText::BadLanguage, {*value}));
        }
        return true;
    }

    // Beyond what was wrong: only what the answer needs, as a command and a page are named in order.
    void glance() {
        if (takeCommonOption()) {
            return;
        }
        const std::u16string_view argument = arguments[index++];
        // Unknown options are passed over. A version option counts as the command only while no
        // positional argument has been seen, as in take().
        if (isOption(argument) && !(isVersionOption(argument) && positionals == 0)) {
            return;
        }
        ++positionals;
        // An argument that take() counted before failing on it is counted again here. After "foo
        // write" fails on "foo", "foo" becomes number 2 and "write" number 3, so neither is
        // mistaken for a command.
        if (positionals == 1) {
            reading.helpCommand = commandNamed(isVersionOption(argument) ? u"version" : argument);
            invocation().help = invocation().help || isHelpCommand(reading.helpCommand);
        } else if (positionals == 2 && isHelpCommand(reading.helpCommand)) {
            topic(argument);
        } else if (positionals == 2 && reading.helpCommand != nullptr && reading.helpCommand->takesPage) {
            reading.helpPage = pageNamed(argument);
        }
    }

    // "help write" answers like "write --help".
    void topic(std::u16string_view name) {
        // An unknown name leaves helpCommand on the help command itself.
        if (const Command* named = commandNamed(name)) {
            reading.helpCommand = named;
        }
    }

    void take() {
        if (takeCommonOption()) {
            return;
        }
        const std::u16string_view argument = arguments[index];
        const Command* command = invocation().command;
        if (command == nullptr) {
            // --version in place of a command is the version command.
            const bool version = isVersionOption(argument);
            if (isOption(argument) && !version) {
                // A failure returns without moving the index, so glance() sees the failing
                // argument again.
                return fail(usageError(CliText::UnknownOption, {optionName(argument)}));
            }
            ++positionals;
            invocation().command = reading.helpCommand = commandNamed(version ? u"version" : argument);
            if (command = invocation().command; command == nullptr) {
                return fail(usageError(CliText::UnknownCommand, {argument}));
            }
            invocation().help = invocation().help || isHelpCommand(command);
            ++index;
            return;
        }
        // The count is 1 when only the command itself has been named, so just one topic is taken.
        if (isHelpCommand(command) && !isOption(argument) && positionals == 1) {
            ++positionals;
            topic(argument);
            ++index;
            return;
        }
        if (command->options != nullptr) {
            // An empty answer means the option is not the command's own and reading goes on below;
            // otherwise it holds an error or the index to go on from.
            if (auto taken = command->options(arguments, index, invocation())) {
                if (const auto* failed = std::get_if<CliError>(&*taken)) {
                    return fail(*failed);
                }
                index = std::get<std::size_t>(*taken);
                return;
            }
        }
        if (command->takesPage && !invocation().page) {
            // A write names its page first; a batch may name its own options before it.
            if (isOption(argument) && command->pageFirst) {
                return fail(usageError(CliText::NoPage, {pageNameList()}));
            }
            if (!isOption(argument)) {
                ++positionals;
                invocation().page = reading.helpPage = pageNamed(argument);
                if (!invocation().page) {
                    return fail(usageError(CliText::UnknownPage, {argument, pageNameList()}));
                }
                // Which fields are known depends on the page, so the parser is made here and not
                // earlier.
                fieldParser.emplace(*invocation().page);
                ++index;
                return;
            }
        }
        if (!fieldParser) {
            // A stray positional argument is reported by its position, not by its text.
            return fail(isOption(argument)
                            ? usageError(CliText::UnknownOption, {optionName(argument)})
                            : usageError(CliText::UnexpectedArgument, {argumentNumber(index)}));
        }
        auto taken = fieldParser->take(arguments, index);
        if (const auto* failed = std::get_if<CliError>(&taken)) {
            return fail(*failed);
        }
        const std::size_t next = std::get<std::size_t>(taken);
        // A help option given where a value was expected still asks for help.
        for (std::size_t i = index + 1; i < next; ++i) {
            invocation().help = invocation().help || isHelpOption(arguments[i]);
        }
        index = next;
    }

    void finish() {
        const Command* command = invocation().command;
        if (command == nullptr) {
            // An empty command line ends here, and so does "--help" alone, which has set
            // invocation.help beside this error.
            return fail(usageError(CliText::NoCommand));
        }
        if (command->pageFirst && !invocation().page) {
            return fail(usageError(CliText::NoPage, {pageNameList()}));
        }
        if (fieldParser) {
            // The fields must be in place before the check below, which may look at them.
            invocation().fields = fieldParser->result();
        }
        if (command->check != nullptr) {
            if (std::optional<CliError> missing = command->check(invocation())) {
                fail(*missing);
            }
        }
    }

    std::span<const std::u16string> arguments;
    std::size_t index = 0;
    std::size_t positionals = 0;
    std::optional<FieldArgumentParser> fieldParser;
    ArgumentReading reading;
};

} // namespace

ArgumentReading readArguments(std::span<const std::u16string> arguments, UiLanguage fallback) {
    return ArgumentReader(arguments, fallback).read();
}
