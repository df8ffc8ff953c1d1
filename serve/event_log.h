#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One change of the line's records as the live page hears it: a Server-Sent Event.
struct LineEvent {
    std::string name; // the event's type ("attempt")
    std::string json; // its data, one line of JSON
};

// The events of one server's life, numbered from 1, the latest kept for clients that come back.
// An event's id is "<life>.<number>": a client that names an id of another life (the server was started
// again) or one no longer kept is told to read everything anew ("reset") instead of being given a gap.
class EventLog {
public:
    EventLog(std::string life, std::size_t kept);

    void append(std::vector<LineEvent> events);
    // Wakes every waiting reader for good.
    void close();

    // The events after `lastId` (an id this log gave, or empty for none yet), waiting up to `wait` for one.
    struct Delivery {
        bool reset = false; // the client must read everything anew; the stream goes on from `next`
        std::vector<std::string> frames; // each one event in the text/event-stream format
        std::uint64_t next = 0;          // the number of the last event delivered
        bool closed = false;
    };
    Delivery after(std::uint64_t number, std::chrono::milliseconds wait);
    // The number an id stands for, or nothing when the id is not one of this life (or not kept any more).
    std::optional<std::uint64_t> numberOf(std::string_view lastId) const;
    // The number of the latest event (0 before any).
    std::uint64_t latest() const;
    const std::string& life() const { return lifeName; }

private:
    std::string frame(std::uint64_t number, const LineEvent& event) const;

    const std::string lifeName;
    const std::size_t keptMost;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> frames; // frames of the events firstKept .. lastNumber
    std::uint64_t firstKept = 1;
    std::uint64_t lastNumber = 0;
    bool isClosed = false;
};
