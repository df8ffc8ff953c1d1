#pragma once

#include "cli/cli_system.h"

#include <memory>

// The computer the program runs on: the kernel's USB printer nodes and the terminal on Linux, the USB
// printer device interface and the console on Windows.
std::unique_ptr<CliSystem> makeSystem();
