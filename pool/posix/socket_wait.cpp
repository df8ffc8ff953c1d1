#include "pool/socket_wait.h"

#include <poll.h>

bool waitForSocket(int socket, bool forReading, bool forWriting, std::chrono::milliseconds limit) {
    pollfd watched{};
    watched.fd = socket;
    watched.events = static_cast<short>((forReading ? POLLIN : 0) | (forWriting ? POLLOUT : 0));
    // A signal ends poll with EINTR: the caller looks at its stop request then.
    return ::poll(&watched, 1, static_cast<int>(limit.count())) > 0;
}
