#include "serve/line_server.h"

#include "serve/page_assets.h"
#include "serve/request_facts.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// No script or style but the page's own files; nothing from elsewhere; never in a frame.
constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// What a client may send: a line of a request or one header, and a body (no request has one).
constexpr std::size_t mostBody = 1024;
// How long a client may take to send its request, and a live page to take an event.
constexpr auto requestTime = 5s;
// A live page is sent a comment this often when nothing happens, so that a page gone away is noticed.
constexpr auto keepAliveEvery = 15s;
// Events kept for pages that come back.
constexpr std::size_t eventsKept = 10000;

std::string lifeName() {
    std::random_device random;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char text[32];
    std::snprintf(
        text, sizeof(text), "%llx%04x",
        static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::seconds>(now).count()),
        random() & 0xffffu);
    return text;
}

// What an answer the library makes by itself says (a request it cannot take).
std::string statusText(int status) {
    switch (status) {
    case 400:
        return "Bad request.";
    case 404:
        return "Not found.";
    case 413:
        return "The request is too large.";
    case 414:
        return "The address is too long.";
    default:
        return "Refused.";
    }
}

void answerText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

} // namespace

struct LineServer::Parts {
    explicit Parts(ServeSettings given) : settings(std::move(given)), events(lifeName(), eventsKept) {}

    // The latest reading and the number of the last event it includes.
    std::pair<std::shared_ptr<const LineAnswers>, std::uint64_t> reading() {
        std::lock_guard lock(readingMutex);
        return {answers, answersEvent};
    }

    void route();
    bool mayRead(const httplib::Request& request) const;
    void serveJson(const httplib::Request& request, httplib::Response& response,
                   const std::string& (LineAnswers::*part)() const, const char* type);
    void serveEvents(const httplib::Request& request, httplib::Response& response);

    ServeSettings settings;
    httplib::Server server;
    EventLog events;
    std::mutex readingMutex;
    std::shared_ptr<const LineAnswers> answers;
    std::uint64_t answersEvent = 0;
    std::atomic<std::size_t> viewers = 0;
    std::atomic<bool> listenEnded = false;
    std::thread listener;
};

bool LineServer::Parts::mayRead(const httplib::Request& request) const {
    return settings.token.empty() || carriesToken(settings.token, request.get_header_value("Cookie"),
                                                  request.get_header_value("Authorization"));
}

void LineServer::Parts::serveJson(const httplib::Request&, httplib::Response& response,
                                  const std::string& (LineAnswers::*part)() const, const char* type) {
    const auto [now, event] = reading();
    if (!now) {
        answerText(response, 503, "The line's records are being read.");
        response.set_header("Retry-After", "1");
        return;
    }
    response.set_header("X-Line-Event", events.life() + "." + std::to_string(event));
    response.set_content(((*now).*part)(), type);
}

void LineServer::Parts::serveEvents(const httplib::Request& request, httplib::Response& response) {
    // A page names the last event it has: as a browser does when it comes back, or as read with the summary.
    std::string lastId = request.get_header_value("Last-Event-ID");
    if (lastId.empty()) {
        lastId = request.get_param_value("after");
    }
    std::optional<std::uint64_t> from = events.numberOf(lastId);
    if (viewers.fetch_add(1) >= settings.viewers) {
        viewers.fetch_sub(1);
        answerText(response, 503, "Too many live pages: try again later.");
        response.set_header("Retry-After", "10");
        return;
    }
    struct Stream {
        std::uint64_t next = 0;
        bool reset = false;
    };
    auto stream = std::make_shared<Stream>();
    if (from) {
        stream->next = *from;
    } else {
        // Without an id of this server's life the page cannot know what it missed: it reads anew.
        stream->next = events.latest();
        stream->reset = !lastId.empty();
    }
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Accel-Buffering", "no");
    // Exactly this type: the library compresses any other text, which would hold events back until a block
    // of them is full.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) {
            std::string out;
            if (std::exchange(stream->reset, false)) {
                out = "event: reset\ndata: {}\n\n";
            }
            if (out.empty()) {
                EventLog::Delivery delivery = events.after(stream->next, keepAliveEvery);
                if (delivery.closed) {
                    sink.done();
                    return true;
                }
                stream->next = delivery.next;
                if (delivery.reset) {
                    out = "event: reset\ndata: {}\n\n";
                }
                for (const std::string& frame : delivery.frames) {
                    out += frame;
                }
                if (out.empty()) {
                    out = ": still here\n\n";
                }
            }
            return sink.write(out.data(), out.size());
        },
        [this](bool) { viewers.fetch_sub(1); });
}

