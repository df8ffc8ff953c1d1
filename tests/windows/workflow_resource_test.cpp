// A long shift at the window leaves no kernel handles or GDI objects behind.

#include "tests/windows/main_dialog_fixture.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"
#include "tests/windows/resource_census.h"

#include <iostream>

namespace {

using namespace OperatorControls;

TEST(ResourceCensusTest, SeesHandlesAndGdiObjectsComeAndGo) {
    const ResourceCensus before = censusOfThisProcess();
    HBRUSH brushes[3] = {::CreateSolidBrush(RGB(1, 2, 3)), ::CreateSolidBrush(RGB(4, 5, 6)),
                         ::CreateSolidBrush(RGB(7, 8, 9))};
    HANDLE events[2] = {::CreateEventW(nullptr, TRUE, FALSE, nullptr),
                        ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const ResourceCensus held = censusOfThisProcess();
    for (HBRUSH brush : brushes) {
        ::DeleteObject(brush);
    }
    for (HANDLE event : events) {
        ::CloseHandle(event);
    }
    const ResourceCensus after = censusOfThisProcess();

    EXPECT_EQ(held.gdiObjects, before.gdiObjects + 3);
    EXPECT_EQ(held.kernelHandles, before.kernelHandles + 2);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.kernelHandles, before.kernelHandles);
}

class ResourceTest : public MainDialogTest {
protected:
    // A write that reaches the device, in English, then one refused for want of the secret, in Chinese: the
    // language changes after every write. Then a repaint of everything, buttons included.
    void operate(int round) const {
        const bool complete = round % 2 == 0;
        type(printerAlibabaCloud.deviceSecret, complete ? L"ds" : L"");
        click(printerAlibabaCloud.write);
        EXPECT_EQ(status(), complete ? OperatorTexts::writeCompleted.english
                                     : OperatorTexts::deviceSecretMissing.chinese)
            << "round " << round;
        chooseLanguage(complete ? 1 : 0);
        ::RedrawWindow(window(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pumpMessages();
    }
};

TEST_F(ResourceTest, TwoHundredActionsAndLanguageSwitchesLeaveNoHandlesOrGdiObjects) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    showPage(printerAlibabaCloud.index);
    type(printerAlibabaCloud.productKey, L"pk");
    type(printerAlibabaCloud.deviceName, L"dn");

    for (int round = 0; round < 10; ++round) {
        operate(round);
    }
    const ResourceCensus before = censusOfThisProcess();
    for (int round = 0; round < 200; ++round) {
        operate(round);
    }
    const ResourceCensus after = censusOfThisProcess();

    std::cout << "kernel handles (" << after.kernelMethod << ") " << before.kernelHandles << " -> "
              << after.kernelHandles << ", GDI objects (" << after.gdiMethod << ") " << before.gdiObjects
              << " -> " << after.gdiObjects << '\n';
    EXPECT_GT(before.kernelHandles, 0U);
    EXPECT_GT(before.gdiObjects, 0U);
    EXPECT_EQ(after.kernelHandles, before.kernelHandles);
    // Anything the actions leak, they leak in at least every other round: 100 objects or more. Wine itself
    // creates the odd GDI object lazily on first use (seen: one, once), which the warm-up may not reach.
    EXPECT_LE(after.gdiObjects, before.gdiObjects + 2);
}

} // namespace
