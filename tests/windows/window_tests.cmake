# In-process tests of the dialog framework, the main window, the page buttons and the window painting. The
# resources bring the dialog template and the Common Controls 6 manifest into the test programs.
set(PELIMOR_WINDOW_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

# The tests that depend on the screen's DPI, compiled once: they run at the DPI of the test display, and
# under Wine once more at 144 DPI. PELIMOR_TEST_DPI in their environment says which one they run at.
add_library(pelimor_dpi_tests OBJECT
    ${PELIMOR_WINDOW_TEST_DIR}/framework_gdi_test.cpp
    ${PELIMOR_WINDOW_TEST_DIR}/framework_dialog_test.cpp
    ${PELIMOR_WINDOW_TEST_DIR}/test_dialogs.rc
    ${PELIMOR_WINDOW_TEST_DIR}/main_dialog_layout_test.cpp
    ${PELIMOR_WINDOW_TEST_DIR}/window_painting_test.cpp)
target_link_libraries(pelimor_dpi_tests PUBLIC pelimor_gui GTest::gtest)
pelimor_compile_as_test_code(pelimor_dpi_tests)

pelimor_add_gtest(window_tests
    SOURCES
        $<TARGET_OBJECTS:pelimor_dpi_tests>
        ${PELIMOR_WINDOW_TEST_DIR}/framework_message_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/framework_tab_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/main_dialog_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/modern_button_test.cpp
        ${PELIMOR_WINDOW_TEST_DIR}/switch_painting_test.cpp
    LIBRARIES pelimor_gui pelimor_resources pelimor_window_test_support
    UNMANAGED_WINDOWS)

if(CMAKE_CROSSCOMPILING)
    pelimor_add_gtest(window_tests_144dpi
        SOURCES $<TARGET_OBJECTS:pelimor_dpi_tests>
        LIBRARIES pelimor_gui pelimor_resources pelimor_window_test_support
        UNMANAGED_WINDOWS
        DPI 144)
    set_property(TEST window_tests_144dpi APPEND PROPERTY ENVIRONMENT PELIMOR_TEST_DPI=144)
endif()
