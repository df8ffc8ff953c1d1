/*
 * Creates dialogs from template resources and feeds their messages into the framework's message
 * maps. Windows creates modal and modeless dialogs alike as modeless; DoModal adds a disabled
 * owner and a message loop of its own. The object's pointer travels through the creation parameter
 * into DWLP_USER, where dialogProc finds it for later messages until WM_NCDESTROY clears it. In
 * the modal case EndDialog only hides the window and sets a flag, and DoModal destroys the window
 * once its loop has seen that flag.
 */
#include "framework/dialog.h"

#include <cstddef>
#include <cstring>

namespace {

// Whether the dialog template gives no position of its own: 0, 0 and no centring style, in either the
// extended or the plain template format.
bool templateLeavesPlaceOpen(UINT templateId) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    const HGLOBAL loaded = resource != nullptr ? ::LoadResource(instance, resource) : nullptr;
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return false;
    }
    const DWORD size = ::SizeofResource(instance, resource);
    const auto* words = static_cast<const WORD*>(data);
    // DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, helpID, exStyle, style, cDlgItems, x, y, ...
    constexpr std::size_t extendedStyleWord = 6;
    constexpr std::size_t extendedXWord = 9;
    // Eleven words, 22 bytes, must be there because y is word 10.
    if (size >= (extendedXWord + 2) * sizeof(WORD) && words[0] == 1 && words[1] == 0xFFFF) {
        DWORD style = 0;
        // The style is a DWORD at byte 12; copying it avoids any demand on the resource's
        // alignment.
        std::memcpy(&style, words + extendedStyleWord, sizeof(style));
        return (style & DS_CENTER) == 0 && words[extendedXWord] == 0 && words[extendedXWord + 1] == 0;
    }
    if (size >= sizeof(DLGTEMPLATE)) {
        DLGTEMPLATE plain{};
        std::memcpy(&plain, data, sizeof(plain));
        return (plain.style & DS_CENTER) == 0 && plain.x == 0 && plain.y == 0;
    }
    return false;
}

// Centres the window on the work area of its monitor. A window larger than the work area keeps its top left
// corner inside it, so that its caption stays within reach.
void centreOnMonitor(HWND window) {
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the structure's size is set first.
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    RECT place{};
    ::GetWindowRect(window, &place);
    const RECT& work = monitor.rcWork;
    const auto centred = [](LONG from, LONG to, LONG length) {
        // In a work area from 0 to 1000 a length of 600 starts at 200; a length of 1200 would
        // start at -100 and is raised to 0.
        const LONG start = from + (to - from - length) / 2;
        return start < from ? from : start;
    };
    const LONG x = centred(work.left, work.right, place.right - place.left);
    const LONG y = centred(work.top, work.bottom, place.bottom - place.top);
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

CDialogEx::CDialogEx(UINT dialogTemplateId, CWnd* parentWindow)
    : templateId(dialogTemplateId), parent(parentWindow) {}

CDialogEx::~CDialogEx() {
    // Cleared before the base destructor destroys the window, so that dialogProc finds no object
    // for the messages of that destruction.
    if (HWND window = GetSafeHwnd()) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
    }
}

const MessageMap& CDialogEx::classMessageMap() {
    // Esc arrives as IDCANCEL even without such a button, its notification code 0 being equal to
    // BN_CLICKED.
    static constexpr MessageEntry entries[] = {
        onCommand<BN_CLICKED, IDOK, &CDialogEx::OnOK>(),
        onCommand<BN_CLICKED, IDCANCEL, &CDialogEx::OnCancel>(),
    };
    static const MessageMap map{&CWnd::classMessageMap(), entries};
    return map;
}

INT_PTR CDialogEx::DoModal() {
    modal = true;
    endRequested = false;
    // Stays the answer when the loop ends without EndDialog, as on WM_QUIT.
    modalResult = -1;
    const HWND owner = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    if (::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner,
                             &CDialogEx::dialogProc, reinterpret_cast<LPARAM>(this)) == nullptr) {
        modal = false;
        return -1;
    }
    // The owner takes no input while the dialog runs, as with any modal dialog.
    const bool ownerDisabled = owner != nullptr && ::EnableWindow(owner, FALSE) == FALSE;
    runModalLoop();
    // EnableWindow answers whether the window was disabled before, so an owner that was already
    // disabled is left that way.
    if (ownerDisabled) {
        // Enabled before the dialog goes, so that the owner becomes the active window again.
        ::EnableWindow(owner, TRUE);
    }
    // Does nothing if the window has gone already, because detach has cleared the handle.
    DestroyWindow();
    modal = false;
    return modalResult;
}

