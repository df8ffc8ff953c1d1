#pragma once

#include "cli/cli_system.h"
#include "cli/field_arguments.h"
#include "config/page_catalogue.h"

#include <optional>
#include <string>

// pelimor-cli batch: provisions one device after another from an identity list, each identity to exactly one
// device, with a journal that survives any stop (cli/journal.h).
//
//   batch PAGE --identities FILE.csv --journal FILE [--KEY VALUE]...   writes the list, device by device
//   batch --journal FILE --report                                      what a journal says: written, failed,
//                                                                      remaining

struct BatchRequest {
    UiLanguage language = UiLanguage::English;
    bool json = false;
    std::optional<PageKind> page;
    std::u16string identities; // the identity list's path
    std::u16string journal;    // the journal's path
    bool report = false;
    FieldArguments fields; // values shared by every row
};

// Runs the batch until every identity is written or the operator stops it; returns the exit code.
int runBatch(const BatchRequest& request, CliSystem& system);
// Summarises a journal, also while a batch holds it.
int reportBatch(const BatchRequest& request, CliSystem& system);
