#pragma once

#include <string>
#include <string_view>
#include <vector>

// Texts in the forms PostgreSQL reads them in, for values sent as parameters or COPY data (never pasted into
// a statement).

// An array literal of the texts: {"a","b"}, each element quoted.
std::string textArray(const std::vector<std::string>& texts);

// One field of a row of COPY's text format: backslash, tab, line feed and carriage return escaped.
void appendCopyField(std::string& row, std::string_view text);
