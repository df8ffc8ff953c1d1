#pragma once

#include "tests/linux/companion_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// Debian's Chromium, headless, driven through chromedriver's WebDriver protocol: the page as a browser shows
// it, its scripts run, its DOM asked.
class HeadlessBrowser {
public:
    HeadlessBrowser();
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    bool started() const { return !session.empty(); }
    // What went wrong in starting it.
    const std::string& problem() const { return failure; }

    void open(const std::string& address);
    // The value the script returns (the body of a function), run in the page.
    nlohmann::json run(const std::string& script, const nlohmann::json& arguments = nlohmann::json::array());
    // The same for a script that ends by calling its last argument with its value (a fetch, say).
    nlohmann::json runAsync(const std::string& script);
    // Waits until the script returns true; false when it does not within the limit.
    bool waitUntil(const std::string& script, std::chrono::milliseconds limit);
    // The page as it is drawn, as PNG, written to the file.
    bool screenshot(const std::string& file);

private:
    nlohmann::json command(const std::string& method, const std::string& path, const nlohmann::json& body);

    std::unique_ptr<RunningProgram> driver;
    std::unique_ptr<httplib::Client> client;
    std::string session;
    std::string failure;
};
