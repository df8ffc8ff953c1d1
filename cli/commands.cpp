/*
 * Turns a command line into the run of one command and its exit code. runCli has the arguments
 * read first, then does one of three things: prints help, reports a refusal through refuse, or
 * calls the run entry of the chosen command. A constant table ties each command name to its
 * handlers, and commandNamed looks names up in it. Text goes out through the CliSystem passed in,
 * and exit codes travel back as return values.
 */
#include "cli/commands.h"

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/help_text.h"
#include "cli/json_output.h"
#include "cli/version_command.h"
#include "config/text.h"

#include <array>

namespace {

// A table entry's help is called with an optional page; this command has one help text, so the
// page is dropped.
std::u16string devicesHelpText(std::optional<PageKind>) {
    return devicesHelp();
}

std::u16string selfTestHelpText(std::optional<PageKind>) {
    return selfTestHelp();
}

std::u16string poolHelpText(std::optional<PageKind>) {
    return poolHelp();
}

std::u16string reportHelpText(std::optional<PageKind>) {
    return reportHelp();
}

std::u16string serveHelpText(std::optional<PageKind>) {
    return serveHelp();
}

std::u16string versionHelpText(std::optional<PageKind>) {
    return versionHelp();
}

std::u16string mainHelpText(std::optional<PageKind>) {
    return mainHelp();
}

int runVersion(const Invocation& invocation, CliSystem& system) {
    return showVersion(system, invocation.json);
}

int runHelp(const Invocation&, CliSystem& system) {
    system.writeOut(mainHelp());
    return ExitCode::done;
}

// The size is spelled out, so a tenth entry does not compile until it is raised.
constexpr std::array<Command, 9> commands{{
    {.name = u"devices", .run = runDevices, .help = devicesHelpText},
    {.name = u"write", .takesPage = true, .pageFirst = true, .run = runWrite, .help = writeHelp},
    {.name = u"selftest", .run = runSelfTest, .help = selfTestHelpText},
    {.name = u"batch",
     .takesPage = true,
     .options = takeBatchOption,
     .check = checkBatch,
     .run = runBatch,
     .help = batchHelp},
    {.name = u"pool", .options = takePoolOption, .check = checkPool, .run = runPool, .help = poolHelpText},
    {.name = u"report",
     .options = takeReportOption,
     .check = checkReport,
     .run = runReport,
     .help = reportHelpText},
    {.name = u"serve",
     .options = takeServeOption,
     .check = checkServe,
     .run = runServe,
     .help = serveHelpText},
    {.name = u"version", .run = runVersion, .help = versionHelpText},
    {.name = u"help", .run = runHelp, .help = mainHelpText},
}};

} // namespace

std::span<const Command> commandTable() {
    return commands;
}

// The match is exact, letter case included, and an unknown name gives null. The pointer leads into
// the constant table, so it stays valid while the program runs.
const Command* commandNamed(std::u16string_view name) {
    for (const Command& command : commands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

void printJsonLine(CliSystem& system, std::string_view json) {
    // Text that does not convert from UTF-8 is replaced by {}, so the line written is still JSON.
    system.writeOut(fromUtf8(json).value_or(u"{}") + u"\n");
}

// JSON goes to standard output and the plain message to the error output. The exit code is
// returned unchanged, so a caller can end with this call.
int sayRefusal(CliSystem& system, bool json, std::u16string_view action, std::u16string_view outcome,
               int exitCode, std::u16string_view message) {
    if (json) {
        JsonObject object;
        object.addText("action", action);
        object.addText("outcome", outcome);
        object.addNumber("exitCode", exitCode);
        object.addText("message", message);
        printJsonLine(system, object.str());
    } else {
        system.writeErr(u"pelimor-cli: " + std::u16string(message) + u"\n");
    }
    return exitCode;
}

int refuse(const Invocation& invocation, const CliError& error, CliSystem& system) {
    const std::u16string message = error.message(invocation.language);
    // No command is set when the line was refused before one was recognised; the action is then
    // empty.
    const std::u16string_view command = invocation.command != nullptr ? invocation.command->name : u"";
    sayRefusal(system, invocation.json, command,
               error.exitCode == ExitCode::usage ? u"usage-error" : u"refused", error.exitCode, message);
    // Only a wrong command line earns the hint, for "write" with the program given as "pelimor-cli
    // write". With JSON it is left out, so the output stays one object.
    if (!invocation.json && error.exitCode == ExitCode::usage) {
        const std::u16string program =
            command.empty() ? u"pelimor-cli" : u"pelimor-cli " + std::u16string(command);
        system.writeErr(cliText(CliText::TryHelp, invocation.language, {program}) + u"\n");
    }
    return error.exitCode;
}

int runCli(std::span<const std::u16string> arguments, CliSystem& system) {
    const ArgumentReading reading = readArguments(arguments, system.userLanguage());
    // Help is looked at before the error, so a line that has both prints help and returns 0.
    if (reading.invocation.help) {
        const Command* command = reading.helpCommand != nullptr ? reading.helpCommand : commandNamed(u"help");
        system.writeOut(command->help(reading.helpPage));
        return ExitCode::done;
    }
    if (reading.error) {
        // Answered as far as the command line could be understood.
        return refuse(reading.invocation, *reading.error, system);
    }
    return reading.invocation.command->run(reading.invocation, system);
}
