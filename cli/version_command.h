#pragma once

#include "cli/cli_system.h"

#include <string_view>

// pelimor-cli version [--json], and --version in place of a command: the program's name and version.
int showVersion(CliSystem& system, bool json);

// Whether the argument asks for the version in place of a command.
bool isVersionOption(std::u16string_view argument);
