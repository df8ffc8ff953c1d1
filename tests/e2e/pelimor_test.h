#pragma once

#include "tests/e2e/pelimor_process.h"
#include "tests/windows/virtual_devices.h"

#include <gtest/gtest.h>

#include <memory>

// Starts pelimor.exe for every test, with no virtual printer present unless the test registers one and the
// pointer away from its window, and ends it afterwards.
class PelimorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testDevicesDirectory()) << "run this test through tests/windows/with-virtual-devices";
        for (std::wstring_view name : {capturedPrinterA, capturedPrinterB, stalledPrinter}) {
            ASSERT_TRUE(removeVirtualPrinter(name));
        }
        // The pointer waits in the screen's corner, outside the window (which opens centred): a control
        // that starts out under it, where an earlier test clicked, would show itself hovered.
        ::SetCursorPos(0, 0);
        app = std::make_unique<PelimorProcess>();
        ASSERT_TRUE(app->running()) << app->failure();
    }

    void TearDown() override { app.reset(); }

    std::unique_ptr<PelimorProcess> app;
};
