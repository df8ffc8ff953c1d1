/*
 * Starts chromedriver as a child process, learns its port from what it prints and opens one
 * browser session over HTTP on the loopback address. Page methods then become requests under that
 * session's path, sent through one shared routine that answers a failed request with an empty
 * object, so failure shows up as a missing value. The session has to exist before a page is opened
 * or a script run, and it is ended before the driver is stopped.
 */
#include "tests/serve/web_driver.h"

#include <signal.h>

#include <fstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Gathers six bits per letter and takes a byte off the top once eight are there. "TWFu" begins
// with 19 and 22: 19 * 64 + 22 = 1238 holds 12 bits, 1238 >> 4 = 77 gives 'M', and 4 bits stay for
// the next byte. Used bits remain in value until the unsigned shift pushes them out; the mask
// hides them.
std::string decodeBase64(const std::string& text) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t index = letters.find(c);
        if (index == std::string::npos) {
            continue; // padding and line ends
        }
        value = (value << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xffu);
        }
    }
    return out;
}

} // namespace

HeadlessBrowser::HeadlessBrowser() {
    // Port 0 lets chromedriver choose a free port, so the number is known only from its output.
    driver = std::make_unique<RunningProgram>("/usr/bin/chromedriver", std::vector<std::string>{"--port=0"});
    int port = 0;
    while (const std::optional<std::string> said = driver->nextLine(60s)) {
        const std::size_t at = said->find("started successfully on port ");
        if (at != std::string::npos) {
            // 29 is the length of the text searched for; stoi stops at the first character after
            // the digits.
            port = std::stoi(said->substr(at + 29));
            break;
        }
    }
    if (port == 0) {
        failure = "chromedriver did not start: " + driver->out() + driver->err();
        return;
    }
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(120s);
    nlohmann::json arguments = {"--headless=new",    "--disable-gpu",        "--window-size=1280,1100",
                                "--hide-scrollbars", "--disable-extensions", "--no-first-run"};
    // Chromium's sandbox cannot start as root (a CI container); the page is our own.
    if (::geteuid() == 0) {
        arguments.push_back("--no-sandbox");
    }
    const nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", arguments}}}}}}}};
    const nlohmann::json answer = command("POST", "/session", capabilities);
    session = answer.value("sessionId", "");
    if (session.empty()) {
        failure = "Chromium did not start: " + answer.dump();
    }
}

HeadlessBrowser::~HeadlessBrowser() {
    // The driver must still be running here, as it is what closes the browser.
    if (!session.empty()) {
        command("DELETE", "/session/" + session, nullptr);
    }
    if (driver) {
        driver->signal(SIGTERM);
        driver->wait(30s);
    }
}

nlohmann::json HeadlessBrowser::command(const std::string& method, const std::string& path,
                                        const nlohmann::json& body) {
    if (!client) {
        return nlohmann::json::object();
    }
    httplib::Result answer = method == "GET"      ? client->Get(path)
                             : method == "DELETE" ? client->Delete(path)
                                                  : client->Post(path, body.dump(), "application/json");
    if (!answer) {
        return nlohmann::json::object();
    }
    // With exceptions off, text that is not JSON parses to a discarded value, which fails the
    // object check.
    nlohmann::json parsed = nlohmann::json::parse(answer->body, nullptr, false);
    if (!parsed.is_object()) {
        return nlohmann::json::object();
    }
    // A new session answers with its id beside its value.
    if (parsed.contains("value") && parsed["value"].is_object() && parsed["value"].contains("sessionId")) {
        return parsed["value"];
    }
    return parsed;
}

void HeadlessBrowser::open(const std::string& address) {
    command("POST", "/session/" + session + "/url", {{"url", address}});
}

nlohmann::json HeadlessBrowser::run(const std::string& script, const nlohmann::json& arguments) {
    return command("POST", "/session/" + session + "/execute/sync", {{"script", script}, {"args", arguments}})
        .value("value", nlohmann::json());
}

// The script gets no arguments of its own, so the callback is its arguments[0].
nlohmann::json HeadlessBrowser::runAsync(const std::string& script) {
    return command("POST", "/session/" + session + "/execute/async",
                   {{"script", script}, {"args", nlohmann::json::array()}})
        .value("value", nlohmann::json());
}

// Only a JSON true ends the wait: null from a failed request, or 1, is asked again. A limit of
// zero never runs the script.
bool HeadlessBrowser::waitUntil(const std::string& script, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (run(script) == true) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool HeadlessBrowser::screenshot(const std::string& file) {
    const nlohmann::json shot = command("GET", "/session/" + session + "/screenshot", nullptr);
    if (!shot.contains("value") || !shot["value"].is_string()) {
        return false;
    }
    std::ofstream out(file, std::ios::binary);
    out << decodeBase64(shot["value"].get<std::string>());
    return static_cast<bool>(out);
}
