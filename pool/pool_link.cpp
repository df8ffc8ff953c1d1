#include "pool/pool_link.h"

#include "pool/socket_wait.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

using namespace std::chrono_literals;

// The longest a connection or one command may take before the server is taken for unreachable: far more
// than any command of the pool needs, short enough for an operator to be told when the network is cut.
constexpr std::chrono::milliseconds connectLimit = 15s;
constexpr std::chrono::milliseconds commandLimit = 20s;
// The slices of a wait, between which the stop request is looked at.
constexpr std::chrono::milliseconds slice = 100ms;
// How long a command under way may still take once a stop is requested: a claim or a settlement whose
// answer is on its way is better read than left unknown.
constexpr std::chrono::milliseconds stopGrace = 500ms;

// SQLSTATEs that mean the connection is gone or going: connection exceptions (class 08), and the server
// shutting down or starting.
bool meansLostConnection(std::string_view sqlstate) {
    return sqlstate.empty() || sqlstate.starts_with("08") || sqlstate == "57P01" || sqlstate == "57P02" ||
           sqlstate == "57P03";
}

// A connection's failure in libpq's words with the server's codes (PQERRORS_VERBOSE): the SQLSTATE of the
// server's refusal, when there is one, and the words as they read without the codes ("FATAL:  28P01: ..." and
// the "LOCATION:  auth_failed, auth.c:334" line after it).
struct ServerWords {
    std::string sqlstate;
    std::string message;
};

bool isSqlstate(std::string_view code) {
    return code.size() == 5 && std::all_of(code.begin(), code.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
           });
}

ServerWords serverWords(std::string_view verbose) {
    ServerWords words;
    bool afterCode = false;
    for (std::size_t at = 0; at < verbose.size();) {
        std::size_t end = verbose.find('\n', at);
        end = end == std::string_view::npos ? verbose.size() : end + 1;
        const std::string_view line = verbose.substr(at, end - at);
        at = end;
        const std::string_view bare = line.substr(0, line.find_last_not_of('\n') + 1);
        const std::size_t digits = bare.find_last_not_of("0123456789");
        if (afterCode && digits != std::string_view::npos && digits + 1 < bare.size() &&
            bare.substr(0, digits + 1).ends_with(".c:")) {
            afterCode = false; // where in the server's source the refusal was made
            continue;
        }
        afterCode = false;
        const std::size_t severity = line.find(":  ");
        if (words.sqlstate.empty() && severity != std::string_view::npos &&
            isSqlstate(line.substr(severity + 3, 5)) && line.substr(severity + 8, 2) == ": ") {
            words.sqlstate = line.substr(severity + 3, 5);
            words.message.append(line.substr(0, severity + 3)).append(line.substr(severity + 10));
            afterCode = true;
            continue;
        }
        words.message.append(line);
    }
    return words;
}

// Why the connection could not sign in, when that is why it failed.
std::optional<SignInFailure> signInFailure(PGconn* connection, std::string_view sqlstate) {
    SignInFailure failure;
    if (PQconnectionNeedsPassword(connection) != 0) {
        failure.problem = SignInProblem::NoPassword;
    } else if (sqlstate == "28P01") {
        failure.problem = SignInProblem::PasswordRefused;
    } else if (sqlstate.starts_with("28")) {
        failure.problem = SignInProblem::Refused;
    } else {
        return std::nullopt;
    }
    // A password of the connection's own options came from PGPASSWORD or a service file; else libpq looked
    // in its password file (the file PGPASSFILE names, or its default one).
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfo(connection),
                                                                               PQconninfoFree);
    std::string password;
    for (const PQconninfoOption* option = options.get(); option != nullptr && option->keyword != nullptr;
         ++option) {
        const std::string_view keyword = option->keyword;
        if (option->val != nullptr && (keyword == "passfile" || keyword == "password")) {
            (keyword == "passfile" ? failure.passwordFile : password) = option->val;
        }
    }
    if (!password.empty()) {
        failure.passwordFile.clear();
    }
    std::error_code ignored;
    failure.fileMissing = !failure.passwordFile.empty() &&
                          !std::filesystem::exists(std::filesystem::path(failure.passwordFile), ignored);
    return failure;
}

} // namespace

