// pelimor-cli's help as the one source of its --help texts, its manual page and its shell completion: how a
// help text is laid out for a terminal, and that what the help (and so the completion) offers is what the
// command line takes.

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/field_arguments.h"
#include "cli/help_text.h"
#include "tests/portable/companion_fake_system.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Lays the document out at the given width and converts it to UTF-8, so that the tests can compare
// it with plain literals and a failure prints readable text.
std::string rendered(const HelpDocument& document, std::size_t width = 40) {
    return toUtf8(renderHelpText(document, width));
}

TEST(HelpText, ParagraphsAreBrokenBetweenWordsToTheWidth) {
    // The line break and the run of spaces in the source count as one gap between words. The first
    // line comes to 39 columns, and "dog" would take it to 43, past the 40 allowed.
    const std::string text = rendered({{u"",
                                        {paragraph(u"The quick brown fox jumps over the lazy dog and runs\n"
                                                   u"        away into the forest, far from the farm.")}}});
    EXPECT_EQ(text, "The quick brown fox jumps over the lazy\n"
                    "dog and runs away into the forest, far\n"
                    "from the farm.\n");
}

TEST(HelpText, AGroupInBracketsIsNeverBroken) {
    // The width is chosen so that a break inside a bracket would be tempting: "pelimor-cli write
    // PAGE" takes 22 columns and "[--KEY" would still fit at 29, but the whole group with its dots
    // would need 39. It therefore moves to the next line as one piece.
    const std::string text = rendered(
        {{u"", {paragraph(u"pelimor-cli write PAGE [--KEY VALUE]... [--lang en|zh] [--json]")}}}, 30);
    EXPECT_EQ(text, "pelimor-cli write PAGE\n[--KEY VALUE]...\n[--lang en|zh] [--json]\n");
}

TEST(HelpText, ALongCommandLineGoesOnUnderItsFirstArgument) {
    const HelpDocument document{
        {u"Usage",
         {synopsis(u"tool batch PAGE --list FILE [--key VALUE]... [--lang en|zh]\ntool --version")}}};
    // The continuation starts in column 13, below PAGE: two columns of indent, then "tool batch "
    // with 11. All on one line would need 61 columns, one more than there are.
    EXPECT_EQ(rendered(document, 60), "Usage:\n"
                                      "  tool batch PAGE --list FILE [--key VALUE]...\n"
                                      "             [--lang en|zh]\n"
                                      "  tool --version\n");
    // Where that would leave too narrow a column, a little further in than the command line.
    EXPECT_EQ(rendered(document, 40), "Usage:\n"
                                      "  tool batch PAGE --list FILE\n"
                                      "      [--key VALUE]... [--lang en|zh]\n"
                                      "  tool --version\n");
    // The command ends before the first option in one case and before the upper-case placeholder
    // in the other, so words such as "pool release" stay part of it.
    EXPECT_EQ(toUtf8(commandPart(u"tool pool release --claim N")), "tool pool release");
    EXPECT_EQ(toUtf8(commandPart(u"tool PAGE")), "tool");
}

TEST(HelpText, EntriesShareAColumnAndALongTermHasItsTextBelow) {
    const HelpDocument document{
        {u"Options",
         {entries({{u"--json", u"Prints JSON, one object a line.", 0},
                   {u"--lang en|zh", u"The language.", 0},
                   {u"--an-option-far-too-long FILE", u"Its text.", 0},
                   {u"--field TEXT", u"A field under the entry before.", 1}})}},
        {u"", {example(u"\n  an example's lines stay as they are\n")}},
    };
    // The text column follows from the longest term that is not overlong: 2 of indent, 12 for
    // "--lang en|zh" and 2 of gap make 16. The overlong term does not widen it. The nested entry
    // is indented by 4 and has a column of its own at 18. The section without a heading is set off
    // by a single blank line although its example begins with a line break, and the example's
    // indent grows from 2 to 4.
    EXPECT_EQ(rendered(document), "Options:\n"
                                  "  --json        Prints JSON, one object\n"
                                  "                a line.\n"
                                  "  --lang en|zh  The language.\n"
                                  "  --an-option-far-too-long FILE\n"
                                  "                Its text.\n"
                                  "    --field TEXT  A field under the\n"
                                  "                  entry before.\n"
                                  "\n"
                                  "    an example's lines stay as they are\n");
}

