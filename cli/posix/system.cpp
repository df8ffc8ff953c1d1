#include "cli/system.h"

#include "config/text.h"
#include "line/posix/posix_station.h"

#include <sys/prctl.h>
#include <sys/resource.h>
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

private:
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
