#pragma once

#include <windows.h>

#include <memory>

// How a Windows station learns that USB printer interfaces came or went, so that an idle batch sleeps until
// then rather than looking every so often.
//   CM_Register_Notification for the USB printer interface class, where the system has it (Windows 8 and
//   later): its callback sets the event.
//   Under Wine (8.0: the function is a stub that ends the process when called) and on systems without it:
//   a change notification on the interface class's key in the registry, where every interface of the class
//   is registered (the virtual devices of the tests and the printers scripts/run maps in are made just so),
//   renewed after each change. The batch looks once more every `fallbackLook` as well, for changes that
//   leave the registry alone.
class DeviceArrival {
public:
    enum class Kind { Notification, RegistryKey };
    static constexpr DWORD fallbackLook = 2000; // milliseconds

    virtual ~DeviceArrival() = default;
    // Set when something came or went (auto-reset).
    virtual HANDLE event() const = 0;
    // Called after the event was set, before the devices are looked at.
    virtual void renew() = 0;
    virtual Kind kind() const = 0;
};

// Set up before the first look at the devices present; nothing when neither way can be had.
std::unique_ptr<DeviceArrival> watchDeviceArrival();

// Whether the program runs under Wine, which tells so through ntdll.
bool runsUnderWine();
