#include "device/usb_printer_link.h"

#include "device/frames.h"

#include <setupapi.h>

#include <cstddef>
#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

static_assert(FrameWriter<UsbPrinterLink>);

namespace {

// The device setup functions, taken from setupapi.dll when the first device is looked for rather than
// imported: under Wine, loading that library and the ones it needs is a noticeable part of the window's
// start-up, and a window that is never used to write needs none of it.
struct DeviceSetupFunctions {
    decltype(&SetupDiGetClassDevsW) getClassDevs = nullptr;
    decltype(&SetupDiEnumDeviceInterfaces) enumInterfaces = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailW) getInterfaceDetail = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) destroyList = nullptr;

    bool complete() const {
        return getClassDevs != nullptr && enumInterfaces != nullptr && getInterfaceDetail != nullptr &&
               destroyList != nullptr;
    }
};

template <typename Function>
void loadFunction(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// The functions, or an incomplete set when the library cannot be loaded (then no device is found).
const DeviceSetupFunctions& deviceSetup() {
    static const DeviceSetupFunctions functions = [] {
        DeviceSetupFunctions loaded;
        // From the system directory only, never from the directory the program was started in.
        const HMODULE library = ::LoadLibraryExW(L"setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library != nullptr) {
            loadFunction(library, "SetupDiGetClassDevsW", loaded.getClassDevs);
            loadFunction(library, "SetupDiEnumDeviceInterfaces", loaded.enumInterfaces);
            loadFunction(library, "SetupDiGetDeviceInterfaceDetailW", loaded.getInterfaceDetail);
            loadFunction(library, "SetupDiDestroyDeviceInfoList", loaded.destroyList);
        }
        return loaded;
    }();
    return functions;
}

// The path of one device interface, or nothing when its detail record cannot be read.
std::optional<std::wstring> interfacePath(const DeviceSetupFunctions& setup, HDEVINFO devices,
                                          SP_DEVICE_INTERFACE_DATA& interfaceData) {
    DWORD requiredSize = 0;
    setup.getInterfaceDetail(devices, &interfaceData, nullptr, 0, &requiredSize, nullptr);
    // A size that cannot even hold the record's size member and an empty path is as unreadable as none.
    if (requiredSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return std::nullopt;
    }

    // Held in DWORDs for the record's alignment; the system is told the exact size it asked for.
    std::vector<DWORD> storage((requiredSize + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!setup.getInterfaceDetail(devices, &interfaceData, detail, requiredSize, nullptr, nullptr)) {
        return std::nullopt;
    }

    // The path ends at its terminating zero, and never runs past the buffer should that be missing.
    const std::size_t capacity =
        (requiredSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, capacity));
}

// Hands the readable interface paths of the present USB printer interfaces, in the system's order, to
// `visit` until it answers false. True when it was handed at least one path.
template <typename Visitor>
bool visitInterfacePaths(Visitor visit) {
    const DeviceSetupFunctions& setup = deviceSetup();
    if (!setup.complete()) {
        return false;
    }
    const HDEVINFO devices = setup.getClassDevs(&UsbPrinterLink::GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr,
                                                DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) {
        return false;
    }

    bool found = false;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!setup.enumInterfaces(devices, nullptr, &UsbPrinterLink::GUID_DEVINTERFACE_USBPRINT, index,
                                  &interfaceData)) {
            break;
        }
        if (std::optional<std::wstring> path = interfacePath(setup, devices, interfaceData)) {
            found = true;
            if (!visit(std::move(*path))) {
                break;
            }
        }
    }

    setup.destroyList(devices);
    return found;
}

} // namespace

UsbPrinterLink::UsbPrinterLink() {
    createWriteEvent();
}

UsbPrinterLink::~UsbPrinterLink() {
    closeDeviceHandle();
    isOpen = false;
    if (overlapped.hEvent != nullptr) {
        CloseHandle(overlapped.hEvent);
        overlapped.hEvent = nullptr;
    }
    devicePath.clear();
}

void UsbPrinterLink::createWriteEvent() {
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void UsbPrinterLink::closeDeviceHandle() {
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

bool UsbPrinterLink::findDevice() {
    devicePath.clear();
    return visitInterfacePaths([this](std::wstring path) {
        devicePath = std::move(path);
        return false;
    });
}

std::vector<std::wstring> UsbPrinterLink::presentDevicePaths() {
    std::vector<std::wstring> paths;
    visitInterfacePaths([&paths](std::wstring path) {
        paths.push_back(std::move(path));
        return true;
    });
    return paths;
}

bool UsbPrinterLink::open() {
    if (isOpen) {
        return true;
    }
    error = 0;
    if (!findDevice()) {
        return false;
    }
    return open(std::wstring(devicePath));
}

bool UsbPrinterLink::open(const std::wstring& interfacePath) {
    if (isOpen) {
        return true;
    }
    devicePath = interfacePath;
    error = 0;

    const HANDLE writeEvent = overlapped.hEvent;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = writeEvent;
    if (overlapped.hEvent == nullptr) {
        createWriteEvent();
    }
    // Without the event a write could not be bounded, nor its cancellation awaited before the buffer goes.
    if (overlapped.hEvent == nullptr) {
        error = GetLastError();
        return false;
    }

    handle = CreateFileW(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    isOpen = true;
    return true;
}

bool UsbPrinterLink::write(const ByteBuffer& frame) {
    // The system takes a 32-bit count: a longer frame would go out cut short, so it is refused whole.
    if (frame.empty() || handle == INVALID_HANDLE_VALUE || frame.size() > MAXDWORD) {
        return false;
    }
    const auto length = static_cast<DWORD>(frame.size());

    ResetEvent(overlapped.hEvent);
    DWORD written = 0;
    if (!WriteFile(handle, frame.data(), length, &written, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        if (WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(writeTimeout.count())) !=
            WAIT_OBJECT_0) {
            CancelIo(handle);
            // The cancelled write may still use the frame and the OVERLAPPED record until it has finished.
            WaitForSingleObject(overlapped.hEvent, INFINITE);
            // It may also have finished just before the cancellation reached it: the outcome below tells a
            // cancelled write (an error) from one that went out whole.
        }
        if (!GetOverlappedResult(handle, &overlapped, &written, FALSE)) {
            return false;
        }
    }
    return written == length;
}

void UsbPrinterLink::close() {
    closeDeviceHandle();
    isOpen = false;
}
