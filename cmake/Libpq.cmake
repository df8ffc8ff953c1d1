# libpq, PostgreSQL's client library, as the target Pelimor::libpq on every toolchain:
# - cross-built for Windows with MinGW-w64: a static libpq with TLS that scripts/build-windows-libpq makes from
#   Debian's PostgreSQL source package, with the static OpenSSL that scripts/build-windows-openssl makes from
#   Debian's OpenSSL source package, once per machine (scripts/lib/build-cache.sh keeps them; the downloaded
#   sources stay in the build tree), during
#   the build, beside the project's own compiling;
# - elsewhere the system's libpq (Debian's libpq-dev), through CMake's FindPostgreSQL.
# Sets PELIMOR_LIBPQ_VERSION ("15.18") and PELIMOR_LIBPQ_VERSION_NUM (150018, as PQlibVersion() reports it).

if(CMAKE_CROSSCOMPILING AND MINGW)
    if(NOT PELIMOR_CROSS_HOST)
        message(FATAL_ERROR "libpq for Windows: the toolchain file must set PELIMOR_CROSS_HOST "
                            "(see cmake/mingw-w64-x86_64.cmake)")
    endif()
    # The script is the one place of the release and of the Windows libraries that libpq calls.
    set(build_script ${PROJECT_SOURCE_DIR}/scripts/build-windows-libpq)
    file(STRINGS ${build_script} version_line REGEX "^readonly upstream_version=")
    string(REGEX REPLACE "^readonly upstream_version=" "" PELIMOR_LIBPQ_VERSION "${version_line}")
    file(STRINGS ${build_script} libraries_line REGEX "^readonly windows_libraries=")
    string(REGEX REPLACE "^readonly windows_libraries=\\((.*)\\)$" "\\1" windows_libraries "${libraries_line}")
    separate_arguments(windows_libraries UNIX_COMMAND "${windows_libraries}")
    if(NOT windows_libraries)
        message(FATAL_ERROR "libpq: ${build_script} names no Windows libraries")
    endif()

    set(source_script ${PROJECT_SOURCE_DIR}/scripts/lib/debian-source.sh)

    # OpenSSL goes into libpq.a, which alone a program links.
    set(openssl_script ${PROJECT_SOURCE_DIR}/scripts/build-windows-openssl)
    set(openssl_prefix ${CMAKE_BINARY_DIR}/openssl)
    set(openssl_archives ${openssl_prefix}/lib/libssl.a ${openssl_prefix}/lib/libcrypto.a)
    add_custom_command(
        OUTPUT ${openssl_archives} ${openssl_prefix}/include/openssl/ssl.h
        COMMAND ${openssl_script} ${PELIMOR_CROSS_HOST} ${CMAKE_C_COMPILER} ${CMAKE_BINARY_DIR}/openssl-build
                ${openssl_prefix}
        DEPENDS ${openssl_script} ${source_script}
        COMMENT "Building OpenSSL for Windows, for libpq's TLS (once per machine: a few minutes)"
        VERBATIM)

    set(PELIMOR_LIBPQ_PREFIX ${CMAKE_BINARY_DIR}/libpq)
    set(libpq_archive ${PELIMOR_LIBPQ_PREFIX}/lib/libpq.a)
    add_custom_command(
        OUTPUT ${libpq_archive} ${PELIMOR_LIBPQ_PREFIX}/include/libpq-fe.h
        COMMAND ${build_script} ${PELIMOR_CROSS_HOST} ${CMAKE_C_COMPILER} ${CMAKE_BINARY_DIR}/libpq-build
                ${PELIMOR_LIBPQ_PREFIX} ${openssl_prefix}
        DEPENDS ${build_script} ${source_script} ${openssl_archives}
        COMMENT "Building libpq ${PELIMOR_LIBPQ_VERSION} for Windows (once per machine: a few minutes)"
        VERBATIM)
    add_custom_target(pelimor_libpq_build DEPENDS ${libpq_archive})

    # The headers arrive with the library; CMake wants the directory of an interface to exist beforehand.
    file(MAKE_DIRECTORY ${PELIMOR_LIBPQ_PREFIX}/include)
    add_library(pelimor_libpq INTERFACE)
    target_include_directories(pelimor_libpq SYSTEM INTERFACE ${PELIMOR_LIBPQ_PREFIX}/include)
    target_link_libraries(pelimor_libpq INTERFACE ${libpq_archive} ${windows_libraries})
    add_dependencies(pelimor_libpq pelimor_libpq_build)
else()
    find_package(PostgreSQL)
    if(NOT PostgreSQL_FOUND)
        message(FATAL_ERROR "libpq was not found: install Debian's libpq-dev (scripts/install-deps does)")
    endif()
    set(PELIMOR_LIBPQ_VERSION ${PostgreSQL_VERSION_STRING})
    add_library(pelimor_libpq INTERFACE)
    target_link_libraries(pelimor_libpq INTERFACE PostgreSQL::PostgreSQL)
endif()
add_library(Pelimor::libpq ALIAS pelimor_libpq)

# Since release 10 a version number is the major release times 10000 plus the minor one.
if(NOT PELIMOR_LIBPQ_VERSION MATCHES "^([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "libpq: unexpected version '${PELIMOR_LIBPQ_VERSION}'")
endif()
math(EXPR PELIMOR_LIBPQ_VERSION_NUM "${CMAKE_MATCH_1} * 10000 + ${CMAKE_MATCH_2}")
message(STATUS "libpq ${PELIMOR_LIBPQ_VERSION}")
