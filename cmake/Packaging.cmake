# The packages, made by CPack (scripts/package runs it): on Linux the Debian package pelimor-cli, on Windows
# (and in the MinGW cross build) a zip of the two programs. Both are named with the project's version.
set(CPACK_PACKAGE_VENDOR "The Pelimor developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes the MQTT connection settings of USB printers and cloud boxes")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME pelimor)
    set(CPACK_PACKAGE_FILE_NAME pelimor-${PROJECT_VERSION}-windows-x64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME pelimor-cli)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELIMOR_PACKAGE_MAINTAINER})
    # The libraries the programs need, found by dpkg-shlibdeps in what they link.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    # After the summary line; CPack indents the lines and marks the empty one as Debian wants.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "pelimor-cli writes the MQTT connection settings of a USB printer or cloud box
(Alibaba Cloud IoT, Tencent Cloud or a self-hosted broker) through the
kernel's usblp driver, with the same checks, messages and bytes as the
Pelimor dialog. Its batch command writes a cloud console's identity list to
one device after another, with a journal that survives any stop.

pelimor-virtual-printer stands in for a printer: it shows every frame
written to a FIFO, decoded, with secrets masked.")
endif()

include(CPack)
