#pragma once

#include "device/byte_buffer.h"
#include "tests/portable/expected_bytes.h"
#include "tests/windows/virtual_devices.h"

#include <gtest/gtest.h>

#include <chrono>

// How long written bytes may take to reach a capture file, and how long a device is watched for bytes
// that must not come.
inline constexpr std::chrono::milliseconds arrivalLimit{3000};
inline constexpr std::chrono::milliseconds quietPeriod{300};

// Expects exactly these bytes at the device: all of them arrive, and nothing follows in the quiet period.
inline void expectReceived(const DeviceCapture& capture, const ByteBuffer& expected) {
    ASSERT_TRUE(capture.available());
    capture.waitForBytes(expected.size(), arrivalLimit);
    EXPECT_EQ(readable(capture.waitForBytes(expected.size() + 1, quietPeriod)), readable(expected));
}

// Expects that nothing arrives at the device.
inline void expectNothingReceived(const DeviceCapture& capture) {
    ASSERT_TRUE(capture.available());
    EXPECT_EQ(readable(capture.waitForBytes(1, quietPeriod)), "");
}
