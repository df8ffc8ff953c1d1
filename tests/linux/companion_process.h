#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// One run of a program (pelimor-cli) with its output and exit code, as a script on the line would see it.
struct ProcessRun {
    int exitCode = -1; // -1 when it did not end normally
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

// Runs the program with the arguments and this process's environment plus `environment`; standard input
// is /dev/null, so it is no terminal.
ProcessRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});
