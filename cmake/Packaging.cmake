# Installation and the Debian package: the three programs, libsharedkit.so, the shipped files
# under share/stockdesk (the programs seed each user's program folder from there), desktop
# entries and icons. `scripts/package.sh` builds what is installed and runs cpack.
include(GNUInstallDirs)

# Installing builds only what is installed, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(SD_INSTALLED_PROGRAMS stockdesk scanlink scanrecv)
foreach(program stockdesk-admin scanserve)
    if(TARGET ${program})
        list(APPEND SD_INSTALLED_PROGRAMS ${program})
    endif()
endforeach()
install(TARGETS ${SD_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS sharedkit LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/stockdesk/files/ DESTINATION ${CMAKE_INSTALL_DATADIR}/stockdesk)
# The scanning server's page, and its service unit (one instance a book: scanserve@<book>).
if(TARGET scanserve)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/scanserve-web DESTINATION ${CMAKE_INSTALL_DATADIR}/stockdesk)
    install(FILES ${PROJECT_SOURCE_DIR}/scanserve/scanserve.service DESTINATION lib/systemd/system
            RENAME scanserve@.service)
endif()

set(SD_DESKTOP_PROGRAMS stockdesk scanlink scanrecv)
foreach(program ${SD_DESKTOP_PROGRAMS})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${program}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()

# The icons in the sizes desktops look for, drawn from the SVGs when librsvg's converter is there.
find_program(SD_RSVG_CONVERT rsvg-convert)
set(SD_ICON_SIZES 16 24 32 48 64 128 256)
if(SD_RSVG_CONVERT)
    set(_icons)
    foreach(program ${SD_DESKTOP_PROGRAMS})
        foreach(size ${SD_ICON_SIZES})
            set(_png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${program}.png)
            add_custom_command(OUTPUT ${_png}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
                COMMAND ${SD_RSVG_CONVERT} -w ${size} -h ${size} -o ${_png}
                        ${PROJECT_SOURCE_DIR}/packaging/icons/${program}.svg
                DEPENDS ${PROJECT_SOURCE_DIR}/packaging/icons/${program}.svg VERBATIM)
            list(APPEND _icons ${_png})
            install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        endforeach()
    endforeach()
    add_custom_target(icons DEPENDS ${_icons})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stockdesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "StockDesk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Per-item barcode warehouse: desktop program, terminal link and upload receiver")
set(CPACK_PACKAGE_DESCRIPTION
    "Every item in the warehouse carries its own barcode. StockDesk registers barcodes with their product data, prints labels, receives items into warehouses, issues them to customers and production, reserves them in orders, reconciles handheld-terminal scans against stock and reports on it all. Books are embedded SQLite files or PostgreSQL databases shared by several workstations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "StockDesk developers <stockdesk@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Plugins the linker does not see: the SQL drivers of both engines and the display plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins")
# Backups of shared books need pg_dump and pg_restore; Chinese texts need a CJK font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client, fonts-noto-cjk, qt6-translations-l10n")
include(CPack)
