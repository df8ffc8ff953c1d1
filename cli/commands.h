#pragma once

#include "cli/cli_system.h"

#include <span>
#include <string>

// Runs pelimor-cli with its arguments (the program's name left out) on the given system; returns the exit
// code (cli/exit_codes.h).
int runCli(std::span<const std::u16string> arguments, CliSystem& system);