void CDialogEx::runModalLoop() {
    MSG message{};
    // OnInitDialog may already have called EndDialog during creation; then no message is fetched
    // at all.
    while (!endRequested && hasWindow()) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT ends the dialog and goes on to whatever loop runs outside it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        // GetMessageW failed and the message holds nothing to dispatch.
        if (got == -1) {
            return;
        }
        // IsDialogMessageW dispatches what it handles itself, so only the remaining messages are
        // translated and dispatched here.
        if (!PreTranslateMessage(message) && !::IsDialogMessageW(GetSafeHwnd(), &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

bool CDialogEx::Create(CWnd* owner) {
    // A null owner keeps the parent given to the constructor.
    if (owner != nullptr) {
        parent = owner;
    }
    modal = false;
    return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                parent != nullptr ? parent->GetSafeHwnd() : nullptr, &CDialogEx::dialogProc,
                                reinterpret_cast<LPARAM>(this)) != nullptr;
}

BOOL CDialogEx::OnInitDialog() {
    return TRUE;
}

void CDialogEx::OnOK() {
    EndDialog(IDOK);
}

void CDialogEx::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialogEx::EndDialog(INT_PTR result) {
    if (modal) {
        // The loop ends after this message; DoModal destroys the window.
        modalResult = result;
        endRequested = true;
        ShowWindow(SW_HIDE);
    } else {
        // No loop waits for a modeless dialog, so its window goes at once and the result is
        // dropped.
        DestroyWindow();
    }
}

bool CDialogEx::PreTranslateMessage(MSG&) {
    return false;
}

void CDialogEx::GotoDlgCtrl(const CWnd& control) {
    // TRUE says that wParam is the handle of the control to focus, not a direction to the next or
    // previous one.
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control.GetSafeHwnd()), TRUE);
}

HBRUSH CDialogEx::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    const HWND controlWindow = control != nullptr ? control->GetSafeHwnd() : nullptr;
    // The WM_CTLCOLOR messages are consecutive, so adding the kind to the first gives the message
    // back: kind 6 becomes WM_CTLCOLORSTATIC.
    return reinterpret_cast<HBRUSH>(::DefWindowProcW(GetSafeHwnd(), WM_CTLCOLORMSGBOX + kind,
                                                     reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                                                     reinterpret_cast<LPARAM>(controlWindow)));
}

BOOL CDialogEx::initDialog() {
    const RECT before = GetWindowRect();
    const BOOL result = OnInitDialog();
    const RECT after = GetWindowRect();
    // Only the top left corner counts: a dialog that OnInitDialog merely resized is still centred,
    // with its new size.
    const bool moved = after.left != before.left || after.top != before.top;
    // OnInitDialog may have destroyed the window, hence the check before centring.
    if (hasWindow() && !moved && templateLeavesPlaceOpen(templateId)) {
        centreOnMonitor(GetSafeHwnd());
    }
    return result;
}

LRESULT CDialogEx::defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
    // DefDlgProc would call this dialog procedure again; what it adds for these messages is DefWindowProc's.
    return ::DefWindowProcW(GetSafeHwnd(), message, wParam, lParam);
}

// For these messages Windows reads the result from the dialog procedure's return value; for others
// that value only says whether the message was handled, and the result goes into DWLP_MSGRESULT.
bool CDialogEx::returnsResultDirectly(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

INT_PTR CALLBACK CDialogEx::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialogEx* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CDialogEx*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Attached but not subclassed: messages already come through this procedure, and
        // originalProc stays null.
        dialog->attach(window);
    } else {
        dialog = reinterpret_cast<CDialogEx*>(::GetWindowLongPtrW(window, DWLP_USER));
    }
    // Messages such as WM_SETFONT can arrive before WM_INITDIALOG has stored the pointer; they are
    // left to the dialog manager.
    if (dialog == nullptr) {
        return FALSE;
    }
    // The window's last message: the object must drop the handle here, since Windows may reuse it
    // afterwards.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->detach();
        return FALSE;
    }

    // No exception may unwind through the system's frames.
    try {
        // Bypasses the message map; the BOOL returned tells Windows whether to set the default
        // focus.
        if (message == WM_INITDIALOG) {
            return dialog->initDialog();
        }
        LRESULT result = 0;
        // FALSE leaves an unhandled message to the dialog manager's default processing.
        if (!dialog->dispatchMessage(message, wParam, lParam, result)) {
            return FALSE;
        }
        if (returnsResultDirectly(message)) {
            return static_cast<INT_PTR>(result);
        }
        ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
