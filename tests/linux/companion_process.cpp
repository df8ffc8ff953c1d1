/*
 * Runs child programs and captures what they write, either to completion in one call or alongside
 * the caller. Both routes go through one spawn helper, which wires two pipes to the child's output
 * streams and closes the parent's copies of the write ends, so that end of file can arrive. The
 * blocking route drains both pipes and then reaps the child. The other route gives each stream a
 * reader thread that appends to a shared text under a lock and signals a condition variable, on
 * which line reading and waiting depend. Once the exit code is stored the child has been reaped,
 * and its pid is no longer signalled or waited for.
 */
#include "tests/linux/companion_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// Owns both descriptors of a pipe. An end that has been closed is marked -1, so closing it early
// and again in the destructor is harmless. Copying is disabled because two owners would close the
// same descriptor number twice.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of spawned programs; a stray write end
        // inherited by another child would hold back end of file.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
    }
    ~Pipe() {
        closeReadEnd();
        closeWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readEnd() const { return ends[0]; }
    int writeEnd() const { return ends[1]; }
    void closeReadEnd() { closeEnd(0); }
    void closeWriteEnd() { closeEnd(1); }

private:
    void closeEnd(int which) {
        if (ends[which] >= 0) {
            close(ends[which]);
            ends[which] = -1;
        }
    }
    int ends[2] = {-1, -1};
};

