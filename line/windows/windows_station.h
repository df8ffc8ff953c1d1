#pragma once

#include "line/station.h"

#include <memory>

// The station of a Windows PC: the USB printer device interfaces (device/usb_printer_link.h, looked at every
// 100 ms while a batch waits), Ctrl+C and Ctrl+Break as stop requests, the journal on an NTFS volume.
std::unique_ptr<Station> makeWindowsStation();
