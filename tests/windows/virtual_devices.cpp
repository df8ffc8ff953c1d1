/*
 * Makes a USB printer interface appear and vanish by writing and deleting registry keys under
 * HKEY_LOCAL_MACHINE, and reads back what a device's capture file received. The device name is
 * built into the instance ID, two key paths and the device path, which have to agree with one
 * another. Adding and removing both check the name first, because it ends up in a key that is
 * deleted with its whole tree. A DeviceCapture works apart from the registry: it notes the file's
 * size when made and later returns only what lies beyond it.
 */
#include "tests/windows/virtual_devices.h"

#include <windows.h>

#include <algorithm>
#include <vector>
#include <array>
#include <cwctype>
#include <initializer_list>
#include <thread>

namespace {

// Part of the interface key, of the symbolic link stored under it and of virtualPrinterPath, so a
// change here moves all three together.
constexpr std::wstring_view interfaceClass = L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr std::wstring_view printerSetupClass = L"{4d36e979-e325-11ce-bfc1-08002be10318}";
constexpr std::wstring_view hardwareId = L"VID_0000&PID_0001";

// A backslash or # in the name would change the shape of the keys. An empty name would make
// enumKey end at the parent of every device with this hardware ID, and a removal would delete them
// all.
bool isAllowedName(std::wstring_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
    });
}

// Adds no separators; callers supply the backslashes and # signs themselves.
std::wstring join(std::initializer_list<std::wstring_view> parts) {
    std::wstring text;
    for (std::wstring_view part : parts) {
        text += part;
    }
    return text;
}

std::wstring instanceId(std::wstring_view name) {
    return join({L"USB\\", hardwareId, L"\\", name});
}

std::wstring enumKey(std::wstring_view name) {
    return join({L"System\\CurrentControlSet\\Enum\\", instanceId(name)});
}

// A backslash separates registry keys, so the device path is spelled with # instead: PELIMORA
// gives a key that starts with ##?#USB#VID_0000&PID_0001#PELIMORA#.
std::wstring interfaceKey(std::wstring_view name) {
    return join({L"System\\CurrentControlSet\\Control\\DeviceClasses\\", interfaceClass, L"\\##?#USB#",
                 hardwareId, L"#", name, L"#", interfaceClass});
}

// Opens or creates a key for writing and closes it at the end. A failed open is kept as a null
// handle and comes out as false from the setters, so a caller can construct and write in one
// expression.
class RegistryKey {
public:
    explicit RegistryKey(const std::wstring& path) {
        // Creates missing parent keys as well, so a deep path such as the interface's Control key
        // needs no steps of its own.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr) != ERROR_SUCCESS) {
            key = nullptr;
        }
    }
    ~RegistryKey() {
        if (key != nullptr) {
            RegCloseKey(key);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool setText(const wchar_t* valueName, const std::wstring& text) const {
        // The registry wants the size in bytes with the ending null included: "USB" is 4
        // characters of 2 bytes, so 8.
        const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        return key != nullptr &&
               RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size) ==
                   ERROR_SUCCESS;
    }
    bool setNumber(const wchar_t* valueName, DWORD number) const {
        return key != nullptr &&
               RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                              sizeof(number)) == ERROR_SUCCESS;
    }

private:
    HKEY key = nullptr;
};

bool keyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Deletes the keys until none of them is left. Wine's setupapi writes a device's keys while it lists the
// device (it makes the device's key and sets its class in it), so a program that lists devices while one is
// taken away can make a key again right after it was deleted, or a subkey under one being deleted, which then
// cannot be. A unit the system takes away is gone at once; here it is gone once its keys are.
bool deleteTrees(const std::vector<std::wstring>& paths) {
    constexpr int mostRounds = 100;
    for (int round = 0; round < mostRounds; ++round) {
        for (const std::wstring& path : paths) {
            // The result is not needed: a key that was absent is fine, and one that could not be
            // deleted is found by the check below and tried again.
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
        }
        // All keys have to be gone at the same check. If one came back, the next round deletes
        // every path again.
        if (std::none_of(paths.begin(), paths.end(), keyExists)) {
            return true;
        }
        Sleep(1); // the listing that made them again ends meanwhile
    }
    return false;
}

