#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pool's connection string (libpq's "host=... dbname=..." or a postgresql:// URI), as a command line
// gives it. A password never comes from a command line, which every user of the computer can read: libpq's
// password file, a service file or its environment give it instead.

enum class ConninfoProblem : std::uint8_t {
    Unreadable, // libpq cannot read it as a connection string or a URI
    Password,   // it carries a password, also inside a dbname that is itself a connection string
};

std::optional<ConninfoProblem> conninfoProblem(std::string_view conninfo);

// Where the pool is, for messages: the host, port, database and user that libpq will use as far as the
// connection string and libpq's environment (PGHOST, PGPORT, PGDATABASE, PGUSER) tell; never the string
// itself, so never a password. Empty where neither tells (a host left to libpq is its local socket).
struct PoolPlace {
    std::string host;
    std::string port;
    std::string database;
    std::string user;
    std::string service; // a service file's entry that says where the pool is, when the string says no more
};

PoolPlace poolPlace(std::string_view conninfo);
