#include "line/windows/device_arrival.h"

#include "device/windows/usb_printer_link.h"

#include <cfgmgr32.h>

namespace {

// MinGW-w64's cfgmgr32.h has the CM_NOTIFY_* types but not these functions; they are taken from cfgmgr32.dll
// at run time, which also keeps the program starting on systems without them.
using RegisterNotification = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER filter, PVOID context,
                                                PCM_NOTIFY_CALLBACK callback, PHCMNOTIFICATION notification);
using UnregisterNotification = CONFIGRET(WINAPI*)(HCMNOTIFICATION notification);

template <typename Function>
Function loaded(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

class NotifiedArrival final : public DeviceArrival {
public:
    NotifiedArrival() : changed(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~NotifiedArrival() override {
        // Never from inside the callback: here, once no callback is under way for this object any more.
        if (notification != nullptr && unregister != nullptr) {
            unregister(notification);
        }
        if (changed != nullptr) {
            ::CloseHandle(changed);
        }
    }
    NotifiedArrival(const NotifiedArrival&) = delete;
    NotifiedArrival& operator=(const NotifiedArrival&) = delete;

    bool start() {
        const HMODULE library = ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr || changed == nullptr) {
            return false;
        }
        const auto registerNotification = loaded<RegisterNotification>(library, "CM_Register_Notification");
        unregister = loaded<UnregisterNotification>(library, "CM_Unregister_Notification");
        if (registerNotification == nullptr || unregister == nullptr) {
            return false;
        }
        CM_NOTIFY_FILTER filter{};
        filter.cbSize = sizeof(filter);
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        filter.u.DeviceInterface.ClassGuid = UsbPrinterLink::GUID_DEVINTERFACE_USBPRINT;
        return registerNotification(&filter, this, &NotifiedArrival::told, &notification) == CR_SUCCESS;
    }

    HANDLE event() const override { return changed; }
    void renew() override {}
    Kind kind() const override { return Kind::Notification; }

private:
    // On a thread of the system's: only sets the event (an interface may be reported twice; the batch looks
    // at what is present anyway).
    static DWORD CALLBACK told(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION, PCM_NOTIFY_EVENT_DATA,
                               DWORD) {
        ::SetEvent(static_cast<NotifiedArrival*>(context)->changed);
        return ERROR_SUCCESS;
    }

    HANDLE changed;
    HCMNOTIFICATION notification = nullptr;
    UnregisterNotification unregister = nullptr;
};

class RegistryArrival final : public DeviceArrival {
public:
    RegistryArrival() : changed(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~RegistryArrival() override {
        if (key != nullptr) {
            ::RegCloseKey(key);
        }
        if (changed != nullptr) {
            ::CloseHandle(changed);
        }
    }
    RegistryArrival(const RegistryArrival&) = delete;
    RegistryArrival& operator=(const RegistryArrival&) = delete;

    bool start() {
        // Made when missing, so that the first interface of the class to be registered is seen too.
        if (changed == nullptr ||
            ::RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              L"System\\CurrentControlSet\\Control\\DeviceClasses\\"
                              L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                              0, nullptr, 0, KEY_NOTIFY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            key = nullptr;
            return false;
        }
        return arm();
    }

    HANDLE event() const override { return changed; }
    void renew() override { arm(); }
    Kind kind() const override { return Kind::RegistryKey; }

private:
    bool arm() {
        return ::RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                         changed, TRUE) == ERROR_SUCCESS;
    }

    HANDLE changed;
    HKEY key = nullptr;
};

} // namespace

bool runsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::unique_ptr<DeviceArrival> watchDeviceArrival() {
    if (!runsUnderWine()) {
        auto notified = std::make_unique<NotifiedArrival>();
        if (notified->start()) {
            return notified;
        }
    }
    auto registry = std::make_unique<RegistryArrival>();
    if (registry->start()) {
        return registry;
    }
    return nullptr;
}
