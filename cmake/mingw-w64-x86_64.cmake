# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threading model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The toolchain's target, which its tools are named after (libraries built from other sources use it too).
set(PELIMOR_CROSS_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELIMOR_CROSS_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELIMOR_CROSS_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${PELIMOR_CROSS_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELIMOR_CROSS_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine; the wrapper picks the build's own prefix and display.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec)

# No MinGW runtime DLLs next to the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
