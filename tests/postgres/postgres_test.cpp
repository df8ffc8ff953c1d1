// libpq against throwaway servers of the tests' own: natively over the Unix socket, and as the Windows build
// under Wine over TCP. A row goes in and comes back, a role signs in with the password from libpq's password
// file, and the server faults the pool has to live with (an immediate restart, a connection cut) happen when
// a test asks for them.

#include "tests/portable/scratch_directory.h"
#include "tests/postgres/scoped_environment.h"
#include "tests/postgres/test_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "tests/linux/companion_process.h"

#include <chrono>
#endif

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// PQconnectdb blocks until the attempt succeeds or fails. A failed attempt still gives an object
// that holds the error text and must be freed, so callers check PQstatus before they rely on the
// connection.
Connection connect(const std::string& conninfo) {
    return {PQconnectdb(conninfo.c_str()), PQfinish};
}

// Runs one statement and waits for its result. Values travel apart from the SQL text, the first as
// $1, so quotes inside them need no escaping.
Result execute(PGconn* connection, const char* statement, const std::vector<std::string>& parameters = {}) {
    std::vector<const char*> values;
    for (const std::string& parameter : parameters) {
        // These pointers borrow from the caller's strings, which outlive the call. Each value is
        // read as a C string, so it ends at its first zero byte, and an SQL null cannot be passed
        // this way.
        values.push_back(parameter.c_str());
    }
    // With no types given the server infers each parameter's type from its place in the statement,
    // so "3" becomes an int for an int column. With no lengths or formats, and 0 at the end,
    // parameters and results are all text.
    return {PQexecParams(connection, statement, static_cast<int>(values.size()), nullptr, values.data(),
                         nullptr, nullptr, 0),
            PQclear};
}

// The one value a query returns, or the error it failed with.
std::string valueOf(PGconn* connection, const char* query, const std::vector<std::string>& parameters = {}) {
    const Result result = execute(connection, query, parameters);
    // Anything but exactly one row counts as an error, even when the query itself ran; the text
    // after "error: " may then be empty. Only the first column is looked at, and an SQL null reads
    // as an empty string.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
        return std::string("error: ") + PQerrorMessage(connection);
    }
    return PQgetvalue(result.get(), 0, 0);
}

bool succeeds(PGconn* connection, const char* statement, const std::vector<std::string>& parameters = {}) {
    // The temporary result lives until the end of this statement, so its status is read before
    // PQclear frees it. The error text stays on the connection, where callers read it after a
    // false answer.
    const ExecStatusType status = PQresultStatus(execute(connection, statement, parameters).get());
    // A statement that returns no rows ends in PGRES_COMMAND_OK, a query in PGRES_TUPLES_OK, even
    // one that finds nothing.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string randomPassword() {
    std::random_device source;
    // Only letters, a dash and digits, so the password can stand in a password file line, where a
    // colon or a backslash would have to be escaped.
    return "pw-" + std::to_string(source()) + std::to_string(source());
}

// GoogleTest builds the fixture anew for each test, so each one has a server to itself and can
// create tables and roles, restart it or cut connections without disturbing another. Connections
// local to a test body are closed before the server member is destroyed.
class PostgresServerTest : public testing::Test {
protected:
    PostgresTestServer server;
};

TEST(LibpqTest, IsTheReleaseTheBuildChoseAndSafeForThreadsWithTls) {
    // PQlibVersion answers for the library loaded at run time, so this fails when the program
    // picks up another libpq than the one the build chose.
    EXPECT_EQ(PQlibVersion(), PELIMOR_LIBPQ_VERSION_NUM);
    EXPECT_EQ(PQisthreadsafe(), 1);
    EXPECT_STREQ(PQsslAttribute(nullptr, "library"), "OpenSSL");
}

