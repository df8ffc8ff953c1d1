# GoogleTest for the tests. A native build uses the installed library (Debian's libgtest-dev), so that no
# build tree compiles it again; a cross build, for which no library is installed, builds it from the sources
# Debian ships, which build for MinGW as well. Without either the tests are left out.
set(PELIMOR_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources to build the tests with")

if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest QUIET)
endif()

if(TARGET GTest::gtest_main)
    set(PELIMOR_HAVE_GTEST ON)
elseif(EXISTS "${PELIMOR_GTEST_SOURCE_DIR}/CMakeLists.txt")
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
    set(PELIMOR_HAVE_GTEST OFF)
    message(STATUS "GoogleTest not found: tests are not built")
endif()
