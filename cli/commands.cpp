#include "cli/commands.h"

#include "cli/batch_command.h"
#include "cli/cli_messages.h"
#include "cli/exit_codes.h"
#include "cli/field_arguments.h"
#include "cli/help_text.h"
#include "cli/json_output.h"
#include "cli/version_command.h"
#include "config/text.h"
#include "workflow/provisioning.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace {

enum class Command { Devices, Write, SelfTest, Batch, Help, Version };

struct CommandName {
    Command command;
    std::u16string_view name;
};

constexpr std::array<CommandName, 6> commands{{
    {Command::Devices, u"devices"},
    {Command::Write, u"write"},
    {Command::SelfTest, u"selftest"},
    {Command::Batch, u"batch"},
    {Command::Help, u"help"},
    {Command::Version, u"version"},
}};

std::optional<Command> commandNamed(std::u16string_view name) {
    for (const CommandName& entry : commands) {
        if (entry.name == name) {
            return entry.command;
        }
    }
    return std::nullopt;
}

std::u16string_view nameOf(Command command) {
    return commands[static_cast<std::size_t>(command)].name;
}

std::optional<UiLanguage> languageNamed(std::u16string_view name) {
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

// What the whole command line says, read in order. Values are taken as they stand, so a field's value may
// look like an option.
struct Invocation {
    UiLanguage language = UiLanguage::English;
    bool json = false;
    bool help = false;
    std::optional<Command> command;
    std::optional<PageKind> page;
    FieldArguments fields;
    // batch only
    std::optional<std::u16string> identities;
    std::optional<std::u16string> journal;
    bool report = false;
};

bool takesPage(Command command) {
    return command == Command::Write || command == Command::Batch;
}

// A first look at the command line for how to answer, even when it is wrong further on: the language, the
// JSON flag, whether help is asked for, and the command and page named.
Invocation glance(std::span<const std::u16string> arguments, UiLanguage fallback) {
    Invocation seen;
    seen.language = fallback;
    std::size_t positionals = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string_view argument = arguments[i];
        if (argument == u"--lang" && i + 1 < arguments.size()) {
            seen.language = languageNamed(arguments[++i]).value_or(seen.language);
        } else if (argument.starts_with(u"--lang=")) {
            seen.language = languageNamed(argument.substr(7)).value_or(seen.language);
        } else if (argument == u"--json") {
            seen.json = true;
        } else if (isHelpOption(argument)) {
            seen.help = true;
        } else if (isVersionOption(argument) && positionals == 0) {
            seen.command = Command::Version;
            ++positionals;
        } else if (!isOption(argument)) {
            ++positionals;
            if (positionals == 1) {
                seen.command = commandNamed(argument);
                seen.help = seen.help || seen.command == Command::Help;
            } else if (positionals == 2 && seen.command == Command::Help) {
                // "help write" answers like "write --help".
                seen.command = commandNamed(argument).value_or(Command::Help);
            } else if (positionals == 2 && seen.command && takesPage(*seen.command)) {
                seen.page = pageNamed(argument);
            }
        }
    }
    return seen;
}

// Takes an option every command knows at `index`; the index of the next argument, or nothing when the
// argument is not such an option.
std::optional<std::variant<std::size_t, CliError>>
takeCommonOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation) {
    const std::u16string_view argument = arguments[index];
    std::optional<std::u16string_view> language;
    std::size_t next = index + 1;
    if (argument == u"--lang") {
        if (next >= arguments.size()) {
            return usageError(CliText::MissingValue, {argument});
        }
        language = arguments[next++];
    } else if (argument.starts_with(u"--lang=")) {
        language = argument.substr(7);
    } else if (argument == u"--json") {
        invocation.json = true;
        return next;
    } else if (isHelpOption(argument)) {
        invocation.help = true;
        return next;
    } else {
        return std::nullopt;
    }
    const std::optional<UiLanguage> chosen = languageNamed(*language);
    if (!chosen) {
        return usageError(CliText::BadLanguage, {*language});
    }
    invocation.language = *chosen;
    return next;
}

