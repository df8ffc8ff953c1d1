#pragma once

#include <string>
#include <string_view>
#include <vector>

// Rows of CSV (RFC 4180, CRLF) for a spreadsheet: a cell with a comma, a quotation mark or a line end is
// quoted, and one a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a carriage return)
// is written so that it shows as the text it is.
std::string csvRow(const std::vector<std::string>& cells);
