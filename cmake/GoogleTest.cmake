# GoogleTest for the tests: Debian ships its sources, which build for the host and for MinGW alike.
# Elsewhere an installed package is used; without either the tests are left out.
set(PELIMOR_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources to build the tests with")

if(EXISTS "${PELIMOR_GTEST_SOURCE_DIR}/CMakeLists.txt")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory("${PELIMOR_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    set(PELIMOR_HAVE_GTEST ON)
else()
    find_package(GTest QUIET)
    set(PELIMOR_HAVE_GTEST ${GTest_FOUND})
endif()

if(NOT PELIMOR_HAVE_GTEST)
    message(STATUS "GoogleTest not found: tests are not built")
endif()
