#pragma once

#include "line/station.h"
#include "pool/sign_in.h"

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One connection to the pool's server, through libpq, whose every wait a stop request ends: libpq is used
// without blocking, and the station's stop request is looked at between slices of each wait. Any failed
// command may mean a lost connection (after a restart libpq can still call a connection good until the next
// command reads the server's goodbye): a failure tells whether the connection is to be made anew.

enum class LinkProblem : std::uint8_t {
    Lost,      // the server cannot be reached, or the connection went: connect again
    Statement, // the server refused the command (sqlstate, message); the connection is sound
    Stopped,   // a stop request ended the wait; the connection was dropped
};

struct LinkFailure {
    LinkProblem problem = LinkProblem::Lost;
    std::string sqlstate; // the server's code, for a refused command
    std::string message;  // the server's or libpq's words, on one line
    // Lost: the server would not let the connection sign in (the password, the role), as opposed to one
    // that cannot be reached.
    std::optional<SignInFailure> signIn;
};

// The rows a command returned, as text.
class PoolRows {
public:
    PoolRows() = default;
    explicit PoolRows(PGresult* result) : held(result, PQclear) {}

    int count() const { return held ? PQntuples(held.get()) : 0; }
    std::string text(int row, int column) const;
    bool isNull(int row, int column) const;
    long long number(int row, int column) const;
    // The column of that name in the statement's answer (its name, or what the statement calls it with AS);
    // the three reading by name take it so.
    int column(const char* name) const;
    std::string text(int row, const char* name) const { return text(row, column(name)); }
    bool isNull(int row, const char* name) const { return isNull(row, column(name)); }
    long long number(int row, const char* name) const { return number(row, column(name)); }

private:
    std::shared_ptr<PGresult> held;
};

using LinkAnswer = std::variant<PoolRows, LinkFailure>;

class PoolLink {
public:
    // `conninfo` as the user gave it (checked: pool/conninfo.h); `applicationName` names the connection in
    // the server's views unless the conninfo names it itself.
    PoolLink(Station& station, std::string conninfo, std::string applicationName);
    ~PoolLink();
    PoolLink(const PoolLink&) = delete;
    PoolLink& operator=(const PoolLink&) = delete;

    // Connects (again, after dropping what is left of an earlier connection).
    std::optional<LinkFailure> connect();
    bool connected() const { return connection != nullptr; }
    const std::string& conninfo() const { return given; }
    void drop();

    // Runs one statement with its parameters (text, as PostgreSQL reads them; nothing is NULL).
    LinkAnswer run(std::string_view statement, const std::vector<std::string>& parameters = {});
    // Runs a COPY ... FROM STDIN statement with the rows in COPY's text format.
    LinkAnswer copyIn(std::string_view statement, std::string_view rows);

private:
    // Sends what libpq holds, then reads every result of the command; the last one, or why there is none.
    LinkAnswer finish();
    bool flush(std::optional<LinkFailure>& failure);
    // Waits for the socket; false, with the failure, when the connection is to be given up.
    bool waitFor(bool reading, bool writing, std::optional<LinkFailure>& failure);
    LinkFailure lost(std::string message);
    // A wait of at most `longest` begins.
    void start(std::chrono::milliseconds longest);

    Station& station;
    std::string given; // the connection string
    std::string applicationName;
    PGconn* connection = nullptr;
    std::chrono::milliseconds limit{0};
    std::chrono::steady_clock::time_point deadline;
    std::optional<std::chrono::steady_clock::time_point> stopSeen;
};

// libpq's words (PQerrorMessage, a result's message) on one line.
std::string oneLine(std::string_view message);
