#pragma once

#include "config/page_catalogue.h"

#include <optional>
#include <string>

// The --help texts of pelimor-cli and its commands (English: they are read by the engineers who script a
// line). The pages' fields are listed from the catalogue.
std::u16string mainHelp();
std::u16string devicesHelp();
std::u16string selfTestHelp();
// The write command's help; with a page, only that page's fields.
std::u16string writeHelp(std::optional<PageKind> page);
// The batch command's help; with a page, only that page's fields.
std::u16string batchHelp(std::optional<PageKind> page);
// The pool command's help.
std::u16string poolHelp();
