/*
 * Connects the command line to a POSIX system: printer nodes, UTF-8 text on the standard streams,
 * language from the environment, and hidden input through termios. Signals are handled in two
 * ways: during a prompt they restore the terminal and end the program, and after catchStopRequests
 * they just set a flag for stopRequested to read. A prompt ends by giving SIGINT and SIGTERM their
 * default action, so catchStopRequests has to come after the last prompt.
 */
#include "cli/system.h"

#include "config/text.h"
#include "device/linux_printer_link.h"
#include "device/printer_nodes.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

// Node paths are shown as text; bytes that are not UTF-8 become U+FFFD.
std::u16string displayText(std::string_view bytes) {
    // Valid UTF-8 converts as a whole. Otherwise each byte is judged alone: the bytes 61 C3 A9 FF
    // give "a" and three U+FFFD, although C3 A9 is a character by itself.
    if (std::optional<std::u16string> text = fromUtf8(bytes)) {
        return *text;
    }
    std::u16string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x80 ? static_cast<char16_t>(byte) : u'\uFFFD';
    }
    return shown;
}

class NodePrinterPort final : public PrinterPort {
public:
    std::vector<PresentDevice> presentDevices() override {
        std::vector<PresentDevice> present;
        for (const PrinterNode& node : usbPrinterNodes()) {
            present.push_back({displayText(node.path), accessProblem(node.path)});
        }
        return present;
    }
    bool open() override { return link.open(); }
    bool write(const ByteBuffer& frame) override { return link.write(frame); }
    void close() override { link.close(); }
    std::u16string devicePath() const override { return displayText(link.path()); }
    std::optional<AccessProblem> accessRefused() const override { return link.accessRefused(); }

private:
    LinuxPrinterLink link;
};

volatile std::sig_atomic_t stopRequest = 0;

extern "C" void requestStop(int) {
    stopRequest = 1;
}

// The terminal's settings while a secret is typed without echo, so that an interrupt can put them back.
termios terminalBeforePrompt{};
// Nonzero just while terminalBeforePrompt holds settings to put back, so the handler does not
// apply the empty initial ones.
volatile std::sig_atomic_t promptActive = 0;

extern "C" void restoreTerminalAndStop(int signal) {
    if (promptActive != 0) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminalBeforePrompt);
    }
    // With the default action back in place, the raised signal ends the process, and the parent
    // sees a death by signal rather than an ordinary exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void writeBytes(std::FILE* stream, std::u16string_view text) {
    const std::string bytes = toUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Flushed at once, so that stdout and stderr keep their order when both go to the same place.
    std::fflush(stream);
}

class PosixSystem final : public CliSystem {
public:
    PrinterPort& printers() override { return port; }

    std::optional<std::string> environmentVariable(std::u16string_view name) const override {
        const char* value = std::getenv(toUtf8(name).c_str());
        // A variable that is set but empty gives an empty string, not nullopt.
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    // The first of LC_ALL, LC_MESSAGES and LANG that is set decides, as for any program's messages.
    UiLanguage userLanguage() const override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // An empty value counts as unset: LC_ALL="" with LANG=zh_CN.UTF-8 gives Chinese, while
            // LC_ALL=C with the same LANG gives English.
            if (value != nullptr && *value != '\0') {
                return std::string_view(value).starts_with("zh") ? UiLanguage::Chinese : UiLanguage::English;
            }
        }
        return UiLanguage::English;
    }

    void writeOut(std::u16string_view text) override { writeBytes(stdout, text); }
    void writeErr(std::u16string_view text) override { writeBytes(stderr, text); }

    bool inputIsTerminal() const override { return isatty(STDIN_FILENO) == 1; }

    std::optional<std::u16string> readHidden(std::u16string_view prompt) override {
        writeErr(prompt);
        // Fails when input is a pipe or a file; the line is then read as it comes, with no echo to
        // hide or restore.
        const bool quiet = tcgetattr(STDIN_FILENO, &terminalBeforePrompt) == 0;
        if (quiet) {
            termios hidden = terminalBeforePrompt;
            hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // ECHONL still shows the newline, so the cursor moves on after Enter.
            hidden.c_lflag |= ECHONL;
            // The flag and the handlers come before echo goes off, so an interrupt cannot leave
            // the terminal silent.
            promptActive = 1;
            std::signal(SIGINT, restoreTerminalAndStop);
            std::signal(SIGTERM, restoreTerminalAndStop);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        }
        std::string line;
        bool ended = false;
        char byte = 0;
        while (true) {
            // One byte at a time, so nothing beyond the newline is taken from later reads.
            const ssize_t got = read(STDIN_FILENO, &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                // The end of input counts as no answer only if nothing came before it. Enter alone
                // is an empty answer, not nullopt.
                ended = line.empty();
                break;
            }
            if (byte == '\n') {
                break;
            }
            line += byte;
        }
        if (quiet) {
            // Settings go back before the flag is cleared, so an interrupt in between still
            // restores them.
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
        return displayText(line);
    }

    void catchStopRequests() override {
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaction(signal, &action, nullptr);
        }
    }
    bool stopRequested() const override { return stopRequest != 0; }
    void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

private:
    NodePrinterPort port;
};

} // namespace

std::unique_ptr<CliSystem> makeSystem() {
    return std::make_unique<PosixSystem>();
}
