#include "framework/dialog.h"

CDialogEx::CDialogEx(UINT dialogTemplateId, CWnd* parentWindow)
    : templateId(dialogTemplateId), parent(parentWindow) {}

CDialogEx::~CDialogEx() {
    if (HWND window = GetSafeHwnd()) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
    }
}

const MessageMap& CDialogEx::classMessageMap() {
    static constexpr MessageEntry entries[] = {
        onCommand<BN_CLICKED, IDOK, &CDialogEx::OnOK>(),
        onCommand<BN_CLICKED, IDCANCEL, &CDialogEx::OnCancel>(),
    };
    static const MessageMap map{&CWnd::classMessageMap(), entries};
    return map;
}

INT_PTR CDialogEx::DoModal() {
    modal = true;
    const INT_PTR result = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                             parent != nullptr ? parent->GetSafeHwnd() : nullptr,
                                             &CDialogEx::dialogProc, reinterpret_cast<LPARAM>(this));
    modal = false;
    return result;
}

bool CDialogEx::Create(CWnd* owner) {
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
        ::EndDialog(GetSafeHwnd(), result);
    } else {
        DestroyWindow();
    }
}

HBRUSH CDialogEx::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    const HWND controlWindow = control != nullptr ? control->GetSafeHwnd() : nullptr;
    return reinterpret_cast<HBRUSH>(::DefWindowProcW(GetSafeHwnd(), WM_CTLCOLORMSGBOX + kind,
                                                     reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                                                     reinterpret_cast<LPARAM>(controlWindow)));
}

LRESULT CDialogEx::defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam) {
    // DefDlgProc would call this dialog procedure again; what it adds for these messages is DefWindowProc's.
    return ::DefWindowProcW(GetSafeHwnd(), message, wParam, lParam);
}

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
        dialog->attach(window);
    } else {
        dialog = reinterpret_cast<CDialogEx*>(::GetWindowLongPtrW(window, DWLP_USER));
    }
    if (dialog == nullptr) {
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->detach();
        return FALSE;
    }

    // No exception may unwind through the system's frames.
    try {
        if (message == WM_INITDIALOG) {
            return dialog->OnInitDialog();
        }
        LRESULT result = 0;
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
