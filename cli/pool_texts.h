#pragma once

#include "cli/cli_messages.h"
#include "cli/field_arguments.h"
#include "pool/pool_report.h"
#include "pool/pool_store.h"

#include <optional>
#include <string>
#include <vector>

// Why the pool cannot be used, as the command line says it: for a batch on the pool, its report, a setup and
// a release alike.

struct PoolRefusalText {
    int exitCode = 0;
    std::u16string message;
    std::vector<std::u16string> details; // an overlap's identities, one a line
};

// `opening` carries the refusal and what it names; `place` is where the pool is (pool/conninfo.h's
// poolPlace), `station` the station's name and `list` the identity list's file.
PoolRefusalText poolRefusalText(const PoolStoreOpening& opening, const std::u16string& place,
                                const std::u16string& station, const std::u16string& list,
                                UiLanguage language);

// Why the pool's report could not be read, said as a batch's refusal of the same pool is.
PoolRefusalText poolReportRefusalText(const PoolReport& report, const std::u16string& place,
                                      UiLanguage language);

// The pool's place for messages, from the connection string as the command line gave it.
// By host, port, database and user, never by the string given.
std::u16string poolPlaceText(const std::u16string& conninfo, UiLanguage language);

// The pool's connection string as the command line gave it: refused when it carries a password (as a plain
// secret is) or cannot be read.
std::optional<CliError> poolConninfoRefusal(const std::u16string& conninfo);
