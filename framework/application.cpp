/*
 * Registers the application object on construction for AfxGetApp, and pumps the thread's messages
 * until WM_QUIT.
 */
#include "framework/application.h"

namespace {

CWinApp* application = nullptr;

} // namespace

CWinApp::CWinApp() {
    application = this;
}

CWinApp::~CWinApp() {
    // An object constructed later may have taken the pointer; its registration stays.
    if (application == this) {
        application = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    MSG message{};
    BOOL result = FALSE;
    while ((result = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
        // GetMessageW answers -1 on failure, which a plain non-zero test would take for a message.
        if (result == -1) {
            return -1;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

CWinApp* AfxGetApp() {
    return application;
}
