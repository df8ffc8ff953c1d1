#pragma once

#include "tests/linux/companion_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// pelimor-cli serve started for a test, on a free port of the loopback address.
class ServeProcess {
public:
    ServeProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment = {});

    int port() const { return listening; }
    RunningProgram& process() { return *program; }
    httplib::Client client() const;
    // Whether the server answers the summary.
    bool ready();
    // Ends it (Ctrl+C); its exit code.
    std::optional<int> stop();

private:
    std::unique_ptr<RunningProgram> program;
    int listening = 0;
};

// One event of the live stream, as a browser's EventSource takes it.
struct StreamEvent {
    std::string id;
    std::string name;
    std::string data;
};

// A client of /api/events on a thread of its own, keeping every event as it arrives.
class EventStream {
public:
    EventStream(int port, const std::string& lastEventId = {}, const std::string& token = {});
    ~EventStream();

    // Waits until `count` events have arrived; all that have.
    std::vector<StreamEvent> waitFor(std::size_t count, std::chrono::milliseconds limit);
    std::vector<StreamEvent> events() const;
    // When each event arrived, in the order they did.
    std::vector<std::chrono::steady_clock::time_point> arrivals() const;
    // Every byte the server sent.
    std::string received() const;

private:
    void take(const char* data, std::size_t length);

    httplib::Client connection;
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::string bytes;
    std::string pending;
    std::vector<StreamEvent> taken;
    std::vector<std::chrono::steady_clock::time_point> arrived_;
    std::thread reader;
};
