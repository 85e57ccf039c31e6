# What `cmake --install` puts where, and the Debian package made from it
# (scripts/package). The applet goes to bin, the daemon it starts to
# libexec/zelvora (users never run it themselves), and the desktop entry,
# metainfo and icons to share; the stand-in server and the tests stay in the
# build.
set(ZELVORA_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
# The date of the release that project(VERSION) names.
set(ZELVORA_RELEASE_DATE 2026-12-16)

if(TARGET zelvora-daemon)
  install(TARGETS zelvora-daemon RUNTIME DESTINATION ${ZELVORA_DAEMON_INSTALL_DIR})
endif()
if(TARGET zelvora-applet)
  install(TARGETS zelvora-applet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${ZELVORA_DIST_DIR}/${ZELVORA_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/dist/${ZELVORA_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${ZELVORA_DIST_DIR}/${ZELVORA_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_BINARY_DIR}/dist/${ZELVORA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${ZELVORA_DIST_DIR}/icons/${ZELVORA_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${ZELVORA_DIST_DIR}/icons/${ZELVORA_APP_ID}-symbolic.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)
endif()

# One binary package. What the programs link is found by dpkg-shlibdeps;
# what they load by name is declared here: the icon font, Qt's platform
# and SVG plugins (the tray and window images are SVG).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvora)
set(CPACK_PACKAGE_VENDOR Zelvora)
set(CPACK_PACKAGE_CONTACT "Zelvora developers <dev@zelvora.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Zelvora file-sync server")
set(CPACK_PACKAGE_DESCRIPTION
  "Keeps folders in sync with libraries on a Zelvora server: a tray application\n"
  "(zelvora-applet) and the sync daemon it starts.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zelvora.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-font-awesome, qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
include(CPack)
