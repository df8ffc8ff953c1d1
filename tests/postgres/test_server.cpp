#include "tests/postgres/test_server.h"

#include <libpq-fe.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// The value of `key=` in the script's lines, or an exception naming what is missing.
std::string valueOf(const std::string& lines, std::string_view key) {
    std::istringstream in(lines);
    const std::string prefix = std::string(key) + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    throw std::runtime_error("pg-test-server did not say its " + std::string(key) + ": " + lines);
}

// A file the script names, as this process opens it: a Windows program under Wine finds the Linux file
// system on drive Z:.
std::string localFile(const std::string& scriptPath) {
#ifdef _WIN32
    return "Z:" + scriptPath;
#else
    return scriptPath;
#endif
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The integer that a one-value query of the superuser returns.
int superuserQuery(const std::string& conninfo, const char* query, const std::string& parameter) {
    const Connection connection(PQconnectdb(conninfo.c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error("cannot connect to the test server: " +
                                 std::string(PQerrorMessage(connection.get())));
    }
    const char* values[] = {parameter.c_str()};
    const Result result(PQexecParams(connection.get(), query, 1, nullptr, values, nullptr, nullptr, 0),
                        PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
        throw std::runtime_error(std::string(query) + ": " + PQerrorMessage(connection.get()));
    }
    return std::stoi(PQgetvalue(result.get(), 0, 0));
}

// Ends the backends that `condition` picks and counts those that have gone within ten seconds. The filter of
// the count sees only the rows the condition let through.
std::string terminateWhere(std::string_view condition) {
    return "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 10000)) FROM pg_stat_activity WHERE " +
           std::string(condition);
}

} // namespace

PostgresTestServer::PostgresTestServer(const std::vector<std::string>& settings,
                                       std::string_view tlsHostName) {
    std::vector<std::string> arguments{"start", "--template", PELIMOR_PG_TEMPLATE_DIR};
    if (!tlsHostName.empty()) {
        arguments.insert(arguments.end(), {"--tls", std::string(tlsHostName)});
    }
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    const std::string started = runTestServerScript(arguments);
    directory = valueOf(started, "dir");
    socket = valueOf(started, "conninfo");
    tcp = valueOf(started, "tcp_conninfo");
    portNumber = std::stoi(valueOf(started, "port"));
    if (!tlsHostName.empty()) {
        authority = localFile(valueOf(started, "root_cert"));
        certificate = localFile(valueOf(started, "server_cert"));
    }
}

PostgresTestServer::~PostgresTestServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // Left to the script's own watch, which stops the server once this process has gone.
    }
}

const std::string& PostgresTestServer::conninfo() const {
#ifdef _WIN32
    // A Windows program under Wine reaches the server over TCP: its sockets are Windows sockets.
    return tcp;
#else
    return socket;
#endif
}

std::string PostgresTestServer::tlsConninfo(std::string_view hostName,
                                            std::string_view rootCertificate) const {
    return tcp + " host=" + std::string(hostName) + " hostaddr=127.0.0.1 sslmode=verify-full sslrootcert='" +
           std::string(rootCertificate) + "'";
}

void PostgresTestServer::restartImmediately() {
    runTestServerScript({"restart", directory});
}

bool PostgresTestServer::terminateBackend(int backendPid) const {
    return superuserQuery(conninfo(), terminateWhere("pid = $1::int").c_str(), std::to_string(backendPid)) ==
           1;
}

int PostgresTestServer::terminateConnections(std::string_view applicationName) const {
    return superuserQuery(conninfo(),
                          terminateWhere("application_name = $1 AND pid <> pg_backend_pid()").c_str(),
                          std::string(applicationName));
}

void PostgresTestServer::stop() {
    if (!directory.empty()) {
        runTestServerScript({"stop", std::exchange(directory, {})});
    }
}
