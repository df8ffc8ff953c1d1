// A long run of operator actions leaves the program's handles where they were.

#include "tests/e2e/pelimor_test.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"
#include "tests/windows/resource_census.h"

#include <iostream>

namespace {

using namespace OperatorControls;

using EnduranceTest = PelimorTest;

TEST_F(EnduranceTest, TwoHundredWritesAndLanguageSwitchesLeaveNoHandlesBehind) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    ASSERT_TRUE(app->showPage(printerAlibabaCloud.index));
    app->type(printerAlibabaCloud.productKey, L"pk");
    app->type(printerAlibabaCloud.deviceName, L"dn");

    // Alternately a write that reaches the printer, in English, and one refused for want of the secret, in
    // Chinese: the language changes after every write.
    const auto operate = [this](int round) {
        const bool complete = round % 2 == 0;
        app->type(printerAlibabaCloud.deviceSecret, complete ? L"ds" : L"");
        app->click(printerAlibabaCloud.write);
        EXPECT_EQ(app->text(statusLine), complete ? OperatorTexts::writeCompleted.english
                                                  : OperatorTexts::deviceSecretMissing.chinese)
            << "round " << round;
        app->chooseLanguage(complete ? 1 : 0);
    };

    HANDLE process = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), app->process(), ::GetCurrentProcess(), &process,
                                  PROCESS_QUERY_INFORMATION | PROCESS_DUP_HANDLE, FALSE, 0));
    for (int round = 0; round < 10; ++round) {
        operate(round);
    }
    ASSERT_TRUE(app->answers(std::chrono::milliseconds(5000)));
    const ResourceCensus before = censusOfProcess(process);
    for (int round = 0; round < 200; ++round) {
        operate(round);
    }
    ASSERT_TRUE(app->answers(std::chrono::milliseconds(5000)));
    const ResourceCensus after = censusOfProcess(process);
    ::CloseHandle(process);

    std::cout << "pelimor.exe: kernel handles (" << after.kernelMethod << ") " << before.kernelHandles
              << " -> " << after.kernelHandles << "; " << after.gdiMethod << " GDI objects "
              << before.gdiObjects << " -> " << after.gdiObjects << '\n';
    EXPECT_GT(before.kernelHandles, 0U);
    EXPECT_EQ(after.kernelHandles, before.kernelHandles);
    // Wine does not count another process's GDI objects (0 both times); workflow_tests counts them
    // in-process.
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
}

} // namespace
