#include "device/posix/linux_printer_link.h"

#include "device/frames.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <utility>

static_assert(FrameWriter<LinuxPrinterLink>);

namespace {

using Clock = std::chrono::steady_clock;

// Keeps SIGPIPE from ending the program while a write runs: a FIFO whose reader has gone raises it. The
// signal is blocked for the write, and one the write raised is taken off the thread again afterwards.
class BrokenPipeGuard {
public:
    BrokenPipeGuard() {
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &brokenPipe, &previousMask);
        sigset_t pending;
        sigemptyset(&pending);
        alreadyPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~BrokenPipeGuard() {
        if (raised && !alreadyPending) {
            const timespec noWait{};
            while (sigtimedwait(&brokenPipe, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

    void noteRaised() { raised = true; }

private:
    sigset_t brokenPipe{};
    sigset_t previousMask{};
    bool alreadyPending = false;
    bool raised = false;
};

// Ends a write that still waits at the deadline: a signal aimed at the writing thread alone, which makes the
// driver give up waiting (the write returns EINTR, or what it had written by then). The signal comes again
// every few milliseconds after the deadline, so one that arrives just before the write begins is no loss.
class WriteDeadline {
public:
    explicit WriteDeadline(Clock::time_point deadline) {
        static std::once_flag handlerInstalled;
        std::call_once(handlerInstalled, [] {
            struct sigaction action {};
            action.sa_handler = [](int) {};
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0; // no SA_RESTART: the interrupted write has to return
            sigaction(deadlineSignal(), &action, nullptr);
        });
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = deadlineSignal();
        event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
        if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
            return;
        }
        created = true;
        const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now());
        const auto first = std::max(left, std::chrono::nanoseconds{1});
        itimerspec when{};
        when.it_value = {static_cast<time_t>(first.count() / 1'000'000'000), first.count() % 1'000'000'000};
        when.it_interval = {0, 20'000'000};
        armed = timer_settime(timer, 0, &when, nullptr) == 0;
    }
    ~WriteDeadline() {
        if (created) {
            timer_delete(timer);
        }
    }
    WriteDeadline(const WriteDeadline&) = delete;
    WriteDeadline& operator=(const WriteDeadline&) = delete;

    bool set() const { return armed; }

private:
    static int deadlineSignal() { return SIGRTMIN + 1; }

    timer_t timer{};
    bool created = false;
    bool armed = false;
};

} // namespace

LinuxPrinterLink::~LinuxPrinterLink() {
    close();
}

bool LinuxPrinterLink::open() {
    if (opened()) {
        return true;
    }
    const std::vector<PrinterNode> nodes = usbPrinterNodes();
    if (nodes.empty()) {
        nodePath.clear();
        refusal.reset();
        error = 0;
        return false;
    }
    return open(nodes.front().path);
}

bool LinuxPrinterLink::open(const std::string& node) {
    if (opened()) {
        return true;
    }
    nodePath = node;
    NodeOpening opening = openPrinterNode(nodePath);
    descriptor = opening.descriptor;
    error = opening.error;
    refusal = std::move(opening.problem);
    // Opened without blocking (an unread FIFO is no device), written with blocking: only a blocking write on
    // a usblp node waits for its transfer to end and reports a transfer that failed (a unit pulled out).
    if (descriptor >= 0 && fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
        close();
    }
    return descriptor >= 0;
}

bool LinuxPrinterLink::write(const ByteBuffer& frame) {
    if (frame.empty() || !opened()) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + writeTimeout;
    BrokenPipeGuard guard;
    const WriteDeadline alarm(deadline);
    std::size_t written = 0;
    while (alarm.set() && written < frame.size() && Clock::now() < deadline) {
        const ssize_t count = ::write(descriptor, frame.data() + written, frame.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            if (count < 0 && errno == EPIPE) {
                guard.noteRaised();
            }
            break;
        }
    }
    if (written == frame.size()) {
        return true;
    }
    // Closing makes the driver cancel what it still has of the frame; the action ends here.
    close();
    return false;
}

void LinuxPrinterLink::close() {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}
