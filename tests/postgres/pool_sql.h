#pragma once

#include <string>
#include <vector>

// What a test reads and changes in a pool behind the stations' backs, as the server's superuser: one
// connection per call, the rows as text.

// The rows of the query, each a list of values (NULL as "null"); a failure fails the test.
std::vector<std::vector<std::string>> sqlRows(const std::string& conninfo, const std::string& query,
                                              const std::vector<std::string>& parameters = {});
// The one value the query returns ("" when it returns no row).
std::string sqlValue(const std::string& conninfo, const std::string& query,
                     const std::vector<std::string>& parameters = {});
// Runs the statement; the server's error message, or "" when it succeeded.
std::string sqlError(const std::string& conninfo, const std::string& statement,
                     const std::vector<std::string>& parameters = {});
