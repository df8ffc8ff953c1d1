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
    Password,   // it carries a password
};

std::optional<ConninfoProblem> conninfoProblem(std::string_view conninfo);

// Where the pool is, for messages: "dbname on host:port" as far as the connection string says (libpq's
// defaults fill the rest when it connects); never a password.
std::string poolPlace(std::string_view conninfo);
