// Starting the program, what it shows first, real keyboard and mouse input, and the keys that end it.

#include "tests/e2e/pelimor_test.h"
#include "tests/e2e/window_capture.h"
#include "tests/e2e/window_colours.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

using namespace OperatorControls;

using namespace WindowColours;

// The dialog closes and the program ends; Wine may wait up to two seconds for the window manager.
constexpr auto exitLimit = 10s;

using StartupTest = PelimorTest;

TEST_F(StartupTest, TheWindowShowsItsFirstPageAndEnterInATextFieldEndsTheProgram) {
    EXPECT_EQ(PelimorProcess::textOf(app->mainWindow()), L"Pelimor  V16");
    EXPECT_EQ(app->text(statusLine), OperatorTexts::pageDescriptions[0].english);
    EXPECT_EQ(::SendMessageW(app->control(tabs), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(app->text(printerAlibabaCloud.port), L"1883");
    EXPECT_TRUE(::IsWindowVisible(app->control(printerAlibabaCloud.productKey)));
    EXPECT_FALSE(::IsWindowVisible(app->control(boxAlibabaCloud.productKey)));

    // Centred on the work area of its monitor, not left in the corner its template names.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(
        ::GetMonitorInfoW(::MonitorFromWindow(app->mainWindow(), MONITOR_DEFAULTTONEAREST), &monitor));
    RECT place{};
    ::GetWindowRect(app->mainWindow(), &place);
    const RECT& work = monitor.rcWork;
    ASSERT_LT(place.right - place.left, work.right - work.left);
    // As much room before as after, or one pixel more after when the difference is odd.
    const LONG sideways = (work.right - place.right) - (place.left - work.left);
    const LONG upright = (work.bottom - place.bottom) - (place.top - work.top);
    EXPECT_TRUE(sideways == 0 || sideways == 1) << "room after minus room before: " << sideways;
    EXPECT_TRUE(upright == 0 || upright == 1) << "room below minus room above: " << upright;

    const std::optional<ClientCapture> shot = ClientCapture::of(app->mainWindow());
    ASSERT_TRUE(shot);
    RECT client{};
    ::GetClientRect(app->mainWindow(), &client);
    EXPECT_EQ(shot->width(), client.right);
    EXPECT_EQ(shot->height(), client.bottom);
    const std::wstring file = e2eOutputDirectory() + L"\\pelimor-start.bmp";
    ASSERT_TRUE(shot->saveBitmap(file));
    const std::uintmax_t pixels =
        static_cast<std::uintmax_t>(shot->width()) * static_cast<std::uintmax_t>(shot->height());
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(file)), 14 + 40 + 4 * pixels);
    // What was captured is the window: its heading band on top, its background below.
    EXPECT_EQ(shot->pixel(shot->width() / 2, 4), headingBand);
    EXPECT_EQ(shot->pixel(4, 60), background);

    app->type(printerAlibabaCloud.productKey, L"pk");
    ASSERT_TRUE(app->clickWithMouse(printerAlibabaCloud.productKey));
    app->pressKey(VK_RETURN);
    DWORD exitCode = 1;
    ASSERT_TRUE(app->waitForExit(exitLimit, exitCode)) << "Enter in a text field did not end the program";
    EXPECT_EQ(exitCode, 0U);
}

TEST_F(StartupTest, EscEndsTheProgram) {
    ASSERT_TRUE(app->clickWithMouse(printerAlibabaCloud.deviceName));
    app->pressKey(VK_ESCAPE);
    DWORD exitCode = 1;
    ASSERT_TRUE(app->waitForExit(exitLimit, exitCode)) << "Esc did not end the program";
    EXPECT_EQ(exitCode, 0U);
}

TEST_F(StartupTest, ArrowKeysPickTheTabAndTheLanguage) {
    // The first tab sits at the left end of the tab control's top edge; a click there focuses the control.
    const RECT tabsPlace = app->placeOf(tabs);
    app->clickAt({tabsPlace.left + 30, tabsPlace.top + 10});
    ASSERT_TRUE(app->waitForFocus(app->control(tabs)));
    app->pressKey(VK_RIGHT);
    app->pressKey(VK_RIGHT);
    const auto selectedTab = [this] { return ::SendMessageW(app->control(tabs), TCM_GETCURSEL, 0, 0); };
    ASSERT_TRUE(eventually([&] { return selectedTab() == printerTencentCloud.index; })) << selectedTab();
    EXPECT_TRUE(eventually([this] {
        return app->text(statusLine) == OperatorTexts::pageDescriptions[printerTencentCloud.index].english;
    }));
    EXPECT_TRUE(::IsWindowVisible(app->control(printerTencentCloud.write)));
    EXPECT_FALSE(::IsWindowVisible(app->control(printerAlibabaCloud.write)));

    // The language drop-down comes before the page's fields in the tab order; Down picks its next item.
    ASSERT_TRUE(app->clickWithMouse(printerTencentCloud.productKey));
    app->pressChord({VK_SHIFT, VK_TAB});
    ASSERT_TRUE(app->waitForFocus(app->control(language)));
    app->pressKey(VK_DOWN);
    EXPECT_TRUE(eventually([this] {
        return app->text(statusLine) == OperatorTexts::pageDescriptions[printerTencentCloud.index].chinese;
    })) << "status line: "
        << testing::PrintToString(app->text(statusLine));
    EXPECT_EQ(app->text(printerTencentCloud.write), L"\u5199\u5165\u6253\u5370\u673A");
    EXPECT_EQ(app->text(printerTencentCloud.productKey), L"");
}

} // namespace
