#pragma once

#include "line/station.h"

#include <memory>

// The station of a Linux PC: the kernel's USB printer nodes (device/posix/printer_nodes.h) and the units
// behind them (device/posix/sysfs_units.h), their arrival told by udev or inotify
// (line/posix/device_watch.h), SIGINT, SIGTERM and SIGHUP as stop requests, the journal on a POSIX file
// system.
std::unique_ptr<Station> makePosixStation();
