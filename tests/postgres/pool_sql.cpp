/*
 * Runs one SQL statement per call through libpq and hands back its rows or its error. Both sqlRows
 * and sqlError go through execute, which reports a failure only in its error string: sqlRows turns
 * that into a test failure, sqlError returns it for the test to examine. sqlValue builds on
 * sqlRows, so its failures are recorded the same way.
 */
#include "tests/postgres/pool_sql.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The error is left untouched on success, so callers pass an empty string and test it afterwards.
Result execute(const std::string& conninfo, const std::string& statement,
               const std::vector<std::string>& parameters, std::string& error) {
    const Connection connection(PQconnectdb(conninfo.c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        error = PQerrorMessage(connection.get());
        return {nullptr, PQclear};
    }
    std::vector<const char*> values;
    for (const std::string& parameter : parameters) {
        values.push_back(parameter.c_str());
    }
    // Null types let the server infer each parameter's type; null lengths and formats mean
    // zero-terminated text, and the last 0 asks for text results.
    Result result(PQexecParams(connection.get(), statement.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0),
                  PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error = PQerrorMessage(connection.get());
    }
    return result;
}

} // namespace

std::vector<std::vector<std::string>> sqlRows(const std::string& conninfo, const std::string& query,
                                              const std::vector<std::string>& parameters) {
    std::string error;
    const Result result = execute(conninfo, query, parameters, error);
    std::vector<std::vector<std::string>> rows;
    if (!error.empty()) {
        ADD_FAILURE() << query << ": " << error;
        return rows;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::vector<std::string> values;
        for (int column = 0; column < PQnfields(result.get()); ++column) {
            // PQgetvalue gives an empty string for NULL too, so PQgetisnull has to be asked first.
            values.emplace_back(
                PQgetisnull(result.get(), row, column) != 0 ? "null" : PQgetvalue(result.get(), row, column));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

std::string sqlValue(const std::string& conninfo, const std::string& query,
                     const std::vector<std::string>& parameters) {
    const auto rows = sqlRows(conninfo, query, parameters);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

std::string sqlError(const std::string& conninfo, const std::string& statement,
                     const std::vector<std::string>& parameters) {
    std::string error;
    execute(conninfo, statement, parameters, error);
    return error;
}
