#include "pool/socket_wait.h"

#include <winsock2.h>

bool waitForSocket(int socket, bool forReading, bool forWriting, std::chrono::milliseconds limit) {
    // libpq gives a SOCKET as an int (pgsocket); its value fits.
    WSAPOLLFD watched{};
    watched.fd = static_cast<SOCKET>(socket);
    watched.events = static_cast<SHORT>((forReading ? POLLRDNORM : 0) | (forWriting ? POLLWRNORM : 0));
    return ::WSAPoll(&watched, 1, static_cast<INT>(limit.count())) > 0;
}
