// The line's page, for scripts/benchmark (not a test: the figures depend on the machine). A batch on FIFO
// printers with its journal, pelimor-cli serve over it and clients of its live events; prints one
// "name value" a line:
//   - from a unit's record to its event at a client of /api/events (the batch says "written" once its record
//     is durable): each unit's time, median and slowest;
//   - the batch's own time per unit (from a unit attached to its "written") without serve, and with serve and
//     VIEWERS clients of its events;
//   - serve's processor time while VIEWERS clients wait and nothing happens, as a share of one core;
//   - the bytes of the page's first load (the page, its files and the summary), and the time Chromium takes
//     to draw it (navigation to the summary read), on loopback.
//
//   page_benchmark UNITS VIEWERS

#include "tests/linux/numbered_identities.h"
#include "tests/linux/printer_line.h"
#include "tests/serve/line_server_client.h"
#include "tests/serve/web_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One batch of UNITS units attached one after another, each once the one before it is written.
class MeasuredBatch {
public:
    explicit MeasuredBatch(int units) : count(units) {
        {
            std::ofstream file(list, std::ios::binary);
            file << "ProductKey,DeviceName,DeviceSecret\n";
            for (int i = 0; i < units; ++i) {
                file << "a1B2c3," << deviceName(i) << "," << secret(i) << "\n";
            }
        }
        batch = std::make_unique<RunningProgram>(
            PELIMOR_CLI,
            std::vector<std::string>{"batch", "printer-alibaba", "--identities", list.string(), "--journal",
                                     journal.string(), "--url", "iot.example.com", "--subTopic", "get",
                                     "--json"},
            line.environment());
        const std::optional<std::string> first = batch->nextLine(30s);
        if (!first || first->find("\"wait\":\"attach\"") == std::string::npos) {
            std::fprintf(stderr, "the batch did not start: %s %s\n", first.value_or("").c_str(),
                         batch->err().c_str());
        }
    }

    // Attaches the units; the time each took from attached to written, and when each was said written.
    std::vector<double> run(std::vector<Clock::time_point>* written = nullptr) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            const auto attached = Clock::now();
            line.plugUnit(i, "BENCH-" + std::to_string(i), "1-1." + std::to_string(i % 8 + 1));
            while (const std::optional<std::string> said = batch->nextLine(30s)) {
                if (said->find("\"outcome\":\"written\"") != std::string::npos) {
                    break;
                }
            }
            const auto now = Clock::now();
            times.push_back(milliseconds(now - attached));
            if (written) {
                written->push_back(now);
            }
            line.unplug(i);
        }
        return times;
    }

    PrinterLine line;
    std::filesystem::path list = line.root() / "identities.csv";
    std::filesystem::path journal = line.root() / "line.journal";
    std::unique_ptr<RunningProgram> batch;
    int count;
};

void say(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: page_benchmark UNITS VIEWERS\n");
        return 2;
    }
    const int units = std::atoi(argv[1]);
    const int viewers = std::atoi(argv[2]);

    // The station alone.
    {
        MeasuredBatch alone(units);
        say("unit_ms_without_serve", median(alone.run()));
    }

    // The station with serve and its viewers; each unit's event at one of them.
    MeasuredBatch watched(units);
    ServeProcess serve({"--journal", watched.journal.string()}, watched.line.environment());
    if (!serve.ready()) {
        std::fprintf(stderr, "serve did not answer: %s\n", serve.process().err().c_str());
        return 1;
    }
    std::vector<std::unique_ptr<EventStream>> streams;
    for (int i = 0; i < viewers; ++i) {
        streams.push_back(std::make_unique<EventStream>(serve.port()));
    }
    std::vector<Clock::time_point> written;
    const std::vector<double> times = watched.run(&written);
    say("unit_ms_with_serve", median(times));

    // Events arrive as the records are read: the written event of unit i is the (2i+2)th.
    std::vector<double> latency;
    EventStream& first = *streams.front();
    first.waitFor(static_cast<std::size_t>(2 * units), 30s);
    // The client keeps the time each event came, in the order they came.
    const std::vector<Clock::time_point> arrivals = first.arrivals();
    for (int i = 0; i < units && static_cast<std::size_t>(2 * i + 1) < arrivals.size(); ++i) {
        latency.push_back(std::max(0.0, milliseconds(arrivals[static_cast<std::size_t>(2 * i + 1)] -
                                                     written[static_cast<std::size_t>(i)])));
    }
    say("event_ms_median", median(latency));
    say("event_ms_max", latency.empty() ? 0 : *std::max_element(latency.begin(), latency.end()));

    // Idle with the viewers: serve's processor time over ten seconds.
    const auto before = serve.process().processorTime();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(10s);
    const double busy = milliseconds(serve.process().processorTime() - before);
    say("idle_core_percent", 100.0 * busy / milliseconds(Clock::now() - idleStart));

    // The page's first load.
    httplib::Client client = serve.client();
    std::size_t bytes = 0;
    for (const char* path :
         {"/", "/page.js", "/texts.js", "/charts.js", "/page.css", "/icon.svg", "/api/summary"}) {
        const httplib::Result answer = client.Get(path);
        bytes += answer ? answer->body.size() : 0;
    }
    say("first_load_bytes", static_cast<double>(bytes));
    HeadlessBrowser browser;
    if (browser.started()) {
        browser.open("http://127.0.0.1:" + std::to_string(serve.port()) + "/");
        browser.waitUntil("return document.getElementById('state').textContent === 'Live';", 30s);
        const Json drawn = browser.run("const summary = performance.getEntriesByType('resource').find((r) => "
                                       "r.name.endsWith('/api/summary'));"
                                       "return summary ? summary.responseEnd : null;");
        say("drawn_ms", drawn.is_number() ? drawn.get<double>() : -1);
    }
    streams.clear();
    serve.stop();
    return 0;
}
