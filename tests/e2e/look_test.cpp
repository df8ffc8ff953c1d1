// The colours the operator sees, read back from the display.

#include "tests/e2e/pelimor_test.h"
#include "tests/e2e/window_capture.h"
#include "tests/e2e/window_colours.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <commctrl.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

using namespace OperatorControls;

using namespace WindowColours;

std::string hexColor(COLORREF color) {
    char text[16] = {};
    std::snprintf(text, sizeof(text), "#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

using LookTest = PelimorTest;

TEST_F(LookTest, TheBandsTheCardAndThePrimaryButtonHaveTheirColours) {
    const std::optional<ClientCapture> captured = ClientCapture::of(app->mainWindow());
    ASSERT_TRUE(captured);
    const ClientCapture& shot = *captured;
    const int width = shot.width();
    const int height = shot.height();

    // Above the heading text, left of the language choice.
    EXPECT_EQ(hexColor(shot.pixel(width / 2, 3)), hexColor(headingBand));
    // The margin between the heading band and the tabs, and the bottom edge of the status band.
    EXPECT_EQ(hexColor(shot.pixel(4, 60)), hexColor(background));
    EXPECT_EQ(hexColor(shot.pixel(4, height - 3)), hexColor(statusBand));
    EXPECT_EQ(hexColor(shot.pixel(width / 2, height - 3)), hexColor(statusBand));

    // The page card: inside the tab control's frame, left of the first row's label.
    const RECT tabsPlace = app->placeOf(tabs);
    const RECT firstLabelRow = app->placeOf(printerAlibabaCloud.productKey);
    EXPECT_EQ(hexColor(shot.pixel(tabsPlace.left + 8, firstLabelRow.top + 2)), hexColor(card));

    // The write button, beside its caption.
    const RECT write = app->placeOf(printerAlibabaCloud.write);
    EXPECT_EQ(hexColor(shot.pixel(write.left + 8, (write.top + write.bottom) / 2)), hexColor(primaryButton));
}

TEST_F(LookTest, TheStatusTextTakesTheColourOfTheOutcome) {
    const RECT status = app->placeOf(statusLine);

    ASSERT_TRUE(app->showPage(printerAlibabaCloud.index));
    app->click(printerAlibabaCloud.write);
    ASSERT_EQ(app->text(statusLine), OperatorTexts::productKeyMissing.english);
    const std::optional<ClientCapture> failed = ClientCapture::of(app->mainWindow());
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->contains(status, failureText)) << "no pixel of " << hexColor(failureText);
    EXPECT_FALSE(failed->contains(status, successText));

    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    app->click(printerAlibabaCloud.selfTest);
    ASSERT_EQ(app->text(statusLine), OperatorTexts::selfTestSent.english);
    const std::optional<ClientCapture> succeeded = ClientCapture::of(app->mainWindow());
    ASSERT_TRUE(succeeded);
    EXPECT_TRUE(succeeded->contains(status, successText)) << "no pixel of " << hexColor(successText);
    EXPECT_FALSE(succeeded->contains(status, failureText));
}

} // namespace
