/*
 * Serves the line's page and keeps it current by polling the records. serveLine reads them once,
 * binds, publishes that first reading and then starts the server. The loop after that reads again
 * when the records may have changed and publishes each good reading with the events since the one
 * before, until the station is asked to stop.
 */
#include "cli/line_serving.h"

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/line_records.h"
#include "cli/message_values.h"
#include "cli/served_reading.h"
#include "config/text.h"

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// How often the records are looked at: a journal's length costs nothing to look at; the pool answers a query.
constexpr auto journalLook = 100ms;
// PoolRecords answers true to each look, so this also limits the pool to about two reads a second.
constexpr auto poolLook = 500ms;

std::u16string addressText(const std::string& host, int port) {
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return utf16(shown + ":" + std::to_string(port));
}

} // namespace

bool serveAvailable() {
    return true;
}

int serveLine(const Invocation& invocation, const ServeRequest& request, CliSystem& system) {
    // Records that cannot be read at all are said at once (a journal's name mistyped, a pool refused); once
    // served, a reading that fails leaves the page showing the last one.
    std::unique_ptr<LineRecords> records = namedLineRecords(invocation, system.station());
    LineReading first = records->read();
    if (const auto* refused = std::get_if<ReadRefusal>(&first)) {
        return sayRefusal(system, invocation.json, u"serve", refused->outcome, refused->exitCode,
                          refused->message);
    }
    ServeSettings settings;
    settings.address = request.address.host;
    settings.port = request.address.port;
    settings.token = request.token;
    LineServer server(settings);
    const std::variant<int, std::string> bound = server.bind();
    if (const auto* reason = std::get_if<std::string>(&bound)) {
        return sayRefusal(system, invocation.json, u"serve", u"cannot-listen", ExitCode::otherFailure,
                          cliText(CliText::ServeCannotListen, invocation.language,
                                  {addressText(settings.address, settings.port), utf16(*reason)}));
    }
    // The port really bound, which differs from settings.port when 0 was asked for, so the address
    // shown below uses this one.
    const int port = std::get<int>(bound);
    Station& station = system.station();
    station.catchStopRequests();
    system.endsWithTheOneBeside();
    auto last = std::make_shared<ServedReading>(std::get<LineReport>(std::move(first)));
    // Published before the start, so the first request already finds a reading. There is no
    // earlier one to compare with, hence no events.
    server.publish(last, {});
    server.start();

    const std::u16string address = u"http://" + addressText(settings.address, port) + u"/";
    if (invocation.json) {
        JsonObject said;
        said.addUtf8("action", "serve");
        said.addUtf8("outcome", "listening");
        said.addText("address", address);
        said.addNumber("port", port);
        // Tells only whether a token is asked for, not the token itself.
        said.addBool("token", !request.token.empty());
        printJsonLine(system, said.str());
    } else {
        system.writeOut(cliText(CliText::ServeListening, invocation.language, {address}) + u"\n");
    }
    if (request.token.empty() && !isLoopback(settings.address)) {
        system.writeErr(cliText(CliText::ServeOpenToAll, invocation.language, {address}) + u"\n");
    }

    const auto look = invocation.pool ? poolLook : journalLook;
    std::u16string lastRefusal;
    while (!station.stopRequested()) {
        if (records->mayHaveChanged()) {
            LineReading reading = records->read();
            if (auto* refused = std::get_if<ReadRefusal>(&reading)) {
                // Said once until it changes; the page goes on showing the last reading meanwhile.
                if (refused->message != lastRefusal) {
                    system.writeErr(refused->message + u"\n");
                    lastRefusal = refused->message;
                }
            } else {
                // Forgotten after a good reading, so the same refusal is said again if it comes
                // back.
                lastRefusal.clear();
                auto now = std::make_shared<ServedReading>(std::get<LineReport>(std::move(reading)));
                // Must come before last is replaced, or the new reading would be compared with
                // itself. After failed reads, last is still the latest good one, so the events
                // span the gap.
                std::vector<LineEvent> events = attemptEvents(last->report(), now->report());
                last = now;
                server.publish(std::move(now), std::move(events));
            }
        }
        // If a wait returns early, the inner loop waits again for the time left, and it looks for
        // a stop request between waits.
        const auto next = station.monotonicNow() + look;
        while (!station.stopRequested() && station.monotonicNow() < next) {
            // Rounded up, since 0.4 ms cut down to 0 would make the loop spin until the time is
            // reached.
            station.waitForDevices(
                std::chrono::ceil<std::chrono::milliseconds>(next - station.monotonicNow()));
        }
    }
    // Reached only through a stop request, the normal end of serving, hence the exit code for
    // done.
    server.stop();
    return ExitCode::done;
}
