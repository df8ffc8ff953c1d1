#pragma once

#include "serve/event_log.h"
#include "serve/line_answers.h"

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The port the line's page is served on unless told otherwise.
inline constexpr int defaultServePort = 8470;

struct ServeSettings {
    std::string address = "127.0.0.1";
    int port = defaultServePort; // 0: any free port
    // Asked of every request when not empty: the page takes it once (?token=) and keeps it in a cookie,
    // programs send it as "Authorization: Bearer".
    std::string token;
    std::size_t viewers = 200; // live pages at once; one more is told to come back later
};

// The line's page, its API and its metrics over HTTP, read-only: no request changes anything, and nothing is
// answered but what the front end's readings hold. Runs on threads of its own once listening.
class LineServer {
public:
    explicit LineServer(ServeSettings settings);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Takes the address and port; the port taken, or why it cannot be.
    std::variant<int, std::string> bind();
    // Serves until stop(), on threads of its own.
    void start();
    void stop();

    // A new reading of the line's records, and what changed since the one before, in order.
    void publish(std::shared_ptr<const LineAnswers> answers, std::vector<LineEvent> events);

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
