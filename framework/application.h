#pragma once

#include "framework/window.h"

#include <windows.h>

// The program's application object. Exactly one global object derives from it; the entry point finds it and
// runs InitInstance, and a message loop only when InitInstance answers TRUE.
class CWinApp {
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance();
    // The message loop; answers the exit code of WM_QUIT.
    virtual int Run();

    // Would name the registry key under which profile settings are kept; this framework keeps none.
    void SetRegistryKey(const wchar_t*) {}
    // Would let the taskbar group the program's windows; this framework adds nothing to the taskbar.
    void EnableTaskbarInteraction(BOOL) {}

    CWnd* m_pMainWnd = nullptr;
};

// The one application object, or null before it is constructed.
CWinApp* AfxGetApp();
