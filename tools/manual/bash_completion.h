#pragma once

#include <string>

// The bash completion of pelimor-cli: its commands, the pages, each page's --KEY options, the values of
// choices and of --lang, file names after the options that take files, and variable names after --KEY-env.
// Made from the help tables and the page catalogue, so it offers exactly what the program takes.
std::string cliCompletion();

// The bash completion of pelimor-virtual-printer: its options, and file names.
std::string virtualPrinterCompletion();
