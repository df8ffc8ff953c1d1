#pragma once

#include "device/access_problem.h"
#include "device/byte_buffer.h"
#include "line/station.h"

#include <memory>
#include <optional>
#include <string>

// The link a single write or self-test uses (workflow/provisioning.h's DeviceLink): the first device the
// station lists, opened exactly as listed.
class FirstDeviceLink {
public:
    explicit FirstDeviceLink(Station& host) : station(host) {}

    bool open();
    bool write(const ByteBuffer& frame) { return connection && connection->write(frame); }
    void close() { connection.reset(); }

    // The device the last open found, also when it could not be opened; empty when there was none.
    const std::u16string& devicePath() const { return path; }
    // Why the last open failed, when the user may not write to the device.
    const std::optional<AccessProblem>& accessRefused() const { return refusal; }

private:
    Station& station;
    std::unique_ptr<DeviceConnection> connection;
    std::u16string path;
    std::optional<AccessProblem> refusal;
};