TEST(HelpText, StackedEntriesHaveTheirTextsUnderTheirTerms) {
    const HelpDocument document{
        {u"Usage", {stackedEntries({{u"tool one", u"", 0}, {u"tool two", u"Does it.", 0}})}}};
    // An entry with an empty text gives just its term, with no blank line below it.
    EXPECT_EQ(rendered(document), "Usage:\n  tool one\n  tool two\n    Does it.\n");
}

// A command line of the command up to where an option may come: its page when it takes one, its last action
// when it has actions (pool release takes every option of the pool command).
std::vector<std::u16string> commandLine(const CommandHelp& command) {
    std::vector<std::u16string> arguments{std::u16string(command.name)};
    if (command.takesPage) {
        arguments.emplace_back(u"printer-self-hosted");
    }
    if (!command.actions.empty()) {
        arguments.emplace_back(command.actions.back());
    }
    return arguments;
}

// Gives an option a value of a fitting shape. The value need not lead to a successful run: the
// callers check that the command line is understood, and let other failures pass.
std::u16string valueFor(ArgumentKind kind) {
    switch (kind) {
    case ArgumentKind::File:
        return u"/nonexistent/pelimor-help-test";
    case ArgumentKind::Language:
        return u"zh";
    case ArgumentKind::EnvironmentVariable:
        return u"PELIMOR_HELP_TEST_UNSET";
    default:
        return u"1";
    }
}

// Whatever else is wrong with the command line, the option itself is known.
void expectTaken(const std::vector<std::u16string>& arguments, std::u16string_view option) {
    // A new system for each run, so that the error text searched below comes from this command
    // line alone.
    FakeSystem system;
    run(system, arguments);
    const std::string said = toUtf8(system.err);
    // Both checks look for the absence of a message, so the wording here has to follow the wording
    // of the command line's own messages.
    EXPECT_EQ(said.find("unknown option '" + toUtf8(option) + "'"), std::string::npos) << said;
    EXPECT_EQ(said.find("has no field " + toUtf8(option)), std::string::npos) << said;
}

TEST(CliHelp, EveryOptionItOffersIsOneTheCommandTakes) {
    for (const CommandHelp& command : cliCommands()) {
        SCOPED_TRACE(toUtf8(command.name));
        // A copy, because the options common to all commands are appended to the command's own.
        std::vector<OptionHelp> options(command.options.begin(), command.options.end());
        options.insert(options.end(), commonCliOptions().begin(), commonCliOptions().end());
        for (const OptionHelp& option : options) {
            std::vector<std::u16string> arguments = commandLine(command);
            arguments.emplace_back(option.name);
            // An option without an argument is a flag, and a value after it would be read as a
            // further argument.
            if (!option.argument.empty()) {
                arguments.push_back(valueFor(option.kind));
            }
            expectTaken(arguments, option.name);
        }
    }
    // These options stand alone, without a command, so here the run itself must succeed.
    for (const OptionHelp& option : programCliOptions()) {
        FakeSystem system;
        EXPECT_EQ(run(system, {std::u16string(option.name)}), ExitCode::done) << toUtf8(system.err);
    }
}