void LineServer::Parts::route() {
    server.set_payload_max_length(mostBody);
    server.set_read_timeout(requestTime);
    server.set_write_timeout(requestTime);
    server.set_keep_alive_timeout(5);
    // Every live page holds a thread; the rest answer everything else.
    const std::size_t threads = settings.viewers + 16;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_default_headers({{"Content-Security-Policy", contentSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"}});
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD") {
            answerText(response, 405, "Only reading: GET.");
            response.set_header("Allow", "GET, HEAD");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page's address with its token is the one way in without it: it sets the cookie.
        if (mayRead(request) || (request.path == "/" && request.has_param("token"))) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        answerText(response, 401,
                   "This server needs its token: open the page's address with ?token=… as given by whoever "
                   "runs it, or send \"Authorization: Bearer …\".");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            answerText(response, response.status, statusText(response.status));
        }
    });
    server.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.has_param("token")) {
            if (settings.token.empty() || !sameSecret(settings.token, request.get_param_value("token"))) {
                answerText(response, 401, "This token is not the server's.");
                return;
            }
            // Kept in the cookie, and taken out of the address (and so of the browser's history).
            response.set_header("Set-Cookie", tokenCookie(settings.token));
            const std::string language = request.get_param_value("lang");
            response.set_redirect(language == "zh" || language == "en" ? "/?lang=" + language : "/", 303);
            return;
        }
        std::string page(pageAsset("/")->body);
        const std::string language =
            pageLanguage(request.get_param_value("lang"), request.get_header_value("Accept-Language"));
        const std::size_t mark = page.find("{{lang}}");
        if (mark != std::string::npos) {
            page.replace(mark, 8, language);
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/api/report", [this](const httplib::Request& request, httplib::Response& response) {
        serveJson(request, response, &LineAnswers::reportJson, "application/json");
    });
    server.Get("/api/summary", [this](const httplib::Request& request, httplib::Response& response) {
        serveJson(request, response, &LineAnswers::summaryJson, "application/json");
    });
    server.Get("/api/attempts.csv", [this](const httplib::Request& request, httplib::Response& response) {
        serveJson(request, response, &LineAnswers::attemptsCsv, "text/csv; charset=utf-8");
        response.set_header("Content-Disposition", "attachment; filename=\"pelimor-attempts.csv\"");
    });
    server.Get("/metrics", [this](const httplib::Request& request, httplib::Response& response) {
        serveJson(request, response, &LineAnswers::metrics,
                  "application/openmetrics-text; version=1.0.0; charset=utf-8");
    });
    for (const auto& [path, named] : {std::pair{"/api/unit", "serial"}, std::pair{"/api/identity", "name"}}) {
        const char* parameter = named; // a lambda may not capture a structured binding (clang before 16)
        const bool unit = std::string_view(parameter) == "serial";
        server.Get(path, [this, parameter, unit](const httplib::Request& request,
                                                 httplib::Response& response) {
            const std::string sought = request.get_param_value(parameter);
            if (sought.empty()) {
                answerText(response, 400, std::string("Name the ") + parameter + ": ?" + parameter + "=….");
                return;
            }
            const auto [now, event] = reading();
            if (!now) {
                answerText(response, 503, "The line's records are being read.");
                return;
            }
            response.set_content(unit ? now->unitJson(sought) : now->identityJson(sought),
                                 "application/json");
        });
    }
    server.Get("/api/events", [this](const httplib::Request& request, httplib::Response& response) {
        serveEvents(request, response);
    });
    server.Get(R"(/[a-z]+\.(js|css|svg))", [](const httplib::Request& request, httplib::Response& response) {
        const PageAsset* asset = pageAsset(request.path);
        if (!asset || request.path == "/") {
            answerText(response, 404, "Not found.");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_content(std::string(asset->body), std::string(asset->contentType));
    });
}

LineServer::LineServer(ServeSettings settings) : parts(std::make_unique<Parts>(std::move(settings))) {
    parts->route();
}

LineServer::~LineServer() {
    stop();
}

std::variant<int, std::string> LineServer::bind() {
    const ServeSettings& settings = parts->settings;
    if (settings.port == 0) {
        const int port = parts->server.bind_to_any_port(settings.address);
        if (port > 0) {
            return port;
        }
    } else if (parts->server.bind_to_port(settings.address, settings.port)) {
        return settings.port;
    }
    return std::string(std::strerror(errno));
}

void LineServer::start() {
    parts->listener = std::thread([this] {
        parts->server.listen_after_bind();
        parts->listenEnded = true;
    });
    // The library's stop() reaches only a server that runs already: a stop asked for right after the start
    // (Ctrl+C at once) would be lost, and the server would run on. So the start ends once it runs.
    while (!parts->server.is_running() && !parts->listenEnded) {
        std::this_thread::sleep_for(1ms);
    }
}

void LineServer::stop() {
    parts->events.close();
    parts->server.stop();
    if (parts->listener.joinable()) {
        parts->listener.join();
    }
}

void LineServer::publish(std::shared_ptr<const LineAnswers> answers, std::vector<LineEvent> events) {
    std::lock_guard lock(parts->readingMutex);
    parts->events.append(std::move(events));
    parts->answers = std::move(answers);
    parts->answersEvent = parts->events.latest();
}
