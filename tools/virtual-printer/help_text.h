#pragma once

#include "cli/help_document.h"

#include <span>
#include <string>

// The one source of pelimor-virtual-printer's help: its --help text, its manual page
// pelimor-virtual-printer(1) and its shell completion (tools/manual) are made from the tables here.

// "pelimor-virtual-printer [--capture FILE] [--unix-time] [--serial S] ... FIFO"
std::u16string virtualPrinterSynopsis();
std::span<const OptionHelp> virtualPrinterOptions();

std::u16string virtualPrinterHelp();
ManualPage virtualPrinterManual();
