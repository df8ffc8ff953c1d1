#pragma once

#include "framework/window.h"

#include <windows.h>

#include <string>

// The program's application object. Exactly one global object derives from it; the entry point finds it and
// runs InitInstance, and a message loop only when InitInstance answers TRUE.
class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance();
    // The message loop; answers the exit code of WM_QUIT.
    virtual int Run();

    // Names the registry key under which profile settings would be kept. Nothing is read or written there.
    void SetRegistryKey(const wchar_t* keyName) { registryKey = keyName; }
    void EnableTaskbarInteraction(BOOL enable) { taskbarInteraction = enable != FALSE; }

    const std::wstring& applicationName() const { return appName; }
    const std::wstring& registryKeyName() const { return registryKey; }
    bool taskbarInteractionEnabled() const { return taskbarInteraction; }

    CWnd* m_pMainWnd = nullptr;

private:
    std::wstring appName;
    std::wstring registryKey;
    bool taskbarInteraction = true;
};

// The one application object, or null before it is constructed.
CWinApp* AfxGetApp();
