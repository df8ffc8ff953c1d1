#pragma once

// Dialog templates of the framework tests, besides the program's own (res/resource.h).
#define IDD_TEST_SMALL 900  // 200 x 100 dialog units at 0, 0: small enough to fit any test screen
#define IDD_TEST_PLACED 901 // 200 x 100 dialog units at 30, 20: a place of its own
