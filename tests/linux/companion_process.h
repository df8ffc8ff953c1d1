#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// A program left running while the test works beside it (a batch waiting for devices): its output read line
// by line as it comes, signals sent to it as a terminal or a crash would. It is killed if it still runs when
// the object goes.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return child; }
    // The next line of standard output not taken yet; nothing when none comes within `limit`.
    std::optional<std::string> nextLine(std::chrono::milliseconds limit);
    // All it wrote to standard output and standard error so far.
    std::string out() const;
    std::string err() const;

    void signal(int number) const;
    // What the kernel tells of it in /proc: whether it is stopped (SIGSTOP), and the processor time it has
    // used so far (user and system).
    bool isStopped() const;
    std::chrono::milliseconds processorTime() const;
    // Its exit code once it has ended (128 + the signal when a signal ended it), with all it wrote read by
    // then; nothing when it still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);

private:
    void readLoop(int descriptor, bool isOut);

    pid_t child = -1;
    std::optional<int> exitCode;
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::string outText;
    std::string errText;
    std::size_t linesTaken = 0; // bytes of outText handed out as lines
    bool outEnded = false;
    bool errEnded = false;
    std::thread outReader;
    std::thread errReader;
};