TEST(CliHelp, EveryFieldOptionItOffersIsOneThePageTakes) {
    for (const PageName& page : pageNames()) {
        for (const FieldOption& option : fieldOptions(page.page)) {
            SCOPED_TRACE(toUtf8(page.name) + " " + toUtf8(option.name));
            const std::vector<std::u16string> arguments{u"write", std::u16string(page.name), option.name,
                                                        valueFor(option.kind)};
            FakeSystem system;
            // Results other than a usage error are let through, since a write given a single field
            // may well be refused for what it lacks.
            EXPECT_NE(run(system, arguments), ExitCode::usage) << toUtf8(system.err);
            expectTaken(arguments, option.name);
        }
    }
}

// The values the completion offers for a choice: every one names an option.
TEST(CliHelp, EveryChoiceValueItOffersIsAccepted) {
    // Counts the values tried. Without it the test would pass with nothing checked if no field
    // offered a choice.
    int choices = 0;
    for (const PageName& page : pageNames()) {
        for (const FieldOption& option : fieldOptions(page.page)) {
            for (const std::u16string& value : option.choices) {
                SCOPED_TRACE(toUtf8(page.name) + " " + toUtf8(option.name) + " " + toUtf8(value));
                ++choices;
                FakeSystem system;
                const int exitCode = run(system, {u"write", std::u16string(page.name), option.name, value});
                EXPECT_NE(exitCode, ExitCode::usage) << toUtf8(system.err);
                // The exit code is not enough here: a value that names no choice ends as refused
                // and not as a usage error, as the last check of this test shows. The message is
                // what tells the two apart.
                EXPECT_EQ(toUtf8(system.err).find("names none"), std::string::npos) << toUtf8(system.err);
            }
        }
    }
    EXPECT_GT(choices, 0);
    // And a value that is none of them is refused, so the check above can fail.
    FakeSystem system;
    EXPECT_EQ(run(system, {u"write", u"printer-self-hosted", u"--tls", u"Sometimes"}), ExitCode::refused);
}

TEST(CliHelp, EveryCommandItNamesHasItsHelpAndTheCommandLineKnowsIt) {
    for (const CommandHelp& command : cliCommands()) {
        SCOPED_TRACE(toUtf8(command.name));
        FakeSystem asOption;
        EXPECT_EQ(run(asOption, {std::u16string(command.name), u"--help"}), ExitCode::done);
        FakeSystem asCommand;
        EXPECT_EQ(run(asCommand, {u"help", std::u16string(command.name)}), ExitCode::done);
        // Both ways of asking must print the same text, so neither can drift from the other.
        EXPECT_EQ(asOption.out, asCommand.out);
        // The help command's own text is exempt from having to show the command behind the
        // program's name.
        if (command.name != u"help") {
            EXPECT_NE(toUtf8(asOption.out).find("pelimor-cli " + toUtf8(command.name)), std::string::npos);
        }
    }
}

// Gathers the terms of all entries under the given heading, whatever block they stand in. A
// heading that is not found gives an empty set, which the caller's comparison then reports as a
// difference.
std::set<std::string> exitCodeTerms(const HelpDocument& document, std::u16string_view heading) {
    std::set<std::string> terms;
    for (const HelpSection& section : document) {
        if (section.heading == heading) {
            for (const HelpBlock& block : section.blocks) {
                for (const HelpEntry& entry : block.entries) {
                    terms.insert(toUtf8(entry.term));
                }
            }
        }
    }
    return terms;
}

TEST(CliHelp, TheManualNamesEveryExitCodeAndNoOther) {
    std::set<std::string> codes;
    // A new exit code has to be added to this list as well as to the manual. The comparison is
    // between sets of decimal texts, so it fails for a code missing on either side, while the
    // order in the manual does not matter.
    for (const int code :
         {ExitCode::done, ExitCode::otherFailure, ExitCode::usage, ExitCode::refused, ExitCode::noDevice,
          ExitCode::writeFailed, ExitCode::stopped, ExitCode::journal, ExitCode::pool}) {
        codes.insert(std::to_string(code));
    }
    EXPECT_EQ(exitCodeTerms(cliManual().document, u"Exit status"), codes);
}

} // namespace
