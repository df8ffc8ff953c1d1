#include "device/windows/usb_printer_link.h"

#include "device/frames.h"
#include "device/unit_attributes.h"

#include <cfgmgr32.h>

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
    // For the units behind the devices.
    decltype(&SetupDiGetDeviceInstanceIdW) instanceId = nullptr;
    decltype(&SetupDiGetDeviceRegistryPropertyW) property = nullptr;
    decltype(&CM_Get_Parent) parent = nullptr;
    decltype(&CM_Get_Device_IDW) deviceId = nullptr;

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
            loadFunction(library, "SetupDiGetDeviceInstanceIdW", loaded.instanceId);
            loadFunction(library, "SetupDiGetDeviceRegistryPropertyW", loaded.property);
        }
        const HMODULE configuration =
            ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (configuration != nullptr) {
            loadFunction(configuration, "CM_Get_Parent", loaded.parent);
            loadFunction(configuration, "CM_Get_Device_IDW", loaded.deviceId);
        }
        return loaded;
    }();
    return functions;
}

// The path of one device interface, or nothing when its detail record cannot be read; `device` is its device.
std::optional<std::wstring> interfacePath(const DeviceSetupFunctions& setup, HDEVINFO devices,
                                          SP_DEVICE_INTERFACE_DATA& interfaceData, SP_DEVINFO_DATA& device) {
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
    device = SP_DEVINFO_DATA{};
    device.cbSize = sizeof(device);
    if (!setup.getInterfaceDetail(devices, &interfaceData, detail, requiredSize, nullptr, &device)) {
        return std::nullopt;
    }

    // The path ends at its terminating zero, and never runs past the buffer should that be missing.
    const std::size_t capacity =
        (requiredSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, capacity));
}

// UTF-8 of a text the system gave, checked as any text from a unit; empty when it is not fit.
std::string unitText(std::wstring_view text) {
    if (text.empty() || text.size() > longestUnitText) {
        return {};
    }
    std::string bytes(text.size() * 3, '\0');
    const int length =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                              bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    bytes.resize(static_cast<std::size_t>(length));
    return checkedUnitText(bytes).value_or(std::string());
}

// A text property of the device (the first string of a list), as the system gives it.
std::wstring deviceProperty(const DeviceSetupFunctions& setup, HDEVINFO devices, SP_DEVINFO_DATA& device,
                            DWORD property) {
    std::vector<WCHAR> text(512, L'\0');
    DWORD type = 0;
    if (setup.property == nullptr ||
        !setup.property(devices, &device, property, &type, reinterpret_cast<BYTE*>(text.data()),
                        static_cast<DWORD>((text.size() - 2) * sizeof(WCHAR)), nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ)) {
        return {};
    }
    return std::wstring(text.data(), wcsnlen(text.data(), text.size()));
}

std::wstring instanceIdOf(const DeviceSetupFunctions& setup, HDEVINFO devices, SP_DEVINFO_DATA& device) {
    std::vector<WCHAR> id(512, L'\0');
    if (setup.instanceId == nullptr ||
        !setup.instanceId(devices, &device, id.data(), static_cast<DWORD>(id.size() - 1), nullptr)) {
        return {};
    }
    return std::wstring(id.data(), wcsnlen(id.data(), id.size()));
}

// The unit behind a USB printer interface's device.
UnitFacts unitOf(const DeviceSetupFunctions& setup, HDEVINFO devices, SP_DEVINFO_DATA& device) {
    UnitFacts unit;
    std::optional<UsbInstanceId> id = parseUsbInstanceId(unitText(instanceIdOf(setup, devices, device)));
    if (id && id->compositeInterface && setup.parent != nullptr && setup.deviceId != nullptr) {
        // One interface of a composite device: the USB device, with its serial number, is its parent.
        DEVINST parent = 0;
        std::vector<WCHAR> parentId(512, L'\0');
        if (setup.parent(&parent, device.DevInst, 0) == CR_SUCCESS &&
            setup.deviceId(parent, parentId.data(), static_cast<ULONG>(parentId.size() - 1), 0) ==
                CR_SUCCESS) {
            id = parseUsbInstanceId(
                unitText(std::wstring(parentId.data(), wcsnlen(parentId.data(), parentId.size()))));
        }
    }
    if (id) {
        unit.vendorId = id->vendorId;
        unit.productId = id->productId;
        unit.serial = id->serial;
        unit.serialSource =
            unit.serial.empty() ? UnitFacts::SerialSource::None : UnitFacts::SerialSource::Usb;
    }
    unit.slot = unitText(deviceProperty(setup, devices, device, SPDRP_LOCATION_PATHS));
    if (unit.slot.empty()) {
        unit.slot = unitText(deviceProperty(setup, devices, device, SPDRP_LOCATION_INFORMATION));
    }
    unit.manufacturer = unitText(deviceProperty(setup, devices, device, SPDRP_MFG));
    unit.productName = unitText(deviceProperty(setup, devices, device, SPDRP_FRIENDLYNAME));
    if (unit.productName.empty()) {
        unit.productName = unitText(deviceProperty(setup, devices, device, SPDRP_DEVICEDESC));
    }
    return unit;
}

// Hands the readable interface paths of the present USB printer interfaces, in the system's order, to
// `visit` (with the device list and the interface's device) until it answers false. True when it was
// handed at least one path.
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
        SP_DEVINFO_DATA device{};
        if (std::optional<std::wstring> path = interfacePath(setup, devices, interfaceData, device)) {
            found = true;
            if (!visit(std::move(*path), devices, device)) {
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
    return visitInterfacePaths([this](std::wstring path, HDEVINFO, SP_DEVINFO_DATA&) {
        devicePath = std::move(path);
        return false;
    });
}

std::vector<std::wstring> UsbPrinterLink::presentDevicePaths() {
    std::vector<std::wstring> paths;
    visitInterfacePaths([&paths](std::wstring path, HDEVINFO, SP_DEVINFO_DATA&) {
        paths.push_back(std::move(path));
        return true;
    });
    return paths;
}

std::vector<UsbPrinterLink::PresentInterface> UsbPrinterLink::presentInterfaces() {
    std::vector<PresentInterface> present;
    visitInterfacePaths([&present](std::wstring path, HDEVINFO devices, SP_DEVINFO_DATA& device) {
        present.push_back({std::move(path), unitOf(deviceSetup(), devices, device)});
        return true;
    });
    return present;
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
