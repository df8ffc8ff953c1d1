#pragma once

#include "cli/cli_system.h"
#include "serve/line_server.h"

#include <optional>
#include <string>
#include <string_view>

struct Invocation;

// Where serve listens: 127.0.0.1 and its own port unless told otherwise.
struct ServeAddress {
    std::string host = "127.0.0.1";
    int port = defaultServePort; // 0: any free port, said when listening
};

// "[ADDR:]PORT", an IPv6 address in brackets; nothing when the text is none.
std::optional<ServeAddress> serveAddress(std::u16string_view text);
// Whether only this computer reaches the address.
bool isLoopback(const std::string& host);

struct ServeRequest {
    ServeAddress address;
    std::string token; // empty: none asked
};

// Whether this program has the page's server.
bool serveAvailable();

// Serves the line's page over the records the invocation names until stopped (Ctrl+C); the exit code. Where
// the program is built without its HTTP server, says so and refuses.
int serveLine(const Invocation& invocation, const ServeRequest& request, CliSystem& system);
