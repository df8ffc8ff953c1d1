#pragma once

#include "cli/cli_system.h"
#include "cli/command.h"

#include <string>
#include <string_view>
#include <vector>

// Rows of CSV (RFC 4180, CRLF) for a spreadsheet: a cell with a comma, a quotation mark or a line end is
// quoted, and one a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a carriage return)
// is written so that it shows as the text it is.
std::string csvRow(const std::vector<std::string>& cells);

// The byte order mark that tells a spreadsheet the CSV is UTF-8, before the first row: where --bom or
// --no-bom asks, or else where the system does so by default (a file or a pipe on Windows); empty otherwise.
std::u16string csvStart(const Invocation& invocation, const CliSystem& system);
