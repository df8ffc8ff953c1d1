#pragma once

#include "line/station.h"

#include <memory>

// The station of a Linux PC: the kernel's USB printer nodes (device/printer_nodes.h, looked at every 100 ms
// while a batch waits), SIGINT, SIGTERM and SIGHUP as stop requests, the journal on a POSIX file system.
std::unique_ptr<Station> makePosixStation();
