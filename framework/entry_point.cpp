/*
 * Starts the application object: exit code 1 without one, 0 when InitInstance declines.
 */
#include "framework/application.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    if (app->InitInstance() == FALSE) {
        return 0;
    }
    return app->Run();
}
