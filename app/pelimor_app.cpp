/*
 * Registers the common control classes before the dialog creates its tab control, then runs the
 * dialog inside InitInstance; returning FALSE afterwards means no main message loop is started.
 */
#include "app/pelimor_app.h"

#include "app/main_dlg.h"

#include <commctrl.h>

CMfcPelimorApp theApp;

BOOL CMfcPelimorApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    EnableTaskbarInteraction(FALSE);
    SetRegistryKey(L"Pelimor");

    CMainDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
