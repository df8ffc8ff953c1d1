# In-process tests of the dialog framework, the main window, the page buttons and the window painting. The
# resources bring the dialog template and the Common Controls 6 manifest into the test programs.
set(PELIMOR_WINDOW_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

pelimor_add_gtest(window_tests
    SOURCES
        ${PELIMOR_WINDOW_TEST_DIR}/window_test_support.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/framework_message_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/framework_gdi_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/framework_dialog_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/framework_tab_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/test_dialogs.rc
        ${PELIMOR_WINDOW_TEST_DIR}/main_dialog_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/main_dialog_layout_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/modern_button_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/window_painting_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/switch_painting_test.cpp
    LIBRARIES pelimor_gui pelimor_resources
    UNMANAGED_WINDOWS)

# The DPI-dependent tests once more on a 144-DPI screen, in a copy of the Wine prefix (at-dpi).
if(CMAKE_CROSSCOMPILING)
    pelimor_add_gtest(window_tests_144dpi
        SOURCES
            ${PELIMOR_WINDOW_TEST_DIR}/window_test_support.cpp
            ${PELIMOR_WINDOW_TEST_DIR}/framework_gdi_test.cpp
            ${PELIMOR_WINDOW_TEST_DIR}/framework_dialog_test.cpp
            ${PELIMOR_WINDOW_TEST_DIR}/test_dialogs.rc
            ${PELIMOR_WINDOW_TEST_DIR}/main_dialog_layout_test.cpp
            ${PELIMOR_WINDOW_TEST_DIR}/window_painting_test.cpp
        LIBRARIES pelimor_gui pelimor_resources
        WRAPPER ${PELIMOR_WINDOW_TEST_DIR}/at-dpi
        SHOWS_WINDOWS)
    target_compile_definitions(window_tests_144dpi PRIVATE PELIMOR_TEST_DPI=144)
    set_property(TEST window_tests_144dpi APPEND PROPERTY ENVIRONMENT PELIMOR_TEST_DPI=144)
endif()