// TLS verified in full (sslmode=verify-full), as a station reaches a pool across the factory's network: the
// server is reached under the name its certificate carries, with the certificate authority that signed it,
// and under no other name or authority, libpq saying why.
TEST(PostgresTlsTest, VerifyFullReachesTheServerOnlyUnderItsNameWithItsAuthority) {
    const std::string name = "pool.pelimor.test";
    const PostgresTestServer server({}, name);
    const ScratchDirectory scratch("tls");
    const std::string authority = server.authorityCertificate();
    struct Case {
        const char* what;
        std::string conninfo;
        std::string error; // empty: the connection is made
    };
    // Each failing case differs from the first in one thing, the host name or the authority file,
    // so the failure can only come from that. The errors are matched as parts of libpq's message.
    const Case cases[] = {
        {"its name and its authority", server.tlsConninfo(name, authority), ""},
        {"another name", server.tlsConninfo("wrong.pelimor.test", authority),
         "server certificate for \"pool.pelimor.test\" does not match host name \"wrong.pelimor.test\""},
        {"its address", server.tlsConninfo("127.0.0.1", authority), "does not match host name \"127.0.0.1\""},
        {"the server's own certificate as the authority",
         server.tlsConninfo(name, server.serverCertificate()), "certificate verify failed"},
        {"a missing authority file", server.tlsConninfo(name, (scratch.path() / "root.crt").string()),
         "does not exist"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const Connection connection = connect(test.conninfo);
        if (test.error.empty()) {
            ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
            EXPECT_EQ(PQsslInUse(connection.get()), 1);
            EXPECT_STREQ(PQsslAttribute(connection.get(), "protocol"), "TLSv1.3");
            // The server's own view of this session, to set beside what the client side reports; a
            // boolean comes back in text form as "t".
            EXPECT_EQ(valueOf(connection.get(), "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"),
                      "t");
        } else {
            EXPECT_EQ(PQstatus(connection.get()), CONNECTION_BAD);
            EXPECT_NE(std::string(PQerrorMessage(connection.get())).find(test.error), std::string::npos)
                << PQerrorMessage(connection.get());
        }
    }
}

TEST_F(PostgresServerTest, ARowWrittenIsReadBackAsWritten) {
    const Connection connection = connect(server.conninfo());
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
#ifdef _WIN32
    EXPECT_STREQ(PQhost(connection.get()), "127.0.0.1");
#else
    // For a Unix socket PQhost returns the socket's directory, an absolute path, where a TCP
    // connection would give a name or an address.
    EXPECT_EQ(PQhost(connection.get())[0], '/') << "natively the server is reached over its Unix socket";
#endif
    EXPECT_STREQ(PQparameterStatus(connection.get(), "client_encoding"), "UTF8");

    ASSERT_TRUE(succeeds(connection.get(), "CREATE TABLE unit (slot int PRIMARY KEY, serial text NOT NULL)"))
        << PQerrorMessage(connection.get());
    // Characters outside ASCII, double quotes and an apostrophe: the comparison below holds only
    // if neither the encoding nor the quoting changes a byte.
    const std::string serial = "序列-0042 \"✔\" O'Brien";
    ASSERT_TRUE(succeeds(connection.get(), "INSERT INTO unit VALUES ($1, $2)", {"3", serial}))
        << PQerrorMessage(connection.get());
    EXPECT_EQ(valueOf(connection.get(), "SELECT serial FROM unit WHERE slot = $1", {"3"}), serial);
    EXPECT_EQ(valueOf(connection.get(), "SELECT count(*) FROM unit"), "1");
}

// A station writes several units at once, each with a connection of its own in a thread of its own; on
// Windows libpq's locks and the C++ runtime's threads live side by side in one program.
TEST_F(PostgresServerTest, ConnectionsInSeveralThreadsAtOnceEachWriteTheirRows) {
    const Connection setup = connect(server.conninfo());
    ASSERT_EQ(PQstatus(setup.get()), CONNECTION_OK) << PQerrorMessage(setup.get());
    // The table exists before any thread starts, and its primary key turns a pair written twice
    // into a failed insert.
    ASSERT_TRUE(succeeds(setup.get(), "CREATE TABLE attempt (unit int, n int, PRIMARY KEY (unit, n))"));
    constexpr int units = 4;
    constexpr int rowsEach = 25;
    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int unit = 0; unit < units; ++unit) {
        // The unit is copied because the loop variable moves on while the thread runs. The rest is
        // captured by reference, which holds because the threads are joined before those locals
        // go.
        threads.emplace_back([&, unit] {
            // A libpq connection must not be used by two threads at once. If this one fails, the
            // first insert fails too and its message is recorded, so it needs no check here.
            const Connection connection = connect(server.conninfo());
            for (int n = 0; n < rowsEach; ++n) {
                if (!succeeds(connection.get(), "INSERT INTO attempt VALUES ($1, $2)",
                              {std::to_string(unit), std::to_string(n)})) {
                    // The vector is shared by the threads and needs the lock. A thread stops at
                    // its first failure, so each unit adds at most one message.
                    const std::lock_guard guard(lock);
                    failures.emplace_back(PQerrorMessage(connection.get()));
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    // Four units with 25 rows each must give 100 distinct pairs. Each insert commits by itself, so
    // the setup connection sees them all once the threads are joined.
    EXPECT_EQ(valueOf(setup.get(), "SELECT count(DISTINCT (unit, n)) FROM attempt"),
              std::to_string(units * rowsEach));
}

TEST_F(PostgresServerTest, ARoleSignsInWithThePasswordFromThePasswordFileAndOnlyWithIt) {
    const Connection superuser = connect(server.conninfo());
    ASSERT_EQ(PQstatus(superuser.get()), CONNECTION_OK) << PQerrorMessage(superuser.get());
    const std::string password = randomPassword();
    // CREATE ROLE takes no $1 parameters, so the password has to stand in the statement itself.
    // PQescapeLiteral adds the surrounding quotes too, and its memory must be released with
    // PQfreemem.
    const std::unique_ptr<char, decltype(&PQfreemem)> literal(
        PQescapeLiteral(superuser.get(), password.c_str(), password.size()), PQfreemem);
    ASSERT_TRUE(succeeds(superuser.get(),
                         ("CREATE ROLE station LOGIN PASSWORD " + std::string(literal.get())).c_str()))
        << PQerrorMessage(superuser.get());

    const ScratchDirectory scratch("pgpass");
    const std::filesystem::path passwordFile = scratch.path() / "pgpass.conf";
    // libpq looks up PGPASSFILE when it connects, so setting it once is enough: each case below
    // rewrites the same file before its own connection.
    const ScopedEnvironmentVariable passfile("PGPASSFILE", passwordFile.string());
    const std::string entry = "127.0.0.1:" + std::to_string(server.port()) + ":postgres:";
    struct Case {
        const char* name;
        std::string line;
        const char* error; // nullptr: the role is in
    };
    // The two refusals differ: a matching line with a wrong password is sent and rejected by the
    // server, while a file without a line for this role leaves libpq with nothing to send.
    const Case cases[] = {
        {"its own line", entry + "station:" + password, nullptr},
        {"a line for any host, port and database", "*:*:*:station:" + password, nullptr},
        {"another password", entry + "station:" + password + "x", "password authentication failed"},
        {"only another role's line", entry + "postgres:" + password, "no password supplied"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        {
            // The inner block closes the stream, and so flushes the line to disk, before libpq
            // reads the file. Truncating removes the line of the case before.
            std::ofstream file(passwordFile, std::ios::binary | std::ios::trunc);
            file << test.line << '\n';
        }
        // libpq ignores a password file that others may read (on Linux).
        std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write);
        // In a connection string a later keyword overrides an earlier one, so the appended user
        // wins over any named before it.
        const Connection station = connect(server.tcpConninfo() + " user=station");
        if (test.error == nullptr) {
            ASSERT_EQ(PQstatus(station.get()), CONNECTION_OK) << PQerrorMessage(station.get());
            // True only if the server asked for a password and got one, which rules out that the
            // role was let in without any.
            EXPECT_EQ(PQconnectionUsedPassword(station.get()), 1);
            EXPECT_EQ(valueOf(station.get(), "SELECT current_user"), "station");
        } else {
            EXPECT_EQ(PQstatus(station.get()), CONNECTION_BAD);
            EXPECT_NE(std::string(PQerrorMessage(station.get())).find(test.error), std::string::npos)
                << PQerrorMessage(station.get());
        }
    }
}

TEST_F(PostgresServerTest, AnImmediateRestartCutsConnectionsAndKeepsWhatWasCommitted) {
    const Connection connection = connect(server.conninfo());
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    ASSERT_TRUE(succeeds(connection.get(), "CREATE TABLE claim (id int)"));
    ASSERT_TRUE(succeeds(connection.get(), "INSERT INTO claim VALUES (1)"));
    // Row 1 is committed already, as a statement outside a transaction commits by itself. Row 2
    // stays in this open transaction when the server goes down.
    ASSERT_TRUE(succeeds(connection.get(), "BEGIN"));
    ASSERT_TRUE(succeeds(connection.get(), "INSERT INTO claim VALUES (2)"));
    const int backendBefore = PQbackendPID(connection.get());

    server.restartImmediately();

    // libpq may still call the connection good after this first failure (the server's goodbye is read only
    // with the next command); the reset makes a new one either way.
    EXPECT_FALSE(succeeds(connection.get(), "COMMIT"));
    // PQreset closes the connection and opens a new one with the same parameters. The differing
    // backend process id below shows that a new session serves it.
    PQreset(connection.get());
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    EXPECT_NE(PQbackendPID(connection.get()), backendBefore);
    // Row 1 comes back through crash recovery and row 2 is lost with its transaction; had it been
    // kept, the answer would hold both ids.
    EXPECT_EQ(valueOf(connection.get(), "SELECT string_agg(id::text, ',') FROM claim"), "1");
}

TEST_F(PostgresServerTest, TerminatingABackendCutsThatConnectionAlone) {
    // The application name is what terminateConnections picks its sessions by, so the two
    // connections need different ones.
    const Connection first = connect(server.conninfo() + " application_name=station-a");
    const Connection second = connect(server.conninfo() + " application_name=station-b");
    ASSERT_EQ(PQstatus(first.get()), CONNECTION_OK) << PQerrorMessage(first.get());
    ASSERT_EQ(PQstatus(second.get()), CONNECTION_OK) << PQerrorMessage(second.get());

    EXPECT_EQ(server.terminateConnections("station-a"), 1);
    EXPECT_FALSE(succeeds(first.get(), "SELECT 1"));
    EXPECT_TRUE(succeeds(second.get(), "SELECT 1")) << PQerrorMessage(second.get());

    const int backend = PQbackendPID(second.get());
    EXPECT_TRUE(server.terminateBackend(backend));
    EXPECT_FALSE(succeeds(second.get(), "SELECT 1"));
    // The same process id a second time finds no backend, and likewise no session named station-a
    // is left to count below.
    EXPECT_FALSE(server.terminateBackend(backend));
    EXPECT_EQ(server.terminateConnections("station-a"), 0);
}

TEST(PostgresTestServerTest, ServersRunSideBySideAndAStoppedOneTakesNoConnections) {
    PostgresTestServer first;
    const PostgresTestServer second({"log_min_messages=error"});
    EXPECT_NE(first.port(), second.port());
    const Connection toFirst = connect(first.conninfo());
    const Connection toSecond = connect(second.conninfo());
    ASSERT_EQ(PQstatus(toFirst.get()), CONNECTION_OK) << PQerrorMessage(toFirst.get());
    ASSERT_EQ(PQstatus(toSecond.get()), CONNECTION_OK) << PQerrorMessage(toSecond.get());
    ASSERT_TRUE(succeeds(toFirst.get(), "CREATE TABLE only_here (id int)"));
    // The table made on the first server is not seen on the second, so the two share no data, not
    // only no port.
    EXPECT_EQ(valueOf(toSecond.get(), "SELECT count(*) FROM pg_tables WHERE tablename = 'only_here'"), "0");
    EXPECT_EQ(valueOf(toSecond.get(), "SHOW log_min_messages"), "error");

    first.stop();
    EXPECT_EQ(PQstatus(connect(first.conninfo()).get()), CONNECTION_BAD);
    EXPECT_TRUE(succeeds(toSecond.get(), "SELECT 1"));
}

#ifndef _WIN32

// Looks every 100 ms for up to a minute. The last check decides, so a directory that disappears
// just at the deadline still counts as gone.
bool gone(const std::filesystem::path& directory) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::exists(directory) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !std::filesystem::exists(directory);
}

// Takes the first match anywhere in the text and gives an empty string when there is none. For
// "dir=/tmp/x\nport=5" and "dir=", the match is at 0 and the newline at 10, so 10 - 0 - 4 = 6
// characters are taken: "/tmp/x".
std::string lineAfter(const std::string& text, const std::string& prefix) {
    const std::size_t at = text.find(prefix);
    return at == std::string::npos
               ? std::string()
               : text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
}

// A test process that dies leaves no server behind: the script stops it once the process that started it
// has gone (here a shell that ends right after the start).
TEST(PostgresTestServerTest, AServerWhoseStarterHasGoneIsStopped) {
    // The argument after the shell's command text becomes its $0, here the script's path. Because
    // commands follow the start, the shell stays a process of its own as the script's parent, then
    // ends with the script's exit status.
    const ProcessRun start =
        runProgram("/bin/sh", {"-c", "\"$0\" start; status=$?; exit $status", PELIMOR_PG_TEST_SERVER});
    ASSERT_EQ(start.exitCode, 0) << start.err;
    const std::string directory = lineAfter(start.out, "dir=");
    ASSERT_FALSE(directory.empty()) << start.out;
    // The server is stopped some time after the shell has ended, so its directory has to be waited
    // for.
    EXPECT_TRUE(gone(directory));
    EXPECT_EQ(PQstatus(connect(lineAfter(start.out, "\nconninfo=")).get()), CONNECTION_BAD);
}

// What `pg-test-server run` does for a Windows test program, asked by a shell instead: it starts a server on
// request, and stops what is still running once the program has ended.
TEST(PostgresTestServerTest, TheRunnerStartsServersOnRequestAndStopsThemAfterTheProgram) {
    // The request is written under another name and then renamed, which happens in one step, so
    // 1.request never exists half written. The program then waits for the reply file and prints
    // it, which brings the reply into the output checked below.
    const char* program = R"(printf 'start\nlog_min_messages=error\n' >"$PELIMOR_PG_CONTROL/1.request.part"
mv "$PELIMOR_PG_CONTROL/1.request.part" "$PELIMOR_PG_CONTROL/1.request"
while [ ! -f "$PELIMOR_PG_CONTROL/1.reply" ]; do sleep 0.05; done
cat "$PELIMOR_PG_CONTROL/1.reply")";
    const ProcessRun run = runProgram(PELIMOR_PG_TEST_SERVER, {"run", "", "/bin/sh", "-c", program});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 2), "0\n") << run.out;
    const std::string directory = lineAfter(run.out, "dir=");
    ASSERT_FALSE(directory.empty()) << run.out;
    // No waiting here, unlike the test before: the runner has already exited, and it must have
    // stopped the server and removed its directory by then.
    EXPECT_FALSE(std::filesystem::exists(directory));
    EXPECT_EQ(PQstatus(connect(lineAfter(run.out, "\nconninfo=")).get()), CONNECTION_BAD);
}

#endif

} // namespace
