/*
 * Connects to the first device the station lists and holds that connection; open() returns true at
 * once while it is held.
 */
#include "cli/first_device_link.h"

#include "device/frames.h"
#include "workflow/provisioning.h"

static_assert(DeviceLink<FirstDeviceLink>);

bool FirstDeviceLink::open() {
    if (connection) {
        return true;
    }
    path.clear();
    refusal.reset();
    const std::vector<PresentDevice> present = station.presentDevices();
    if (present.empty()) {
        return false;
    }
    path = present.front().path;
    DeviceOpening opening = station.openDevice(present.front());
    connection = std::move(opening.connection);
    // Other problems leave refusal empty, though path still names the device that was tried.
    if (!connection &&
        (opening.problem == OpenProblem::Permission || opening.problem == OpenProblem::NotADevice)) {
        refusal = opening.access;
    }
    return connection != nullptr;
}
