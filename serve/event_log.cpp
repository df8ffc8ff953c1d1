/*
 * Numbers events as they are appended, keeps the latest as finished frames and hands them to
 * waiting readers. A reader can turn its last id into a number with numberOf, then pass each
 * delivery's next to the following call of after. One mutex guards the frames, their counters and
 * the closed flag.
 */
#include "serve/event_log.h"

#include <charconv>

EventLog::EventLog(std::string life, std::size_t kept) : lifeName(std::move(life)), keptMost(kept) {}

std::string EventLog::frame(std::uint64_t number, const LineEvent& event) const {
    return "id: " + lifeName + "." + std::to_string(number) + "\nevent: " + event.name +
           "\ndata: " + event.json + "\n\n";
}

void EventLog::append(std::vector<LineEvent> events) {
    if (events.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        for (const LineEvent& event : events) {
            frames.push_back(frame(++lastNumber, event));
        }
        // Each drop raises firstKept too, so frames[n - firstKept] stays event n.
        while (frames.size() > keptMost) {
            frames.pop_front();
            ++firstKept;
        }
    }
    changed.notify_all();
}

void EventLog::close() {
    {
        std::lock_guard lock(mutex);
        isClosed = true;
    }
    changed.notify_all();
}

std::optional<std::uint64_t> EventLog::numberOf(std::string_view lastId) const {
    // The last dot splits the id, so the life name may itself contain dots.
    const std::size_t dot = lastId.rfind('.');
    if (dot == std::string_view::npos || lastId.substr(0, dot) != lifeName) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const std::string_view digits = lastId.substr(dot + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex);
    // Events between the client's and the oldest kept are gone: it cannot be given them.
    if (number > lastNumber || number + 1 < firstKept) {
        return std::nullopt;
    }
    return number;
}

std::uint64_t EventLog::latest() const {
    std::lock_guard lock(mutex);
    return lastNumber;
}

EventLog::Delivery EventLog::after(std::uint64_t number, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    // Events already past number end the wait at once; a timeout gives no frames.
    changed.wait_for(lock, wait, [&] { return isClosed || lastNumber > number; });
    Delivery delivery;
    delivery.closed = isClosed;
    delivery.next = number;
    // With firstKept at 5, a reader at 4 has missed nothing, but one at 3 has lost event 4.
    if (number + 1 < firstKept) {
        // Fell behind by more than is kept: read everything anew, and go on from the latest.
        delivery.reset = true;
        delivery.next = lastNumber;
        return delivery;
    }
    for (std::uint64_t next = number + 1; next <= lastNumber; ++next) {
        delivery.frames.push_back(frames[next - firstKept]);
    }
    delivery.next = lastNumber;
    return delivery;
}
