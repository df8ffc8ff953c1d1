# What `cmake --install` and the packages (cmake/Packaging.cmake) put where.
#   Linux:   pelimor-cli and pelimor-virtual-printer in bin, their manual pages and bash completions, the
#            README and the licence (as Debian names it, copyright) in share/doc/pelimor-cli, and the line's
#            page as a systemd unit that nobody starts until it is enabled.
#   Windows: pelimor.exe and pelimor-cli.exe, the README and the licence, side by side.
include(GNUInstallDirs)

if(WIN32)
    install(TARGETS pelimor pelimor-cli RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
elseif(NOT CMAKE_CROSSCOMPILING)
    install(TARGETS pelimor-cli pelimor-virtual-printer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(TARGET manual)
        install(FILES ${PELIMOR_MANUAL_DIR}/man1/pelimor-cli.1.gz
                      ${PELIMOR_MANUAL_DIR}/man1/pelimor-virtual-printer.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        install(FILES ${PELIMOR_MANUAL_DIR}/completions/pelimor-cli
                      ${PELIMOR_MANUAL_DIR}/completions/pelimor-virtual-printer
                DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    endif()
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/pelimor-serve.service DESTINATION lib/systemd/system)
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/pelimor-cli)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir})
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir} RENAME copyright)

    set(PELIMOR_PACKAGE_MAINTAINER "The Pelimor developers <pelimor@example.org>"
        CACHE STRING "The Debian package's maintainer, a name and an address (set the team's own)")
    # A Debian package names its version's changes in a changelog of its own. Dated by SOURCE_DATE_EPOCH
    # when it is set, so that a release can be made again byte for byte.
    string(TIMESTAMP PELIMOR_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
                       COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/package/changelog
                       DEPENDS ${PROJECT_BINARY_DIR}/package/changelog)
    add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
    install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz DESTINATION ${doc_dir})
endif()
