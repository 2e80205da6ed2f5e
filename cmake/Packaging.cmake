# Installation and the Debian package of the whole project (cpack -G DEB).
#
# Programs and libraries stay side by side in /usr/lib/kferrox, as the build lays them out:
# lumo-host finds the module and its support libraries beside itself, the translation service
# its definitions. /usr/bin holds links to the commands. See docs/operations.md.

include(GNUInstallDirs)

set(KFERROX_APP_DIR "lib/kferrox")
set(KFERROX_DOC_DIR "/usr/share/doc/kferrox")
set(KFERROX_SYSTEMD_DIR "lib/systemd/system") # under /usr: systemd searches there on every layout

# Installing must not rebuild: the package is made from what the build already holds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Every command of the README's table (tests/packaging checks the package against that table).
set(KFERROX_COMMANDS kferrox-appserver kferrox-docstore kferrox-translate kferrox-docstore-client
                     kferrox-transfer-window kferrox-import lumo-host)
foreach(program IN LISTS KFERROX_COMMANDS)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${KFERROX_APP_DIR})
        install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
            file(CREATE_LINK ../${KFERROX_APP_DIR}/${program}
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)")
    endif()
endforeach()
# The module and the host's support libraries it loads at run time (tests/packaging finds their
# names in the sources).
foreach(library kferrox LumoParams LumoError LumoNota)
    if(TARGET ${library})
        install(TARGETS ${library} LIBRARY DESTINATION ${KFERROX_APP_DIR})
    endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/servers/translate/definitions/
        DESTINATION ${KFERROX_APP_DIR}/translate-definitions)
install(FILES ${PROJECT_SOURCE_DIR}/db/schema/tables.sql ${PROJECT_SOURCE_DIR}/db/schema/sqlite.sql
              ${PROJECT_SOURCE_DIR}/db/schema/postgresql.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kferrox/schema)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/operations.md
              ${PROJECT_SOURCE_DIR}/docs/appserver.md ${PROJECT_SOURCE_DIR}/docs/docstore.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kferrox)

# The service units: one set for the package (/usr/bin), one beside the build's binaries that
# the tests check with systemd-analyze.
set(KFERROX_UNITS kferrox-appserver kferrox-bridge kferrox-docstore kferrox-translate)
foreach(unit IN LISTS KFERROX_UNITS)
    set(KFERROX_UNIT_BINDIR "/usr/bin")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/systemd/${unit}.service.in
                   ${CMAKE_BINARY_DIR}/packaging/systemd/${unit}.service @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/systemd/${unit}.service DESTINATION ${KFERROX_SYSTEMD_DIR})
    set(KFERROX_UNIT_BINDIR "${CMAKE_BINARY_DIR}/bin")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/systemd/${unit}.service.in
                   ${CMAKE_BINARY_DIR}/packaging/systemd-build/${unit}.service @ONLY)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/kferrox.sysusers.conf
        DESTINATION lib/sysusers.d RENAME kferrox.conf)

set(CPACK_PACKAGE_NAME "kferrox")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "KFerrox maintainers <kferrox@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Attachment importer module, its host shell and reference servers")
set(CPACK_PACKAGE_DESCRIPTION
    "KFerrox imports scanned personnel documents for the employees of a human-capital management suite.
The package holds the module, lumo-host, the application server, the document store, the
translation service, their command-line clients and systemd units.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SQL drivers, the window platform.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, fonts-dejavu-core, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client, fonts-liberation, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR "DEB")
include(CPack)
