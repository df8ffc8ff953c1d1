/*
 * Starts the serve command as a child process for a test and reads its live events over HTTP.
 * ServeProcess blocks in its constructor until the child prints a line, and takes from it the port
 * that later clients connect to. EventStream holds one long GET open on its own thread; each piece
 * received goes to take(), which cuts it into events under a mutex and wakes waitFor(). Readers
 * get copies, so they never hold the lock while they check.
 */
#include "tests/serve/line_server_client.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;

ServeProcess::ServeProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<std::string> all{"serve", "--listen", "127.0.0.1:0", "--json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    program = std::make_unique<RunningProgram>(PELIMOR_CLI, all, environment);
    const std::optional<std::string> said = program->nextLine(30s);
    // ADD_FAILURE marks the test failed but does not end it, so the port stays 0 and the caller
    // still has to check ready().
    if (!said) {
        ADD_FAILURE() << "serve did not say where it listens:\n" << program->err();
        return;
    }
    const nlohmann::json listening_ = nlohmann::json::parse(*said, nullptr, false);
    EXPECT_EQ(listening_.value("outcome", ""), "listening") << *said;
    listening = listening_.value("port", 0);
}

httplib::Client ServeProcess::client() const {
    httplib::Client made("127.0.0.1", listening);
    made.set_read_timeout(30s);
    return made;
}

bool ServeProcess::ready() {
    // serve has read the records once before it says where it listens: its first answer is the summary.
    const httplib::Result answer = client().Get("/api/summary");
    return answer && answer->status == 200;
}

std::optional<int> ServeProcess::stop() {
    program->signal(SIGINT);
    return program->wait(30s);
}

EventStream::EventStream(int port, const std::string& lastEventId, const std::string& token)
    : connection("127.0.0.1", port) {
    connection.set_read_timeout(60s);
    httplib::Headers headers;
    if (!lastEventId.empty()) {
        headers.emplace("Last-Event-ID", lastEventId);
    }
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    // The headers are copied into the thread because the local variable ends with the constructor,
    // while the request goes on.
    reader = std::thread([this, headers] {
        connection.Get("/api/events", headers, [this](const char* data, std::size_t length) {
            take(data, length);
            return true;
        });
    });
}

EventStream::~EventStream() {
    // Stopping the connection ends the GET that keeps the thread busy. The join has to come before
    // the members are destroyed, since take() uses them.
    connection.stop();
    reader.join();
}

void EventStream::take(const char* data, std::size_t length) {
    std::lock_guard guard(lock);
    bytes.append(data, length);
    pending.append(data, length);
    // A piece from the network may end anywhere, so an unfinished event stays in pending until its
    // blank line comes. The frame keeps the first of the two newlines: "id: 7\n\n" gives end 5, a
    // frame of 6 characters and 7 erased. Every line in it therefore ends in a newline, and the
    // search for lineEnd succeeds.
    for (std::size_t end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n")) {
        const std::string frame = pending.substr(0, end + 1);
        pending.erase(0, end + 2);
        StreamEvent event;
        for (std::size_t start = 0; start < frame.size();) {
            const std::size_t lineEnd = frame.find('\n', start);
            const std::string line = frame.substr(start, lineEnd - start);
            start = lineEnd + 1;
            const std::size_t colon = line.find(": ");
            if (line.empty() || line[0] == ':' || colon == std::string::npos) {
                continue;
            }
            const std::string field = line.substr(0, colon);
            const std::string value = line.substr(colon + 2);
            if (field == "id") {
                event.id = value;
            } else if (field == "event") {
                event.name = value;
            } else if (field == "data") {
                event.data += value;
            }
        }
        if (!event.name.empty()) {
            taken.push_back(event);
            // Both vectors grow together under the lock, so arrival i belongs to event i.
            arrived_.push_back(std::chrono::steady_clock::now());
        }
    }
    arrived.notify_all();
}

std::vector<StreamEvent> EventStream::waitFor(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock guard(lock);
    // When the limit passes first, fewer than count events come back, so callers check the size.
    arrived.wait_for(guard, limit, [&] { return taken.size() >= count; });
    return taken;
}

std::vector<StreamEvent> EventStream::events() const {
    std::lock_guard guard(lock);
    return taken;
}

std::vector<std::chrono::steady_clock::time_point> EventStream::arrivals() const {
    std::lock_guard guard(lock);
    return arrived_;
}

std::string EventStream::received() const {
    std::lock_guard guard(lock);
    return bytes;
}