std::string oneLine(std::string_view message) {
    std::string line;
    bool space = false;
    for (const char c : message) {
        if (c == '\n' || c == '\r' || c == '\t') {
            space = !line.empty();
            continue;
        }
        if (space) {
            line += line.back() == ':' || line.back() == '.' ? " " : "; ";
            space = false;
        }
        line += c;
    }
    return line;
}

std::string PoolRows::text(int row, int column) const {
    const char* value = PQgetvalue(held.get(), row, column); // none for a column that is not there
    return value != nullptr ? value : "";
}

bool PoolRows::isNull(int row, int column) const {
    return PQgetisnull(held.get(), row, column) != 0;
}

int PoolRows::column(const char* name) const {
    return PQfnumber(held.get(), name);
}

long long PoolRows::number(int row, int column) const {
    return std::strtoll(text(row, column).c_str(), nullptr, 10);
}

PoolLink::PoolLink(Station& host, std::string info, std::string name)
    : station(host), given(std::move(info)), applicationName(std::move(name)) {}

PoolLink::~PoolLink() {
    drop();
}

void PoolLink::drop() {
    if (connection != nullptr) {
        PQfinish(connection);
        connection = nullptr;
    }
}

void PoolLink::start(std::chrono::milliseconds longest) {
    limit = longest;
    deadline = station.monotonicNow() + longest;
    stopSeen.reset();
}

LinkFailure PoolLink::lost(std::string message) {
    drop();
    return {LinkProblem::Lost, {}, oneLine(message), {}};
}

std::optional<LinkFailure> PoolLink::connect() {
    drop();
    // The user's connection string comes in place of dbname: the keywords before it are defaults it may
    // change, those after it are the pool's own.
    const std::array<const char*, 8> keywords{
        "fallback_application_name", "connect_timeout", "keepalives_idle", "keepalives_interval",
        "keepalives_count",          "dbname",          "client_encoding", nullptr};
    const std::array<const char*, 8> values{applicationName.c_str(), "15",   "10",   "3", "3",
                                            given.c_str(),           "UTF8", nullptr};
    connection = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (connection == nullptr) {
        return LinkFailure{LinkProblem::Lost, {}, "out of memory", {}};
    }
    // The server's refusal of the connection comes with its code, which tells a sign-in refused from the
    // rest; its words are given without it.
    PQsetErrorVerbosity(connection, PQERRORS_VERBOSE);
    const auto refusedConnection = [this] {
        const ServerWords words = serverWords(PQerrorMessage(connection));
        std::optional<SignInFailure> signIn = signInFailure(connection, words.sqlstate);
        LinkFailure failure = lost(words.message);
        failure.signIn = std::move(signIn);
        return failure;
    };
    if (PQstatus(connection) == CONNECTION_BAD) {
        return refusedConnection();
    }
    start(connectLimit);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED) {
            return refusedConnection();
        }
        std::optional<LinkFailure> failure;
        if (!waitFor(polling == PGRES_POLLING_READING, polling == PGRES_POLLING_WRITING, failure)) {
            return failure;
        }
        polling = PQconnectPoll(connection);
    }
    PQsetErrorVerbosity(connection, PQERRORS_DEFAULT);
    if (PQsetnonblocking(connection, 1) != 0) {
        return lost(PQerrorMessage(connection));
    }
    // The server's notices (a warning as it shuts down) are not for the operator's console: what they mean
    // for the pool comes as the failures of its commands.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    return std::nullopt;
}

