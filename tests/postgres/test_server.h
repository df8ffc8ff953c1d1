#pragma once

#include <string>
#include <string_view>
#include <vector>

// A throwaway PostgreSQL server of the test's own, made by scripts/pg-test-server in a temporary directory:
// on a Unix socket in that directory and on a port of 127.0.0.1 of its own, the superuser postgres trusted,
// every other role signing in with its password over TCP. It is stopped and its directory removed with the
// object, or, should the test process die first, once that process has gone.
//
// Natively the script is run directly. A Windows test under Wine runs through `pg-test-server run`, which
// runs the script for it on request (tests/postgres/CMakeLists.txt arranges this). Failures throw
// std::runtime_error with what the script said (the server's log included).
class PostgresTestServer {
public:
    // `settings` are server settings such as "log_statement=all". With a `tlsHostName` the server offers TLS
    // with a certificate for that name, signed by a certificate authority of its own (see tlsConninfo).
    explicit PostgresTestServer(const std::vector<std::string>& settings = {},
                                std::string_view tlsHostName = {});
    ~PostgresTestServer();
    PostgresTestServer(const PostgresTestServer&) = delete;
    PostgresTestServer& operator=(const PostgresTestServer&) = delete;

    // The superuser's connection string: over the Unix socket natively, over TCP under Windows. A test adds
    // its own keywords after it (" user=station application_name=A"); a later keyword wins.
    const std::string& conninfo() const;
    const std::string& socketConninfo() const { return socket; }
    const std::string& tcpConninfo() const { return tcp; }
    int port() const { return portNumber; }
    // With TLS: the superuser's connection over TCP to the server as `hostName` (at 127.0.0.1 whatever the
    // name), the server's certificate verified in full (sslmode=verify-full) against `rootCertificate`, a
    // file as this process names it.
    std::string tlsConninfo(std::string_view hostName, std::string_view rootCertificate) const;
    // With TLS: the certificate of the server's certificate authority, and the server's own certificate, as
    // files this process can open.
    const std::string& authorityCertificate() const { return authority; }
    const std::string& serverCertificate() const { return certificate; }

    // An immediate restart, as after a crash: every connection is cut, nothing is shut down cleanly, what
    // was committed survives. The server is back, on the same port, when this returns.
    void restartImmediately();
    // Cuts one client's connection (pg_terminate_backend), as a network fault would. False when there was
    // no such backend.
    bool terminateBackend(int backendPid) const;
    // Cuts every connection whose application_name is `applicationName`; the number cut.
    int terminateConnections(std::string_view applicationName) const;
    // Stops the server now and removes its directory; the destructor does so otherwise.
    void stop();

private:
    std::string directory;
    std::string socket;
    std::string tcp;
    int portNumber = 0;
    std::string authority;
    std::string certificate;
};

// Runs scripts/pg-test-server with the arguments (natively, or through `pg-test-server run` under Windows);
// what it printed, or std::runtime_error with what it said when it failed.
std::string runTestServerScript(const std::vector<std::string>& arguments);