// Takes an option of the batch command at `index`: --identities FILE, --journal FILE (or =FILE), --report.
std::optional<std::variant<std::size_t, CliError>>
takeBatchOption(std::span<const std::u16string> arguments, std::size_t index, Invocation& invocation) {
    const std::u16string_view argument = arguments[index];
    if (argument == u"--report") {
        invocation.report = true;
        return index + 1;
    }
    for (const auto& [name, target] :
         {std::pair{std::u16string_view(u"--identities"), &invocation.identities},
          std::pair{std::u16string_view(u"--journal"), &invocation.journal}}) {
        if (argument == name) {
            if (index + 1 >= arguments.size()) {
                return usageError(CliText::MissingValue, {argument});
            }
            if (*target) {
                return usageError(CliText::GivenTwice, {argument});
            }
            *target = arguments[index + 1];
            return index + 2;
        }
        if (argument.starts_with(std::u16string(name) + u"=")) {
            if (*target) {
                return usageError(CliText::GivenTwice, {name});
            }
            *target = std::u16string(argument.substr(name.size() + 1));
            return index + 1;
        }
    }
    return std::nullopt;
}

// What a batch needs: a journal always; for a run the page and the list, for a report nothing else.
std::optional<CliError> checkBatch(const Invocation& invocation) {
    if (!invocation.journal) {
        return usageError(CliText::BatchNeedsJournal);
    }
    if (invocation.report) {
        const bool fields = !invocation.fields.texts.empty() || !invocation.fields.secretSources.empty();
        if (invocation.page || invocation.identities || fields) {
            return usageError(CliText::ReportOnlyJournal);
        }
        return std::nullopt;
    }
    if (!invocation.page) {
        return usageError(CliText::NoPage, {pageNameList()});
    }
    if (!invocation.identities) {
        return usageError(CliText::BatchNeedsIdentities);
    }
    return std::nullopt;
}

// Reads the whole command line; the first thing wrong with it ends the reading.
std::optional<CliError> read(std::span<const std::u16string> arguments, Invocation& invocation) {
    std::optional<FieldArgumentParser> fieldParser;
    std::size_t index = 0;
    while (index < arguments.size()) {
        const std::u16string_view argument = arguments[index];
        if (auto common = takeCommonOption(arguments, index, invocation)) {
            if (const auto* failed = std::get_if<CliError>(&*common)) {
                return *failed;
            }
            index = std::get<std::size_t>(*common);
            continue;
        }
        if (!invocation.command) {
            if (isVersionOption(argument)) {
                invocation.command = Command::Version;
                ++index;
                continue;
            }
            if (isOption(argument)) {
                return usageError(CliText::UnknownOption, {optionName(argument)});
            }
            invocation.command = commandNamed(argument);
            if (!invocation.command) {
                return usageError(CliText::UnknownCommand, {argument});
            }
            ++index;
            continue;
        }
        if (*invocation.command == Command::Batch) {
            if (auto taken = takeBatchOption(arguments, index, invocation)) {
                if (const auto* failed = std::get_if<CliError>(&*taken)) {
                    return *failed;
                }
                index = std::get<std::size_t>(*taken);
                continue;
            }
        }
        const bool takesPage = *invocation.command == Command::Write || *invocation.command == Command::Batch;
        if (takesPage && !invocation.page) {
            // A write names its page first; a batch may name its own options before it.
            if (isOption(argument) && *invocation.command == Command::Write) {
                return usageError(CliText::NoPage, {pageNameList()});
            }
            if (!isOption(argument)) {
                invocation.page = pageNamed(argument);
                if (!invocation.page) {
                    return usageError(CliText::UnknownPage, {argument, pageNameList()});
                }
                fieldParser.emplace(*invocation.page);
                ++index;
                continue;
            }
        }
        if (!fieldParser) {
            return isOption(argument) ? usageError(CliText::UnknownOption, {optionName(argument)})
                                      : usageError(CliText::UnexpectedArgument, {argumentNumber(index)});
        }
        auto taken = fieldParser->take(arguments, index);
        if (const auto* failed = std::get_if<CliError>(&taken)) {
            return *failed;
        }
        index = std::get<std::size_t>(taken);
    }
    if (!invocation.command) {
        return usageError(CliText::NoCommand);
    }
    if (*invocation.command == Command::Write && !invocation.page) {
        return usageError(CliText::NoPage, {pageNameList()});
    }
    if (fieldParser) {
        invocation.fields = fieldParser->result();
    }
    if (*invocation.command == Command::Batch) {
        return checkBatch(invocation);
    }
    return std::nullopt;
}

