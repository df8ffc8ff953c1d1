#pragma once

#include "cli/command.h"

#include <optional>
#include <span>
#include <string>

// The command line read once, in order. Values are taken as they stand, so a field's value may look like an
// option. Once something is wrong, the rest is still looked through for what the answer needs: the
// language, --json, and whether help is asked for, about which command and page.
struct ArgumentReading {
    Invocation invocation;         // as far as the command line could be read
    std::optional<CliError> error; // the first thing wrong with it
    // What help is about: the command and page named, also beyond what was wrong ("help write" is about
    // write).
    const Command* helpCommand = nullptr;
    std::optional<PageKind> helpPage;
};

ArgumentReading readArguments(std::span<const std::u16string> arguments, UiLanguage fallback);
