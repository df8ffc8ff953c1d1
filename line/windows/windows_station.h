#pragma once

#include "line/station.h"

#include <memory>

// The station of a Windows PC: the USB printer device interfaces and the units behind them
// (device/windows/usb_printer_link.h), their arrival told as line/windows/device_arrival.h says, Ctrl+C and
// Ctrl+Break as stop requests, the journal on an NTFS volume.
std::unique_ptr<Station> makeWindowsStation();
