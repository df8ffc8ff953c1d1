/*
 * Joins the Windows parts into one station: printer interfaces from UsbPrinterLink, their arrival
 * from DeviceArrival, journal files, clocks and console stop requests. The first listing of
 * devices also sets up the arrival watch. A wait then sleeps on up to three events, for a stop, a
 * worker's wake-up and an arrival, and leaves it to the caller to look at the devices again. The
 * stop flag and its event are global because the console handler gets no context pointer; the rest
 * belongs to the station.
 */
#include "line/windows/windows_station.h"

#include "device/windows/usb_printer_link.h"

#include "line/windows/device_arrival.h"
#include "line/windows/system_reason.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

namespace {

// How often the devices present are looked at while a batch waits, where nothing tells of arrivals.
constexpr std::chrono::milliseconds pollInterval{100};

class InterfaceConnection final : public DeviceConnection {
public:
    bool write(const ByteBuffer& frame) override { return link.write(frame); }

    UsbPrinterLink link;
};

// Ctrl+C and Ctrl+Break only ask the batch to stop, and end its wait; closing the console still ends the
// program, once the handler returns.
std::atomic<bool> stopRequest{false};
// Null until catchStopRequests creates it; the handler and the waits both allow for that.
HANDLE stopEvent = nullptr;

// Runs on a thread of the system's, hence the atomic flag. The flag is set before the event, so a
// wait ended by the event finds stopRequested() already true.
BOOL WINAPI requestStop(DWORD event) {
    stopRequest = true;
    if (stopEvent != nullptr) {
        ::SetEvent(stopEvent);
    }
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

class WindowsStation final : public Station {
public:
    // Auto-reset: a wakeUp with no wait under way stays set and ends the next one, and several
    // before that wait count as one.
    WindowsStation() : woken(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~WindowsStation() override {
        arrival.reset();
        if (woken != nullptr) {
            ::CloseHandle(woken);
        }
    }
    WindowsStation(const WindowsStation&) = delete;
    WindowsStation& operator=(const WindowsStation&) = delete;

    std::vector<PresentDevice> presentDevices() override {
        // Watched from before the first look, so that what comes right after it is not missed.
        if (!watching) {
            // Set before the attempt, so a watch that could not be had is not tried again at each
            // listing; waitForDevices then polls.
            watching = true;
            arrival = watchDeviceArrival();
        }
        std::vector<PresentDevice> present;
        for (UsbPrinterLink::PresentInterface& device : UsbPrinterLink::presentInterfaces()) {
            present.push_back({std::u16string(device.path.begin(), device.path.end()),
                               std::nullopt,
                               {},
                               std::move(device.unit)});
        }
        return present;
    }

    // On failure the connection stays null and the problem is chosen from the error the link kept,
    // not from GetLastError. Codes outside the listed cases become Other, with the system's words
    // still in the reason.
    DeviceOpening openDevice(const PresentDevice& device) override {
        DeviceOpening opening;
        auto connection = std::make_unique<InterfaceConnection>();
        if (connection->link.open(std::wstring(device.path.begin(), device.path.end()))) {
            opening.connection = std::move(connection);
            return opening;
        }
        const DWORD error = connection->link.openError();
        opening.reason = systemReason(error);
        switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            opening.problem = OpenProblem::Busy;
            break;
        case ERROR_ACCESS_DENIED:
            opening.problem = OpenProblem::Permission;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
            opening.problem = OpenProblem::Gone;
            break;
        default:
            opening.problem = OpenProblem::Other;
            break;
        }
        return opening;
    }

    void waitForDevices(std::chrono::milliseconds limit) override {
        if (stopRequested()) {
            return;
        }
        // The longest single sleep depends on what tells of arrivals. For a limit of 5000 ms it is
        // 100 ms with no watch, 2000 ms with the registry watch and the full 5000 ms with
        // notifications.
        std::chrono::milliseconds most = pollInterval;
        if (arrival) {
            most = arrival->kind() == DeviceArrival::Kind::Notification
                       ? limit
                       : std::chrono::milliseconds(DeviceArrival::fallbackLook);
        }
        const auto wait = static_cast<DWORD>(std::clamp(limit, std::chrono::milliseconds(0), most).count());
        std::array<HANDLE, 3> events{};
        DWORD count = 0;
        // Events that could not be created are left out, since a null handle would make the whole
        // wait fail. Stop comes first because the lowest signalled index is the one reported.
        for (const HANDLE event : {stopEvent, woken, arrival ? arrival->event() : nullptr}) {
            if (event != nullptr) {
                events[count++] = event;
            }
        }
        const DWORD ended =
            count > 0 ? ::WaitForMultipleObjects(count, events.data(), FALSE, wait) : WAIT_TIMEOUT;
        // The range check keeps WAIT_TIMEOUT and WAIT_FAILED from being used as an index. A
        // registry notification works once, so it is armed again here, before the caller lists the
        // devices; a change during that listing then sets the event again.
        if (arrival && ended < WAIT_OBJECT_0 + count && events[ended - WAIT_OBJECT_0] == arrival->event()) {
            arrival->renew();
        }
        // With no event to wait on, the sleep keeps the caller from looping without pause.
        if (count == 0) {
            ::Sleep(wait);
        }
    }

    void wakeUp() override {
        if (woken != nullptr) {
            ::SetEvent(woken);
        }
    }

    void catchStopRequests() override {
        if (stopEvent == nullptr) {
            // Manual-reset, unlike the other events: once a stop is requested, every later wait
            // ends at once too. It is created before the handler is registered, so the handler
            // finds it in place.
            stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        }
        ::SetConsoleCtrlHandler(&requestStop, TRUE);
    }
    bool stopRequested() const override { return stopRequest.load(); }

    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point utcNow() const override { return std::chrono::system_clock::now(); }

    JournalOpening openJournal(std::u16string_view path) override { return openJournalFile(path); }
    JournalReadout readJournal(std::u16string_view path) override { return readJournalFile(path); }

    std::uint64_t processId() const override { return ::GetCurrentProcessId(); }
    std::string hostName() const override {
        std::array<char, MAX_COMPUTERNAME_LENGTH + 1> name{};
        DWORD size = static_cast<DWORD>(name.size());
        if (!::GetComputerNameA(name.data(), &size)) {
            return {};
        }
        return std::string(name.data(), size);
    }

private:
    HANDLE woken; // a worker's write ended
    bool watching = false;
    std::unique_ptr<DeviceArrival> arrival;
};

} // namespace

std::unique_ptr<Station> makeWindowsStation() {
    return std::make_unique<WindowsStation>();
}