std::u16string_view outcomeName(ActionOutcome outcome) {
    switch (outcome) {
    case ActionOutcome::Done:
        return u"done";
    case ActionOutcome::Refused:
        return u"refused";
    case ActionOutcome::NoDevice:
        return u"no-device";
    case ActionOutcome::SendFailed:
        break;
    }
    return u"write-failed";
}

int exitCodeOf(ActionOutcome outcome) {
    switch (outcome) {
    case ActionOutcome::Done:
        return ExitCode::done;
    case ActionOutcome::Refused:
        return ExitCode::refused;
    case ActionOutcome::NoDevice:
        return ExitCode::noDevice;
    case ActionOutcome::SendFailed:
        break;
    }
    return ExitCode::writeFailed;
}

// One run: what was asked, and where the answers go.
class Run {
public:
    Run(CliSystem& host, const Invocation& asked) : system(host), invocation(asked) {}

    int refuse(const CliError& error) {
        const std::u16string message = error.message(invocation.language);
        if (invocation.json) {
            JsonObject object;
            object.addText("action", invocation.command ? nameOf(*invocation.command) : u"");
            object.addText("outcome", error.exitCode == ExitCode::usage ? u"usage-error" : u"refused");
            object.addNumber("exitCode", error.exitCode);
            object.addText("message", message);
            printJson(object);
        } else {
            const std::u16string_view command = invocation.command ? nameOf(*invocation.command) : u"";
            const std::u16string program =
                command.empty() ? u"pelimor-cli" : u"pelimor-cli " + std::u16string(command);
            system.writeErr(u"pelimor-cli: " + message + u"\n");
            if (error.exitCode == ExitCode::usage) {
                system.writeErr(cliText(CliText::TryHelp, invocation.language, {program}) + u"\n");
            }
        }
        return error.exitCode;
    }

    int help() {
        const Command command = invocation.command.value_or(Command::Help);
        switch (command) {
        case Command::Devices:
            system.writeOut(devicesHelp());
            break;
        case Command::Write:
            system.writeOut(writeHelp(invocation.page));
            break;
        case Command::SelfTest:
            system.writeOut(selfTestHelp());
            break;
        case Command::Batch:
            system.writeOut(batchHelp(invocation.page));
            break;
        case Command::Help:
            system.writeOut(mainHelp());
            break;
        case Command::Version:
            system.writeOut(versionHelp());
            break;
        }
        return ExitCode::done;
    }

    int devices() {
        const std::vector<PresentDevice> present = system.printers().presentDevices();
        const int exitCode = present.empty() ? ExitCode::noDevice : ExitCode::done;
        if (invocation.json) {
            JsonObject object;
            object.addText("action", u"devices");
            object.addText("outcome", present.empty() ? u"no-device" : u"done");
            object.addNumber("exitCode", exitCode);
            if (present.empty()) {
                object.addText("message", cliText(CliText::NoDevicePresent, invocation.language));
            }
            bool first = true;
            object.addJson("devices", jsonArray(present, [&](const PresentDevice& device) {
                               JsonObject entry;
                               entry.addText("path", device.path);
                               entry.addBool("used", first);
                               first = false;
                               if (device.access) {
                                   entry.addText("problem", accessText(*device.access, invocation.language));
                               }
                               return entry.str();
                           }));
            printJson(object);
            return exitCode;
        }
        if (present.empty()) {
            system.writeErr(cliText(CliText::NoDevicePresent, invocation.language) + u"\n");
            return exitCode;
        }
        for (std::size_t i = 0; i < present.size(); ++i) {
            std::u16string line = present[i].path;
            if (i == 0) {
                line += u"  " + cliText(CliText::DeviceUsed, invocation.language);
            }
            system.writeOut(line + u"\n");
            if (present[i].access) {
                system.writeOut(u"    " + accessText(*present[i].access, invocation.language) + u"\n");
            }
        }
        return exitCode;
    }

