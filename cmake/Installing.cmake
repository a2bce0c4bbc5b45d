# `cmake --install` and `cpack -G DEB`: the two programs, their manual pages, the desktop entry that puts the
# editor in a desktop's menus and offers it for DICOM files, its icon in the sizes desktops ask for, and the
# AppStream metainfo that software centres read. The version is the project's, here as everywhere.
include(GNUInstallDirs)

install(TARGETS kestrin kestrin-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/kestrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY resources/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

configure_file(resources/kestrin.metainfo.xml.in ${PROJECT_BINARY_DIR}/org.kestrin.Kestrin.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/org.kestrin.Kestrin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages go in compressed, as Debian installs them.
set(KESTRIN_MAN_PAGES)
foreach(page kestrin kestrin-batch)
    configure_file(docs/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
        COMMAND gzip -9nf -k ${page}.1
        DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
        VERBATIM)
    list(APPEND KESTRIN_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${KESTRIN_MAN_PAGES})
install(FILES ${KESTRIN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: kestrin_<version>_<architecture>.deb, installed below /usr, its dependencies read from
# the shared libraries that the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrin developers <kestrin@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DICOM editor: view and edit the attributes of DICOM files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kestrin browses folders of DICOM files, shows every attribute of a file as a tree beside its image, "
    "and writes edited copies of one file or of many with a table of tags and values, never writing over a "
    "source. kestrin-batch does the same without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