bool PoolLink::waitFor(bool reading, bool writing, std::optional<LinkFailure>& failure) {
    while (true) {
        const auto now = station.monotonicNow();
        if (station.stopRequested()) {
            stopSeen = stopSeen.value_or(now);
            if (now - *stopSeen >= stopGrace) {
                drop();
                failure = LinkFailure{LinkProblem::Stopped, {}, {}, {}};
                return false;
            }
        }
        if (now >= deadline) {
            failure =
                lost("no answer from the server within " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
            return false;
        }
        const int socket = PQsocket(connection);
        if (socket < 0) {
            failure = lost(PQerrorMessage(connection));
            return false;
        }
        if (waitForSocket(socket, reading, writing, slice)) {
            return true;
        }
    }
}

bool PoolLink::flush(std::optional<LinkFailure>& failure) {
    while (true) {
        const int flushed = PQflush(connection);
        if (flushed == 0) {
            return true;
        }
        if (flushed < 0) {
            failure = lost(PQerrorMessage(connection));
            return false;
        }
        // Waiting for the socket to take more, reading what the server says meanwhile.
        if (!waitFor(true, true, failure)) {
            return false;
        }
        if (PQconsumeInput(connection) == 0) {
            failure = lost(PQerrorMessage(connection));
            return false;
        }
    }
}

LinkAnswer PoolLink::finish() {
    std::optional<LinkFailure> failure;
    if (!flush(failure)) {
        return *failure;
    }
    std::optional<LinkAnswer> answer;
    while (true) {
        while (PQisBusy(connection) != 0) {
            if (!waitFor(true, false, failure)) {
                return *failure;
            }
            if (PQconsumeInput(connection) == 0) {
                return lost(PQerrorMessage(connection));
            }
        }
        PGresult* result = PQgetResult(connection);
        if (result == nullptr) {
            break;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            answer = PoolRows(result); // the caller goes on with the copy
            return *answer;
        }
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (!answer || std::holds_alternative<PoolRows>(*answer)) {
                answer = PoolRows(result);
            } else {
                PQclear(result);
            }
            continue;
        }
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        LinkFailure refused{LinkProblem::Statement,
                            state != nullptr ? state : "",
                            oneLine(primary != nullptr ? primary : PQerrorMessage(connection)),
                            {}};
        PQclear(result);
        if (meansLostConnection(refused.sqlstate) || PQstatus(connection) == CONNECTION_BAD) {
            return lost(refused.message.empty() ? PQerrorMessage(connection) : refused.message);
        }
        if (!answer || std::holds_alternative<PoolRows>(*answer)) {
            answer = refused;
        }
    }
    if (!answer) {
        return lost(PQerrorMessage(connection));
    }
    return *answer;
}

LinkAnswer PoolLink::run(std::string_view statement, const std::vector<std::string>& parameters) {
    if (connection == nullptr) {
        return LinkFailure{LinkProblem::Lost, {}, "not connected", {}};
    }
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::string& parameter : parameters) {
        values.push_back(parameter.c_str());
    }
    const std::string text(statement);
    start(commandLimit);
    if (PQsendQueryParams(connection, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0) == 0) {
        return lost(PQerrorMessage(connection));
    }
    return finish();
}

LinkAnswer PoolLink::copyIn(std::string_view statement, std::string_view rows) {
    LinkAnswer started = run(statement);
    if (std::holds_alternative<LinkFailure>(started)) {
        return started;
    }
    // Hands libpq one call's worth of COPY (a piece of the rows, or their end), flushing while its buffer is
    // full; the failure, when the connection is to be given up.
    const auto handOver = [this](const auto& put) -> std::optional<LinkFailure> {
        std::optional<LinkFailure> failure;
        while (true) {
            const int taken = put();
            if (taken == 1) {
                return std::nullopt;
            }
            if (taken < 0) {
                return lost(PQerrorMessage(connection));
            }
            if (!flush(failure)) {
                return failure;
            }
        }
    };
    // COPY takes the rows in pieces of any size; pieces of a few hundred kilobytes keep libpq's buffer small.
    constexpr std::size_t piece = 256 * 1024;
    for (std::size_t at = 0; at < rows.size(); at += piece) {
        const std::string_view part = rows.substr(at, piece);
        if (std::optional<LinkFailure> failed = handOver(
                [&] { return PQputCopyData(connection, part.data(), static_cast<int>(part.size())); })) {
            return *failed;
        }
    }
    if (std::optional<LinkFailure> failed = handOver([&] { return PQputCopyEnd(connection, nullptr); })) {
        return *failed;
    }
    return finish();
}
