// Lists the USB printer interfaces that the device setup functions report, in their order, then opens the
// first one as the tool does and writes the self-test command to it:
//   usb_probe.exe
// Prints "device N: PATH" for each interface, then "opened: PATH" and "written: yes" or "written: no".
// Exit status 0 when the frame was written, 1 when no device opened or the write failed.

#include "device/frames.h"
#include "device/windows/usb_printer_link.h"

#include <windows.h>

#include <setupapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string toUtf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                            nullptr, nullptr);
    }
    return out;
}

std::vector<std::wstring> interfacePaths() {
    std::vector<std::wstring> paths;
    const HDEVINFO set = SetupDiGetClassDevsW(&UsbPrinterLink::GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return paths;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &UsbPrinterLink::GUID_DEVINTERFACE_USBPRINT, index,
                                         &data)) {
            break;
        }
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if (size == 0) {
            continue;
        }
        std::vector<std::byte> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) {
            paths.emplace_back(detail->DevicePath);
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

} // namespace

int wmain() {
    const std::vector<std::wstring> paths = interfacePaths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::printf("device %zu: %s\n", i, toUtf8(paths[i]).c_str());
    }
    UsbPrinterLink link;
    if (!link.open()) {
        std::printf("opened: none\n");
        return 1;
    }
    std::printf("opened: %s\n", toUtf8(link.path()).c_str());
    const bool written = link.write(selfTestFrame());
    link.close();
    std::printf("written: %s\n", written ? "yes" : "no");
    return written ? 0 : 1;
}
