// Switching pages from the keyboard, as in the tabbed dialogs of Windows: Ctrl+Tab and Ctrl+PgDn show the
// next page, Ctrl+Shift+Tab and Ctrl+PgUp the previous one, wrapping around, from wherever the focus is.

#include "tests/e2e/pelimor_test.h"
#include "tests/windows/capture_expectations.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <chrono>
#include <initializer_list>
#include <string>

using namespace std::chrono_literals;

namespace {

using namespace OperatorControls;

// The first field of each page, which takes the focus when the page is shown from the keyboard, and its write
// button, which shows whether the page is the one shown.
struct PageControls {
    int firstField;
    int write;
};
constexpr std::array<PageControls, 5> pageControls{{
    {printerAlibabaCloud.productKey, printerAlibabaCloud.write},
    {printerSelfHosted.clientId, printerSelfHosted.write},
    {printerTencentCloud.productKey, printerTencentCloud.write},
    {boxSelfHosted.clientId, boxSelfHosted.write},
    {boxAlibabaCloud.productKey, boxAlibabaCloud.write},
}};

// A text typed on every page before the keys are tried, in a field that is not the first.
struct Typed {
    int id;
    const wchar_t* text;
};
constexpr std::array<Typed, 5> typedTexts{{
    {printerAlibabaCloud.deviceName, L"printer-0"},
    {printerSelfHosted.domain, L"broker-1.example.org"},
    {printerTencentCloud.deviceName, L"\u6253\u5370\u673A-2"},
    {boxSelfHosted.username, L"factory-3"},
    {boxAlibabaCloud.url, L"iot-4.example.com"},
}};

const std::initializer_list<WORD> ctrlTab{VK_CONTROL, VK_TAB};
const std::initializer_list<WORD> ctrlShiftTab{VK_CONTROL, VK_SHIFT, VK_TAB};
const std::initializer_list<WORD> ctrlPageDown{VK_CONTROL, VK_NEXT};
const std::initializer_list<WORD> ctrlPageUp{VK_CONTROL, VK_PRIOR};

class KeyboardTest : public PelimorTest {
protected:
    void SetUp() override {
        PelimorTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (const Typed& entry : typedTexts) {
            app->type(entry.id, entry.text);
        }
    }

    int shownPage() const {
        return static_cast<int>(::SendMessageW(app->control(tabs), TCM_GETCURSEL, 0, 0));
    }

    // Expects the page to be the one shown: its tab selected, its description in the status line, its
    // controls alone visible.
    void expectShown(int page) const {
        ASSERT_TRUE(eventually([&] { return shownPage() == page; })) << "shown: page " << shownPage();
        EXPECT_TRUE(eventually([&] {
            return app->text(statusLine) == OperatorTexts::pageDescriptions[page].english;
        })) << "status line: "
            << testing::PrintToString(app->text(statusLine));
        for (int other = 0; other < static_cast<int>(pageControls.size()); ++other) {
            EXPECT_EQ(::IsWindowVisible(app->control(pageControls[other].write)) != FALSE, other == page)
                << "page " << other;
        }
    }

    // Presses the chord and expects the page to be shown as a click on its tab shows it, with the focus on
    // its first field.
    void expectChordShows(std::initializer_list<WORD> chord, int page) const {
        app->pressChord(chord);
        ASSERT_NO_FATAL_FAILURE(expectShown(page));
        EXPECT_TRUE(app->waitForFocus(app->control(pageControls[page].firstField)));
    }

    // Clicks the page's tab and expects the page to be shown, with the focus on the tab control.
    void expectClickShows(int page) const {
        ASSERT_TRUE(app->clickTab(page)) << "no place of tab " << page;
        ASSERT_NO_FATAL_FAILURE(expectShown(page)) << "after a click on tab " << page;
        EXPECT_TRUE(app->waitForFocus(app->control(tabs)));
    }

    // The arrow key, pressed while the tab control has the focus, picks the tab beside the shown one.
    void expectArrowShows(WORD arrow, int page) const {
        app->pressKey(arrow);
        ASSERT_NO_FATAL_FAILURE(expectShown(page));
        EXPECT_TRUE(app->waitForFocus(app->control(tabs)));
    }

    // Shift+Tab from the first field reaches the language drop-down, which comes before the page's fields.
    void focusLanguageFrom(int page) const {
        ASSERT_TRUE(app->clickWithMouse(pageControls[page].firstField));
        app->pressChord({VK_SHIFT, VK_TAB});
        ASSERT_TRUE(app->waitForFocus(app->control(language)));
    }

