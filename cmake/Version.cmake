# The program's version, the project's (project(... VERSION ...)), as one generated header for the C++ code
# and the resource scripts: link pelimor_version and include "pelimor/version.h". The packages take their
# version from the same project version (cmake/Packaging.cmake).
if(NOT DEFINED PROJECT_VERSION_PATCH OR PROJECT_VERSION_PATCH STREQUAL "")
    set(PELIMOR_VERSION_PATCH 0)
else()
    set(PELIMOR_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/pelimor/version.h @ONLY)

add_library(pelimor_version INTERFACE)
target_include_directories(pelimor_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
