# In-process tests of the operator's workflows: the real main window, created modeless in the test, driven
# through its controls against virtual USB printers.
pelimor_add_gtest(workflow_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/main_dialog_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/resource_census.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_write_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_outcome_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_topic_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_language_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_resource_test.cpp
    LIBRARIES pelimor_gui pelimor_resources pelimor_test_devices
    WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/with-virtual-devices
    LOCK wine_devices)

if(CMAKE_CROSSCOMPILING)
    # With no window manager on the test display, Wine waits two seconds for a window manager's answer each
    # time a managed top-level window is hidden or destroyed, and these tests close the main window after
    # every test. Wine reads whether the windows of a program are managed when the program starts, so the
    # setting for this executable is made before it runs.
    add_test(NAME workflow_tests_unmanaged_windows
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-exec reg add
                     "HKCU\\Software\\Wine\\AppDefaults\\workflow_tests.exe\\X11 Driver" /v Managed /d N /f)
    set_tests_properties(workflow_tests_unmanaged_windows PROPERTIES
        FIXTURES_REQUIRED wine FIXTURES_SETUP workflow_windows ENVIRONMENT "${PELIMOR_WINE_ENVIRONMENT}")
    set_tests_properties(workflow_tests PROPERTIES FIXTURES_REQUIRED "wine;workflow_windows")
endif()