    void expectTypedTextsKept() const {
        for (const Typed& entry : typedTexts) {
            EXPECT_EQ(app->text(entry.id), entry.text);
        }
    }
};

TEST_F(KeyboardTest, TheFourKeysSwitchPagesFromAnEditAndWrapAround) {
    ASSERT_TRUE(app->clickWithMouse(printerAlibabaCloud.productKey));
    expectChordShows(ctrlTab, printerSelfHosted.index);
    expectChordShows(ctrlPageDown, printerTencentCloud.index);
    expectChordShows(ctrlShiftTab, printerSelfHosted.index);
    expectChordShows(ctrlPageUp, printerAlibabaCloud.index);
    expectChordShows(ctrlPageUp, boxAlibabaCloud.index);
    expectChordShows(ctrlShiftTab, boxSelfHosted.index);
    expectChordShows(ctrlTab, boxAlibabaCloud.index);
    expectChordShows(ctrlPageDown, printerAlibabaCloud.index);
    expectTypedTextsKept();
}

TEST_F(KeyboardTest, TheKeysSwitchPagesFromTheLanguageDropDownAndFromAButton) {
    // Shift+Tab from the first field reaches the language drop-down, which comes before the page's fields.
    ASSERT_TRUE(app->clickWithMouse(printerAlibabaCloud.productKey));
    app->pressChord({VK_SHIFT, VK_TAB});
    ASSERT_TRUE(app->waitForFocus(app->control(language)));
    expectChordShows(ctrlPageDown, printerSelfHosted.index);
    app->pressChord({VK_SHIFT, VK_TAB});
    ASSERT_TRUE(app->waitForFocus(app->control(language)));
    expectChordShows(ctrlShiftTab, printerAlibabaCloud.index);

    // Tab from the last field of a page reaches its self-test button.
    ASSERT_TRUE(app->clickWithMouse(printerAlibabaCloud.pubTopic));
    app->pressKey(VK_TAB);
    ASSERT_TRUE(app->waitForFocus(app->control(printerAlibabaCloud.selfTest)));
    expectChordShows(ctrlTab, printerSelfHosted.index);
    ASSERT_TRUE(app->clickWithMouse(printerSelfHosted.pubTopic));
    app->pressKey(VK_TAB); // the TLS drop-down
    app->pressKey(VK_TAB); // the clean-session drop-down
    app->pressKey(VK_TAB);
    ASSERT_TRUE(app->waitForFocus(app->control(printerSelfHosted.selfTest)));
    expectChordShows(ctrlPageUp, printerAlibabaCloud.index);

    // The page's drop-downs and the language stay as they were; nothing was written or selected by the keys.
    EXPECT_EQ(::SendMessageW(app->control(language), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(::SendMessageW(app->control(printerSelfHosted.tls), CB_GETCURSEL, 0, 0), 0);
    expectTypedTextsKept();
}

// Every switch from the keyboard leaves the tabs answering the mouse, and the keys still switch after a
// click, however often the two take turns and wherever the focus was: an edit, the language drop-down, a
// page's button, or the tab control itself, whose arrow keys move between the tabs.
TEST_F(KeyboardTest, TheTabsAnswerTheMouseAfterEverySwitchFromTheKeyboard) {
    ASSERT_TRUE(app->clickWithMouse(printerAlibabaCloud.deviceName));
    ASSERT_NO_FATAL_FAILURE(expectChordShows(ctrlTab, printerSelfHosted.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(boxSelfHosted.index));
    ASSERT_NO_FATAL_FAILURE(expectChordShows(ctrlPageDown, boxAlibabaCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(printerTencentCloud.index));

    ASSERT_NO_FATAL_FAILURE(focusLanguageFrom(printerTencentCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectChordShows(ctrlShiftTab, printerSelfHosted.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(printerAlibabaCloud.index));
    ASSERT_NO_FATAL_FAILURE(focusLanguageFrom(printerAlibabaCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectChordShows(ctrlPageUp, boxAlibabaCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(printerSelfHosted.index));

    // Tab from the last field of a page reaches its self-test button (past two drop-downs on this page).
    ASSERT_TRUE(app->clickWithMouse(printerSelfHosted.pubTopic));
    for (int key = 0; key < 3; ++key) {
        app->pressKey(VK_TAB);
    }
    ASSERT_TRUE(app->waitForFocus(app->control(printerSelfHosted.selfTest)));
    ASSERT_NO_FATAL_FAILURE(expectChordShows(ctrlTab, printerTencentCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(printerAlibabaCloud.index));
    ASSERT_TRUE(app->clickWithMouse(printerAlibabaCloud.pubTopic));
    app->pressKey(VK_TAB);
    ASSERT_TRUE(app->waitForFocus(app->control(printerAlibabaCloud.selfTest)));
    ASSERT_NO_FATAL_FAILURE(expectChordShows(ctrlPageUp, boxAlibabaCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(boxSelfHosted.index));

    ASSERT_NO_FATAL_FAILURE(expectArrowShows(VK_RIGHT, boxAlibabaCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(printerSelfHosted.index));
    ASSERT_NO_FATAL_FAILURE(expectArrowShows(VK_LEFT, printerAlibabaCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(printerTencentCloud.index));
    ASSERT_NO_FATAL_FAILURE(expectChordShows(ctrlTab, boxSelfHosted.index));
    ASSERT_NO_FATAL_FAILURE(expectClickShows(printerAlibabaCloud.index));

    // Nothing was picked or written on the way.
    EXPECT_EQ(::SendMessageW(app->control(language), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(app->text(statusLine), OperatorTexts::pageDescriptions[printerAlibabaCloud.index].english);
    expectTypedTextsKept();
}

TEST_F(KeyboardTest, ASwitchFromTheKeyboardKeepsTheHoldAfterATencentCloudWrite) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    ASSERT_TRUE(app->showPage(printerTencentCloud.index));
    app->type(printerTencentCloud.productKey, L"pk");
    app->type(printerTencentCloud.deviceSecret, L"ds");
    app->click(printerTencentCloud.write);
    ASSERT_EQ(app->text(statusLine), OperatorTexts::tencentCloudApplying.english);
    ASSERT_FALSE(app->enabled(printerTencentCloud.write));

    ASSERT_TRUE(app->clickWithMouse(printerTencentCloud.productKey));
    expectChordShows(ctrlTab, boxSelfHosted.index);
    EXPECT_TRUE(app->enabled(boxSelfHosted.write));
    expectChordShows(ctrlShiftTab, printerTencentCloud.index);
    EXPECT_FALSE(app->enabled(printerTencentCloud.write));
    EXPECT_FALSE(app->enabled(printerTencentCloud.selfTest));
    EXPECT_TRUE(eventually([this] { return app->enabled(printerTencentCloud.write); }, 8s));
}

} // namespace
