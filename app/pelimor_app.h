#pragma once

#include "framework/application.h"

// The application: prepares the common controls and runs the main dialog modally; the program ends with it.
class CMfcPelimorApp : public CWinApp {
public:
    CMfcPelimorApp() = default;
    ~CMfcPelimorApp() override = default;

    BOOL InitInstance() override;
};

extern CMfcPelimorApp theApp;
