#include "cli/system.h"

#include "config/text.h"
#include "line/posix/posix_station.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The terminal's settings while a secret is typed without echo, so that an interrupt can put them back.
termios terminalBeforePrompt{};
volatile std::sig_atomic_t promptActive = 0;

extern "C" void restoreTerminalAndStop(int signal) {
    if (promptActive != 0) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminalBeforePrompt);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A run of this program beside this one: asked to end (SIGTERM, which it takes as Ctrl+C) and waited for when
// this one no longer needs it.
class PosixCompanion final : public CliSystem::Companion {
public:
    explicit PosixCompanion(pid_t started) : child(started) {}
    ~PosixCompanion() override {
        ::kill(child, SIGTERM);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t child;
};

void writeBytes(std::FILE* stream, std::u16string_view text) {
    const std::string bytes = toUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

class PosixSystem final : public CliSystem {
public:
    Station& station() override { return *computer; }

    std::optional<std::string> environmentVariable(std::u16string_view name) const override {
        const char* value = std::getenv(toUtf8(name).c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    // The first of LC_ALL, LC_MESSAGES and LANG that is set decides, as for any program's messages.
    UiLanguage userLanguage() const override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0') {
                return std::string_view(value).starts_with("zh") ? UiLanguage::Chinese : UiLanguage::English;
            }
        }
        return UiLanguage::English;
    }

    void writeOut(std::u16string_view text) override { writeBytes(stdout, text); }
    void writeErr(std::u16string_view text) override { writeBytes(stderr, text); }
    void writeOutUtf8(std::string_view utf8) override {
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }

    bool inputIsTerminal() const override { return isatty(STDIN_FILENO) == 1; }
    bool outputIsTerminal() const override {
        const char* term = std::getenv("TERM");
        return isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string_view(term) != "dumb";
    }
    void clearTerminal() override { writeOut(u"\x1b[H\x1b[2J"); }

    std::optional<std::u16string> readHidden(std::u16string_view prompt) override {
        writeErr(prompt);
        const bool quiet = tcgetattr(STDIN_FILENO, &terminalBeforePrompt) == 0;
        if (quiet) {
            termios hidden = terminalBeforePrompt;
            hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            hidden.c_lflag |= ECHONL;
            promptActive = 1;
            std::signal(SIGINT, restoreTerminalAndStop);
            std::signal(SIGTERM, restoreTerminalAndStop);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        }
        std::string line;
        bool ended = false;
        char byte = 0;
        while (true) {
            const ssize_t got = read(STDIN_FILENO, &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                ended = line.empty();
                break;
            }
            if (byte == '\n') {
                break;
            }
            line += byte;
        }
        if (quiet) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminalBeforePrompt);
            promptActive = 0;
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
        }
        if (ended) {
            return std::nullopt;
        }
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        return displayTextOf(line);
    }

    std::unique_ptr<Companion> startBeside(const std::vector<std::u16string>& arguments) override {
        std::vector<std::string> words{"pelimor-cli"};
        for (const std::u16string& argument : arguments) {
            words.push_back(toUtf8(argument));
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::fflush(stdout);
        // It is told whose it is, to end with this process even when this one is killed.
        std::string parent = std::string(besideVariable) + "=" + std::to_string(::getpid());
        std::vector<char*> environment{parent.data()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!std::string_view(*variable).starts_with(besideVariable)) {
                environment.push_back(*variable);
            }
        }
        environment.push_back(nullptr);
        pid_t child = 0;
        // A new program image: nothing of this one's memory (its secrets) goes with it.
        const int failed =
            posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            return nullptr;
        }
        return std::make_unique<PosixCompanion>(child);
    }

    bool endsWithTheOneBeside() override {
        const char* parent = std::getenv(besideVariable);
        if (parent == nullptr) {
            return false;
        }
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Gone before the line above: ended now, as it would have been.
        if (std::to_string(::getppid()) != parent) {
            std::raise(SIGTERM);
        }
        return true;
    }

private:
    static constexpr const char* besideVariable = "PELIMOR_BESIDE_PID";

    std::unique_ptr<Station> computer = makePosixStation();
};

// The program holds secrets in its memory while it writes them (a batch, every row's for its whole run): a
// core dump of it, or another process of the same user reading its memory, would show them.
void keepMemoryPrivate() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

} // namespace

std::unique_ptr<CliSystem> makeSystem() {
    keepMemoryPrivate();
    return std::make_unique<PosixSystem>();
}