bool writeRegistration(std::wstring_view name, std::wstring_view location) {
    // The chain below stops at the first write that fails, so an incomplete device is never marked
    // as linked. An empty location skips its value and counts as success.
    const std::wstring deviceInterface = interfaceKey(name);
    // The interface counts as present once it is linked, so the link is written last.
    return RegistryKey(enumKey(name)).setText(L"ClassGUID", std::wstring(printerSetupClass)) &&
           (location.empty() ||
            RegistryKey(enumKey(name)).setText(L"LocationInformation", std::wstring(location))) &&
           RegistryKey(enumKey(name)).setText(L"DeviceDesc", L"Virtual printer") &&
           RegistryKey(enumKey(name)).setText(L"Class", L"USB") &&
           RegistryKey(deviceInterface).setText(L"DeviceInstance", instanceId(name)) &&
           RegistryKey(deviceInterface + L"\\#")
               .setText(L"SymbolicLink",
                        join({L"\\\\?\\USB#", hardwareId, L"#", name, L"#", interfaceClass})) &&
           RegistryKey(deviceInterface + L"\\#\\Control").setNumber(L"Linked", 1);
}

// All bytes of the file from the offset on; empty when it cannot be read.
ByteBuffer readFrom(const std::wstring& path, std::uint64_t offset) {
    ByteBuffer bytes;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
        std::array<std::uint8_t, 4096> chunk{};
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with zero bytes, so the count ends the loop. An
        // offset at or past the end gives an empty result the same way.
        while (ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        }
    }
    CloseHandle(file);
    return bytes;
}

std::optional<std::uint64_t> fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        return std::nullopt;
    }
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. A high part of 1
    // and a low part of 5 give 4294967301.
    return (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
}

} // namespace

bool addVirtualPrinter(std::wstring_view name, std::wstring_view location) {
    if (!isAllowedName(name)) {
        return false;
    }
    if (!writeRegistration(name, location)) {
        // A failed registration may have written some of its keys already; they are taken out
        // again.
        removeVirtualPrinter(name);
        return false;
    }
    return true;
}

bool removeVirtualPrinter(std::wstring_view name) {
    if (!isAllowedName(name)) {
        return false;
    }
    // The interface first: once it is gone, nothing lists the device any more.
    return deleteTrees({interfaceKey(name), enumKey(name)});
}

std::wstring virtualPrinterPath(std::wstring_view name) {
    std::wstring path = join({L"\\\\?\\USB#", hardwareId, L"#", name, L"#", interfaceClass});
    std::transform(path.begin(), path.end(), path.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    return path;
}

ScopedVirtualPrinter::ScopedVirtualPrinter(std::wstring_view deviceName, std::wstring_view location)
    : name(deviceName), isAdded(addVirtualPrinter(deviceName, location)) {}

ScopedVirtualPrinter::~ScopedVirtualPrinter() {
    // A failed add has already cleaned up after itself.
    if (isAdded) {
        removeVirtualPrinter(name);
    }
}

std::optional<std::wstring> testDevicesDirectory() {
    // Without a buffer the call returns the size including the ending null; the second call
    // returns the length without it. For C:\t these are 5 and 4, hence the final resize to 4.
    const DWORD length = GetEnvironmentVariableW(L"PELIMOR_TEST_DEVICES", nullptr, 0);
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring directory(length, L'\0');
    const DWORD copied = GetEnvironmentVariableW(L"PELIMOR_TEST_DEVICES", directory.data(), length);
    // Zero means the variable is empty or gone; a count not below the buffer size means it grew
    // between the two calls.
    if (copied == 0 || copied >= length) {
        return std::nullopt;
    }
    directory.resize(copied);
    return directory;
}

DeviceCapture::DeviceCapture(std::wstring_view name) {
    const std::optional<std::wstring> directory = testDevicesDirectory();
    if (!directory || !isAllowedName(name)) {
        return;
    }
    const std::wstring path = join({*directory, L"\\", name, L".capture"});
    // Without a capture file both members keep their defaults, and available() is false.
    if (const std::optional<std::uint64_t> size = fileSize(path)) {
        file = path;
        start = *size;
    }
}

ByteBuffer DeviceCapture::waitForBytes(std::size_t count, std::chrono::milliseconds limit) const {
    if (!file) {
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const std::optional<std::uint64_t> size = fileSize(*file);
        // With a start of 100 and a count of 32 the wait ends at a size of 132. The size is looked
        // at before the clock, so even a zero limit checks once.
        const bool enough = size && *size >= start + count;
        if (enough || std::chrono::steady_clock::now() >= deadline) {
            return readFrom(*file, start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
