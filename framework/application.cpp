#include "framework/application.h"

#include <filesystem>

namespace {

CWinApp* application = nullptr;

std::wstring executableName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).stem().wstring();
}

} // namespace

CWinApp::CWinApp(const wchar_t* name) : appName(name != nullptr ? name : executableName()) {
    application = this;
}

CWinApp::~CWinApp() {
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