    int write() {
        auto made = pageValuesOf(*invocation.page, invocation.fields);
        if (const auto* refused = std::get_if<CliError>(&made)) {
            return refuse(*refused);
        }
        PageValues values = std::get<PageValues>(std::move(made));
        for (const FieldSpec& field : pageSpec(*invocation.page).fields) {
            if (isSecretField(field)) {
                if (std::optional<CliError> refused = fillSecret(values, field)) {
                    return refuse(*refused);
                }
            }
        }
        return report(writePage(system.printers(), values));
    }

    int selfTest() { return report(sendSelfTestCommand(system.printers())); }

private:
    std::optional<CliError> fillSecret(PageValues& values, const FieldSpec& field) {
        const auto source = invocation.fields.secretSources.find(std::u16string(field.key));
        if (source != invocation.fields.secretSources.end()) {
            auto secret = readSecret(field, source->second, system);
            if (const auto* refused = std::get_if<CliError>(&secret)) {
                return *refused;
            }
            values.setText(field.key, std::get<std::u16string>(std::move(secret)));
        } else if (system.inputIsTerminal()) {
            if (std::optional<std::u16string> typed =
                    system.readHidden(cliText(CliText::SecretPrompt, invocation.language, {field.key}))) {
                values.setText(field.key, std::move(*typed));
            }
        }
        return std::nullopt;
    }

    int report(const ActionResult& result) {
        const std::u16string message = outcomeText(result, invocation.language);
        const std::u16string device =
            result.outcome == ActionOutcome::Refused ? std::u16string() : system.printers().devicePath();
        const std::optional<AccessProblem> access =
            result.outcome == ActionOutcome::NoDevice ? system.printers().accessRefused() : std::nullopt;
        const int exitCode = exitCodeOf(result.outcome);
        if (invocation.json) {
            JsonObject object;
            object.addText("action", result.action == ActionKind::Write ? u"write" : u"selftest");
            if (result.action == ActionKind::Write) {
                object.addText("page", nameOfPage(result.page));
            }
            object.addText("outcome", outcomeName(result.outcome));
            object.addNumber("exitCode", exitCode);
            object.addText("message", message);
            if (result.outcome == ActionOutcome::Refused) {
                object.addText("reason", result.refusal);
            }
            if (!device.empty()) {
                object.addText("device", device);
            }
            if (!result.identity.empty()) {
                object.addUtf8("identity", result.identity);
            }
            if (access) {
                object.addText("detail", accessText(*access, invocation.language));
            }
            printJson(object);
        } else if (result.outcome == ActionOutcome::Done) {
            system.writeOut(message + u"\n");
        } else {
            system.writeErr(message + u"\n");
            if (access) {
                system.writeErr(accessText(*access, invocation.language) + u"\n");
            }
        }
        return exitCode;
    }

    void printJson(const JsonObject& object) {
        system.writeOut(fromUtf8(object.str()).value_or(u"{}") + u"\n");
    }

    CliSystem& system;
    const Invocation& invocation;
};

int batch(const Invocation& invocation, CliSystem& system) {
    BatchRequest request;
    request.language = invocation.language;
    request.json = invocation.json;
    request.page = invocation.page;
    request.identities = invocation.identities.value_or(u"");
    request.journal = *invocation.journal;
    request.report = invocation.report;
    request.fields = invocation.fields;
    return invocation.report ? reportBatch(request, system) : runBatch(request, system);
}

} // namespace

int runCli(std::span<const std::u16string> arguments, CliSystem& system) {
    const Invocation glanced = glance(arguments, system.userLanguage());
    if (glanced.help) {
        return Run(system, glanced).help();
    }
    Invocation invocation;
    invocation.language = system.userLanguage();
    if (std::optional<CliError> wrong = read(arguments, invocation)) {
        // Answered as far as the command line could be understood.
        invocation.language = glanced.language;
        invocation.json = glanced.json;
        return Run(system, invocation).refuse(*wrong);
    }
    Run run(system, invocation);
    switch (*invocation.command) {
    case Command::Devices:
        return run.devices();
    case Command::Write:
        return run.write();
    case Command::SelfTest:
        return run.selfTest();
    case Command::Batch:
        return batch(invocation, system);
    case Command::Version:
        return showVersion(system, invocation.json);
    case Command::Help:
        break;
    }
    return run.help();
}
