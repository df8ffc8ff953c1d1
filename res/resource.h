#ifndef PELIMOR_RES_RESOURCE_H
#define PELIMOR_RES_RESOURCE_H

// Identifiers of the program's resources, shared by pelimor.rc and the C++ code.

#define IDD_MAIN 100      // main dialog template
#define IDI_MAIN 101      // icon group
#define IDS_APP_TITLE 102 // string: the program's name

#endif
