#pragma once

#include "device/byte_buffer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Virtual USB printer-class devices for the Windows tests under Wine.
//
// A device is present to the device setup functions while its interface is registered in the prefix. The
// test wrapper (tests/windows/with-virtual-devices) links the interface paths of the names below to FIFOs
// before the test starts, but registers none: each test adds exactly the devices it wants and removes them
// again, so by default no device is present. The captured devices copy every byte written to them into a
// capture file; the stalled one is full, so a write to it stays pending.

inline constexpr std::wstring_view capturedPrinterA = L"PELIMORA";
inline constexpr std::wstring_view capturedPrinterB = L"PELIMORB";
inline constexpr std::wstring_view stalledPrinter = L"PELIMORSTALL";

// Registers the USB printer interface of the device with this instance name (1 to 64 letters and digits),
// which is also its serial number (its instance ID is USB\VID_0000&PID_0001\NAME), at the location given
// (its location information, "Port_#0002.Hub_#0001": the slot), if any. False, with nothing left behind,
// when the name is not allowed or the registry refuses.
bool addVirtualPrinter(std::wstring_view name, std::wstring_view location = {});
// Removes the registration; true also when there was none.
bool removeVirtualPrinter(std::wstring_view name);
// The interface path that the device setup functions report for the registered device.
std::wstring virtualPrinterPath(std::wstring_view name);

// Keeps a device registered for the life of the object.
class ScopedVirtualPrinter {
public:
    explicit ScopedVirtualPrinter(std::wstring_view name, std::wstring_view location = {});
    ~ScopedVirtualPrinter();
    ScopedVirtualPrinter(const ScopedVirtualPrinter&) = delete;
    ScopedVirtualPrinter& operator=(const ScopedVirtualPrinter&) = delete;

    bool added() const { return isAdded; }

private:
    std::wstring name;
    bool isAdded;
};

// The directory of the wrapper's FIFOs and capture files, as a Windows path (environment variable
// PELIMOR_TEST_DEVICES); nothing when the test runs without the wrapper.
std::optional<std::wstring> testDevicesDirectory();

// The bytes that reach a captured device from the moment this object is made.
class DeviceCapture {
public:
    explicit DeviceCapture(std::wstring_view name);

    // False when there is no capture file for the device (no wrapper, or not a captured device).
    bool available() const { return file.has_value(); }
    // Waits until at least `count` bytes have arrived or `limit` has passed, and returns all that arrived.
    ByteBuffer waitForBytes(std::size_t count, std::chrono::milliseconds limit) const;

private:
    std::optional<std::wstring> file;
    std::uint64_t start = 0;
};
