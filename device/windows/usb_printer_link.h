#pragma once

#include "device/byte_buffer.h"
#include "device/unit_facts.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

// The connection to the first USB printer-class device present (a printer or a cloud box). Each device
// action opens the link, writes whole frames and closes it again; a write waits at most writeTimeout.
// Write-only: nothing is ever read from the device.
class UsbPrinterLink {
public:
    // The USB printer device interface class, {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}.
    static constexpr GUID GUID_DEVINTERFACE_USBPRINT{
        0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
    // The longest wait for one write to complete; a write still pending then is cancelled.
    static constexpr std::chrono::milliseconds writeTimeout{800};

    UsbPrinterLink();
    ~UsbPrinterLink();
    UsbPrinterLink(const UsbPrinterLink&) = delete;
    UsbPrinterLink& operator=(const UsbPrinterLink&) = delete;

    // Looks up the present USB printer interfaces and keeps the path of the first one whose path can be
    // read; the path is empty when there is none.
    bool findDevice();
    // The interface paths of every present USB printer interface, in the system's order: open takes the
    // first.
    static std::vector<std::wstring> presentDevicePaths();
    // The same, each with the unit behind it: vendor, product and serial from the USB device's instance ID
    // (USB\VID_04B8&PID_0202\SERIAL; for a composite device's interface, its parent's), the slot from the
    // device's location paths or else its location information, the names from its manufacturer and
    // description.
    struct PresentInterface {
        std::wstring path;
        UnitFacts unit;
    };
    static std::vector<PresentInterface> presentInterfaces();
    // Opens the first present device for overlapped writes; true at once when the link is already open.
    bool open();
    // Opens exactly the device interface with this path, whatever its place among those present.
    bool open(const std::wstring& interfacePath);
    // Writes the whole frame; true only when the system reports every byte written within writeTimeout.
    bool write(const ByteBuffer& frame);
    // Closes the device handle; the path and the write-completion event stay for the next action.
    void close();

    // The interface path found by the last device search, exactly as the system gave it.
    const std::wstring& path() const { return devicePath; }
    bool opened() const { return isOpen; }
    // The system's error code of the last open that failed; 0 when there was no device to open.
    DWORD openError() const { return error; }
    bool hasWriteEvent() const { return overlapped.hEvent != nullptr; }

private:
    void createWriteEvent();
    void closeDeviceHandle();

    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    std::wstring devicePath;
    bool isOpen = false;
    DWORD error = 0;
};
