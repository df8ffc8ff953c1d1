#pragma once

#include "cli/help_document.h"

#include <string>
#include <string_view>

// A manual page in the man macros of roff, as man(1) shows it: the page's sections in order, headings in
// capitals, entries as tagged paragraphs, examples as they are written. `source` names what it is made
// from, in a comment at its top.
std::string manPage(const ManualPage& page, std::u16string_view version, std::string_view source);

// Text as roff shows it literally: backslashes and hyphens escaped (a hyphen is a minus sign in an option,
// which has to survive copying), every character beyond ASCII by its code point, and a line that would start
// with a control character made safe.
std::string roffText(std::u16string_view text);
