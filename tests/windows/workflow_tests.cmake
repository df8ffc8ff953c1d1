# In-process tests of the operator's workflows: the real main window, created modeless in the test, driven
# through its controls against virtual USB printers.
pelimor_add_gtest(workflow_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/main_dialog_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_write_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_outcome_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_topic_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_language_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_resource_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/workflow_table_test.cpp
    LIBRARIES pelimor_gui pelimor_resources pelimor_window_test_support pelimor_provisioning_cases
              pelimor_test_devices
    WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/with-virtual-devices
    LOCK wine_devices
    UNMANAGED_WINDOWS)

