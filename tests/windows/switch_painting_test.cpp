// A tab switch and a language switch, made through the controls as the operator makes them, repaint the
// window once and only in its final state: no drawing shows a state on the way, no window is drawn twice, and
// every shown window that changed is drawn.

#include "app/main_dlg.h"
#include "config/text.h"
#include "framework/wide_text.h"
#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    return toUtf8(toU16(text));
}

// The first line in which a drawing's view of the dialog differs from the final one, or an empty text.
std::wstring firstDifference(const std::vector<std::wstring>& seen, const std::vector<std::wstring>& final) {
    for (size_t line = 0; line < std::max(seen.size(), final.size()); ++line) {
        const std::wstring a = line < seen.size() ? seen[line] : L"(none)";
        const std::wstring b = line < final.size() ? final[line] : L"(none)";
        if (a != b) {
            return L"drawn with \"" + a + L"\" where the end shows \"" + b + L"\"";
        }
    }
    return {};
}

std::string hexText(UINT value) {
    char text[16] = {};
    std::snprintf(text, sizeof(text), "%04X", value);
    return text;
}

std::string describe(HWND window) {
    return utf8(classNameOf(window) + L" " + std::to_wstring(GetDlgCtrlID(window)) + L" \"" +
                windowTextOf(window) + L"\"");
}

// The messages in which a window drew, in order, for a failure's message.
std::string messagesOf(const PaintLog& log, HWND window) {
    std::string messages;
    for (const PaintLog::Drawing& drawing : log.drawings()) {
        if (drawing.window == window) {
            messages += (messages.empty() ? "0x" : ", 0x") + hexText(drawing.message);
        }
    }
    return messages;
}

std::vector<HWND> childrenOf(HWND dialog) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

class SwitchPainting : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(MoveWindow(window(), 0, 0, 1000, 700, TRUE));
        pumpMessagesFor(300); // the first show and the new size are painted before anything is logged
    }

    HWND window() const { return dialog.GetSafeHwnd(); }

    // A click on a tab tells the dialog the same way.
    static void pickTab(HWND tabs, int index) {
        SendMessageW(tabs, TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
    }

    // The arrow keys move the language drop-down's selection, which it reports to the dialog.
    static void pressKey(HWND control, UINT key) {
        SendMessageW(control, WM_KEYDOWN, key, 0);
        SendMessageW(control, WM_KEYUP, key, 0xC0000000);
    }

    // Runs one switch with a paint log and checks what was drawn. `actor` is the control the operator used;
    // it may also redraw itself to echo the input, as it does in any window.
    template <typename Switch>
    void expectOneRepaintInTheFinalState(HWND actor, Switch&& makeTheSwitch) {
        std::vector<std::vector<std::wstring>> before;
        const std::vector<HWND> children = childrenOf(window());
        for (HWND child : children) {
            before.push_back(controlState(child));
        }

        PaintLog log(window());
        makeTheSwitch();
        log.pumpMessages(300);
        const std::vector<std::wstring> final = shownState(window());

        ASSERT_FALSE(log.drawings().empty()) << "nothing was repainted";
        for (const PaintLog::Drawing& drawing : log.drawings()) {
            const std::wstring difference = firstDifference(drawing.shown, final);
            EXPECT_TRUE(difference.empty()) << describe(drawing.window) << ", message " << drawing.message
                                            << ": " << std::string(difference.begin(), difference.end());
        }
        EXPECT_EQ(log.paintsOf(window()), 1) << "the background is to be erased once";

        for (size_t index = 0; index < children.size(); ++index) {
            const HWND child = children[index];
            SCOPED_TRACE(describe(child));
            if (child != actor) {
                EXPECT_LE(log.paintsOf(child), 1) << "drawn by messages " << messagesOf(log, child);
            }
            const bool changed = controlState(child) != before[index];
            if (changed && IsWindowVisible(child)) {
                EXPECT_GE(log.paintsOf(child), 1) << "changed but not repainted";
            }
            if (!IsWindowVisible(child)) {
                EXPECT_EQ(log.paintsOf(child), 0);
            }
        }
    }

    CMainDlg dialog;
};

TEST_F(SwitchPainting, ATabSwitchRepaintsOnceInTheFinalState) {
    HWND tabs = dialog.pageTabs.GetSafeHwnd();
    for (const int page : {2, 4, 1, 0}) {
        SCOPED_TRACE("to page " + std::to_string(page));
        expectOneRepaintInTheFinalState(tabs, [&] { pickTab(tabs, page); });
        ASSERT_EQ(dialog.currentPage, page);
    }
}

TEST_F(SwitchPainting, ALanguageSwitchRepaintsOnceInTheFinalState) {
    // A page whose drop-downs change their items with the language, one of them not at its first item.
    pickTab(dialog.pageTabs.GetSafeHwnd(), 1);
    SendMessageW(dialog.pages[1].fields[7]->choiceControl->GetSafeHwnd(), CB_SETCURSEL, 1, 0);
    pumpMessagesFor(300);

    HWND language = dialog.languageCombo.GetSafeHwnd();
    expectOneRepaintInTheFinalState(language, [&] { pressKey(language, VK_DOWN); });
    ASSERT_EQ(dialog.language, UiLanguage::Chinese);
    expectOneRepaintInTheFinalState(language, [&] { pressKey(language, VK_UP); });
    ASSERT_EQ(dialog.language, UiLanguage::English);
}

} // namespace
