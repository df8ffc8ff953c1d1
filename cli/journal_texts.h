#pragma once

#include "config/page_catalogue.h"
#include "line/journal_store.h"

#include <cstddef>
#include <string>

// Why a journal cannot be used, for a batch and for a report alike.
std::u16string journalRefusalText(JournalRefusal refusal, const std::u16string& journal,
                                  const std::string& reason, std::size_t line, UiLanguage language);
