// A Windows program under Wine cannot run a Linux script and wait for it, so `pg-test-server run` runs the
// script for it: a request is a file ID.request in the directory PELIMOR_PG_CONTROL names, holding the
// script's arguments one a line; the answer ID.reply holds the script's exit status on its first line and
// then what it printed.

#include "tests/postgres/test_server.h"
#include "tests/windows/build_paths.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A request takes as long as the script: starting a server on a loaded machine can take seconds.
constexpr auto replyLimit = 180s;

std::filesystem::path controlDirectory() {
    const char* control = std::getenv("PELIMOR_PG_CONTROL");
    if (control == nullptr || *control == '\0') {
        throw std::runtime_error(
            "PELIMOR_PG_CONTROL is not set: run this test through scripts/pg-test-server run");
    }
    return std::filesystem::path(windowsPath(control));
}

std::string requestName() {
    static std::mt19937_64 generator{(std::uint64_t{std::random_device{}()} << 32U) ^ std::random_device{}()};
    return std::to_string(generator());
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

std::string runTestServerScript(const std::vector<std::string>& arguments) {
    const std::filesystem::path control = controlDirectory();
    const std::string name = requestName();
    const std::filesystem::path part = control / (name + ".request.part");
    {
        std::ofstream out(part, std::ios::binary);
        for (const std::string& argument : arguments) {
            out << argument << '\n';
        }
        if (!out.flush()) {
            throw std::runtime_error("cannot write the request " + part.string());
        }
    }
    // Renamed once whole, so that the script never reads half of it.
    std::filesystem::rename(part, control / (name + ".request"));

    const std::filesystem::path reply = control / (name + ".reply");
    const auto deadline = std::chrono::steady_clock::now() + replyLimit;
    while (!std::filesystem::exists(reply)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("pg-test-server run did not answer the request " + arguments.front());
        }
        std::this_thread::sleep_for(20ms);
    }
    const std::string answer = readWhole(reply);
    std::filesystem::remove(reply);
    const std::size_t firstLineEnd = answer.find('\n');
    const std::string status = answer.substr(0, firstLineEnd);
    const std::string output =
        firstLineEnd == std::string::npos ? std::string() : answer.substr(firstLineEnd + 1);
    if (status != "0") {
        throw std::runtime_error("pg-test-server " + arguments.front() + " failed (" + status +
                                 "): " + output);
    }
    return output;
}