// Reads both pipes to their ends at once, so that neither fills up while the other is read.
void readBoth(Pipe& outPipe, Pipe& errPipe, std::string& out, std::string& err) {
    std::array<pollfd, 2> watched{{{outPipe.readEnd(), POLLIN, 0}, {errPipe.readEnd(), POLLIN, 0}}};
    std::array<std::string*, 2> targets{&out, &err};
    std::array<char, 4096> chunk{};
    int open = 2;
    while (open > 0) {
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Any event leads to a read, including a bare hang-up, where read returns 0 and marks the
        // end.
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            const ssize_t got = read(watched[i].fd, chunk.data(), chunk.size());
            if (got > 0) {
                targets[i]->append(chunk.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors and clears their revents, so a finished pipe
                // stays in the array without waking the loop.
                watched[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

namespace {

// This process's environment with the changes, as execve takes it.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        // For "PATH=/bin" the name is "PATH"; an entry without '=' counts as a name in full.
        const std::string_view name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& change : changes) {
            replaced = replaced || change.first == name;
        }
        if (!replaced) {
            variables.emplace_back(variable);
        }
    }
    for (const auto& [name, value] : changes) {
        variables.push_back(name + "=" + value);
    }
    return variables;
}

// The pointers refer into the given strings, so those must outlive the result and stay unmodified
// while it is used. The closing null is the terminator that exec expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program with standard input from /dev/null and its output into the pipes; its pid, or the
// reason it did not start.
std::pair<pid_t, std::string> spawn(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::vector<std::pair<std::string, std::string>>& environment,
                                    Pipe& outPipe, Pipe& errPipe) {
    std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> environmentPointers = pointersTo(variables);
    // The program's path also serves as argv[0], ahead of the caller's arguments.
    std::vector<std::string> argumentCopies{program};
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers = pointersTo(argumentCopies);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate made by dup2 does not carry close-on-exec, so the child keeps its output
    // streams while the original pipe descriptors vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, outPipe.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe.writeEnd(), STDERR_FILENO);
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno, and takes the path as given
    // without searching PATH.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argumentPointers.data(),
                                    environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, reads would not reach end of file even after the child
    // exited.
    outPipe.closeWriteEnd();
    errPipe.closeWriteEnd();
    if (spawned != 0) {
        return {-1, "cannot start " + program + ": " + std::strerror(spawned)};
    }
    return {child, {}};
}

// The exit code of a status that waitpid gave.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

ProcessRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
    Pipe outPipe;
    Pipe errPipe;
    ProcessRun run;
    const auto begin = std::chrono::steady_clock::now();
    const auto [child, failure] = spawn(program, arguments, environment, outPipe, errPipe);
    // A failed start is reported through the error text instead of an exception; the exit code and
    // elapsed time keep their initial values.
    if (child < 0) {
        run.err = failure;
        return run;
    }
    // Draining comes before waitpid: a child that fills a pipe blocks until someone reads, so
    // waiting first could hang both sides.
    readBoth(outPipe, errPipe, run.out, run.err);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::pair<std::string, std::string>>& environment) {
    Pipe outPipe;
    Pipe errPipe;
    const auto [started, failure] = spawn(program, arguments, environment, outPipe, errPipe);
    if (started < 0) {
        throw std::runtime_error(failure);
    }
    child = started;
    // The capture duplicates the read end here, before the local pipes close theirs on return from
    // the constructor. The duplicate belongs to readLoop, which closes it.
    outReader = std::thread(
        [this, descriptor = fcntl(outPipe.readEnd(), F_DUPFD_CLOEXEC, 0)] { readLoop(descriptor, true); });
    errReader = std::thread(
        [this, descriptor = fcntl(errPipe.readEnd(), F_DUPFD_CLOEXEC, 0)] { readLoop(descriptor, false); });
}

RunningProgram::~RunningProgram() {
    // The kill makes the child's exit prompt, and wait reaps it so that no zombie remains. Both
    // threads must then be joined, since destroying a joinable std::thread terminates the process.
    if (!exitCode) {
        signal(SIGKILL);
        wait(std::chrono::seconds(10));
    }
    outReader.join();
    errReader.join();
}

void RunningProgram::readLoop(int descriptor, bool isOut) {
    std::array<char, 4096> chunk{};
    while (true) {
        const ssize_t got = read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The lock is taken after the blocking read, so callers can get at the texts while the
        // child is silent.
        const std::lock_guard guard(lock);
        if (got <= 0) {
            outEnded = outEnded || isOut;
            errEnded = errEnded || !isOut;
            arrived.notify_all();
            break;
        }
        (isOut ? outText : errText).append(chunk.data(), static_cast<std::size_t>(got));
        arrived.notify_all();
    }
    close(descriptor);
}

// Hands out the next complete line without its newline, or nothing on timeout or end of output.
// With "ab\ncd\n", the first call finds the newline at 2, returns "ab" and moves linesTaken to 3;
// the second returns "cd". An unterminated tail is not returned as a line but still shows in
// out().
std::optional<std::string> RunningProgram::nextLine(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock);
    const auto lineEnd = [this] { return outText.find('\n', linesTaken); };
    arrived.wait_for(guard, limit, [&] { return lineEnd() != std::string::npos || outEnded; });
    const std::size_t end = lineEnd();
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::string line = outText.substr(linesTaken, end - linesTaken);
    linesTaken = end + 1;
    return line;
}

std::string RunningProgram::out() const {
    const std::lock_guard guard(lock);
    return outText;
}

std::string RunningProgram::err() const {
    const std::lock_guard guard(lock);
    return errText;
}

void RunningProgram::signal(int number) const {
    // After the child is reaped its pid may be reused, so a signal could hit an unrelated process.
    if (!exitCode) {
        kill(child, number);
    }
}

namespace {

// The fields of /proc/PID/stat past the command's name, which may hold anything: state first.
std::vector<std::string> statFields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name stands in parentheses and may itself contain ')' or spaces, so the last ')' is the
    // one that ends it.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return {};
    }
    std::istringstream fields(text.substr(end + 1));
    return {std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
}

} // namespace

bool RunningProgram::isStopped() const {
    const std::vector<std::string> fields = statFields(child);
    // An unreadable stat file yields no fields and counts as not stopped.
    return !fields.empty() && fields[0] == "T";
}

std::chrono::milliseconds RunningProgram::processorTime() const {
    const std::vector<std::string> fields = statFields(child);
    // State is field 3 of the line and sits at index 0, so fields 14 and 15 are at 11 and 12,
    // which needs 13 entries. At 100 ticks a second, 25 ticks become 250 ms.
    if (fields.size() < 13) {
        return std::chrono::milliseconds(0);
    }
    // utime and stime, fields 14 and 15 of the line, in clock ticks.
    const long ticks = std::stol(fields[11]) + std::stol(fields[12]);
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// Polls for the exit without blocking, every 5 ms until the deadline; even a zero limit checks
// once. The code is stored, so later calls skip waitpid, which would fail for a child already
// reaped.
std::optional<int> RunningProgram::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exitCode) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            exitCode = exitCodeOf(status);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // All it wrote is read before its end is told.
    std::unique_lock guard(lock);
    // This shares the deadline above, so the exit code is returned at that point even if a stream
    // is still open, for instance in a descendant that inherited it.
    arrived.wait_until(guard, deadline, [this] { return outEnded && errEnded; });
    return exitCode;
}
