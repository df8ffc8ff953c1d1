#include "device/posix/linux_printer_link.h"

#include "device/frames.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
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

// What is left of the time until the deadline, in whole milliseconds rounded up; 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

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
    return descriptor >= 0;
}

bool LinuxPrinterLink::write(const ByteBuffer& frame) {
    if (frame.empty() || !opened()) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + writeTimeout;
    BrokenPipeGuard guard;
    std::size_t written = 0;
    while (true) {
        if (written < frame.size()) {
            const ssize_t count = ::write(descriptor, frame.data() + written, frame.size() - written);
            if (count > 0) {
                written += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                if (errno == EPIPE) {
                    guard.noteRaised();
                }
                break;
            }
        }
        // Waits for room for the rest of the frame or, once all of it went out, for its completion.
        pollfd ready{descriptor, POLLOUT, 0};
        const int waited = poll(&ready, 1, millisecondsUntil(deadline));
        if (waited < 0 && errno == EINTR) {
            continue;
        }
        if (waited <= 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            break;
        }
        if (written == frame.size() && (ready.revents & POLLOUT) != 0) {
            return true;
        }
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
