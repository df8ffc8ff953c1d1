#pragma once

#include "app/main_dlg.h"
#include "tests/windows/capture_expectations.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/virtual_devices.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

// The real main window, created modeless inside the test process, and driven the way an operator drives
// it: text typed into edits (the edit reports the change itself), items picked in drop-downs, buttons
// clicked, tabs and the language chosen, the status line read back. No virtual printer is present unless
// a test registers one.
class MainDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Closes the window and opens a new one, as a new run of the tool would start.
    void reopenDialog();

    HWND window() const { return dialog->GetSafeHwnd(); }
    HWND control(int id) const;

    void type(int id, std::wstring_view text) const;
    std::wstring text(int id) const;
    void pick(int id, int index) const;
    // The text of the selected item of a drop-down.
    std::wstring pickedText(int id) const;
    // A click that returns once the dialog has handled it, device writes included.
    void click(int id) const;
    bool enabled(int id) const;
    void showPage(int index) const;
    // Picks the item in the language drop-down, which then tells the dialog like a real selection does.
    void chooseLanguage(int index) const;

    std::wstring status() const { return text(OperatorControls::statusLine); }
    COLORREF statusColor() const { return dialog->statusColor; }
    void expectStatus(std::wstring_view text, COLORREF color) const {
        EXPECT_EQ(status(), text);
        EXPECT_EQ(statusColor(), color);
    }

    // The prefix shown before a topic edit of page 0 or 4 (prefixes have no identifier of their own).
    std::wstring topicPrefix(PageKind page, std::u16string_view key) const;

    // Handles the messages waiting for the test's thread (painting, timers), for at least `duration`.
    static void pumpMessages(std::chrono::milliseconds duration = std::chrono::milliseconds(0));

    std::unique_ptr<CMainDlg> dialog;
};

// The window text of any window.
std::wstring windowText(HWND window);
