/*
 * Drives the real main dialog from the test's own thread by sending it window messages, and reads
 * the outcome back from its controls. SetUp clears the virtual printers and opens a fresh dialog,
 * and the helpers then find controls by identifier under that dialog's window. Sent messages are
 * handled before the helper returns, while posted messages and timers wait until pumpMessages
 * dispatches them.
 */
#include "tests/windows/main_dialog_fixture.h"

#include "tests/windows/operator_controls.h"

#include <commctrl.h>

#include <initializer_list>

// Runs once for the suite, since the tab control's window class must be registered before a dialog
// that contains one is created.
void MainDialogTest::SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);
}

void MainDialogTest::SetUp() {
    ASSERT_TRUE(testDevicesDirectory()) << "run this test through tests/windows/with-virtual-devices";
    // No device is present unless a test adds it; a run cut short may have left one behind.
    for (std::wstring_view name : {capturedPrinterA, capturedPrinterB, stalledPrinter}) {
        ASSERT_TRUE(removeVirtualPrinter(name));
    }
    reopenDialog();
}

void MainDialogTest::reopenDialog() {
    // The old dialog is destroyed first; assigning straight away would build the second one while
    // the first still existed.
    dialog.reset();
    dialog = std::make_unique<CMainDlg>();
    ASSERT_TRUE(dialog->Create());
    pumpMessages();
}

void MainDialogTest::TearDown() {
    dialog.reset();
    // Handles what is still queued after the window is gone, so that it does not run in the middle
    // of the next test.
    pumpMessages();
}

HWND MainDialogTest::control(int id) const {
    HWND found = ::GetDlgItem(window(), id);
    EXPECT_NE(found, nullptr) << "no control " << id;
    return found;
}

void MainDialogTest::type(int id, std::wstring_view text) const {
    // The view need not end in a null character, but WM_SETTEXT reads up to one.
    const std::wstring copy(text);
    ::SendMessageW(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

std::wstring windowText(HWND control) {
    // One place more for the terminator: "abc" needs a buffer of 4 and is cut back to the 3
    // characters copied.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    const int length = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

std::wstring MainDialogTest::text(int id) const {
    return windowText(control(id));
}

// CB_SETCURSEL sends the parent no CBN_SELCHANGE, so the dialog is not told of this pick;
// chooseLanguage sends that notification itself.
void MainDialogTest::pick(int id, int index) const {
    ::SendMessageW(control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::wstring MainDialogTest::pickedText(int id) const {
    HWND combo = control(id);
    // With nothing selected the index is CB_ERR, for which the length query fails too, and the
    // result is empty.
    const auto index = static_cast<WPARAM>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) {
        return {};
    }
    std::wstring item(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length));
    return item;
}

void MainDialogTest::click(int id) const {
    ::SendMessageW(control(id), BM_CLICK, 0, 0);
}

bool MainDialogTest::enabled(int id) const {
    return ::IsWindowEnabled(control(id)) != FALSE;
}

void MainDialogTest::showPage(int index) const {
    // Like a click on the tab: the tab control tells the dialog of the new selection.
    ::SendMessageW(control(OperatorControls::tabs), TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
    ASSERT_EQ(::SendMessageW(control(OperatorControls::tabs), TCM_GETCURSEL, 0, 0), index);
    ASSERT_EQ(dialog->currentPage, index);
}

void MainDialogTest::chooseLanguage(int index) const {
    HWND combo = control(OperatorControls::language);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(window(), WM_COMMAND, MAKEWPARAM(1002, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

std::wstring MainDialogTest::topicPrefix(PageKind kind, std::u16string_view key) const {
    for (const auto& field : dialog->page(kind).fields) {
        if (field->key == key && field->prefixControl != nullptr) {
            return windowText(field->prefixControl->GetSafeHwnd());
        }
    }
    ADD_FAILURE() << "no topic prefix on page " << static_cast<int>(kind);
    return {};
}

void MainDialogTest::pumpMessages(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (true) {
        MSG message{};
        // The queue is emptied before the time is checked, so a duration of zero still handles
        // what is waiting.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) {
            return;
        }
        // The cast drops fractions: 0.4 ms left would become a wait of 0 and a busy loop, so one
        // millisecond is added.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait), QS_ALLINPUT);
    }
}
