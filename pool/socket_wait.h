#pragma once

#include <chrono>

// Waits until the socket (libpq's, as PQsocket gives it) can be read or written, or `limit` has passed,
// whichever comes first; a signal (a stop request) may end the wait early. False when the socket is not
// ready (the limit passed, or the wait was ended).
bool waitForSocket(int socket, bool forReading, bool forWriting, std::chrono::milliseconds limit);
