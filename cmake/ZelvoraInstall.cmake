# What `cmake --install` puts where, and the Debian package made from it
# (scripts/package). The applet goes to bin, the daemon it starts to
# libexec/zelvora (users never run it themselves), and the desktop entry,
# metainfo, icons and the licence statement to share; the stand-in server
# and the tests stay in the build.
set(ZELVORA_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
# The date of the release that project(VERSION) names.
set(ZELVORA_RELEASE_DATE 2026-12-16)

# A program's manual page, made by help2man from its --help and --version,
# so the page lists the options the program itself knows. The program runs
# from its own folder on PATH, so that the page shows its name, not the
# build tree's path.
find_program(ZELVORA_HELP2MAN help2man)
function(zelvora_man_page target summary)
  if(NOT ZELVORA_HELP2MAN)
    message(STATUS "help2man not found: no manual page for ${target}")
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${target}>:$ENV{PATH}"
            ${ZELVORA_HELP2MAN} --no-info --section=1 --name=${summary} --output=${page} ${target}
    DEPENDS ${target}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# The licence statement, in Debian's machine-readable form, where Debian's
# tools and users look for it (share/doc/zelvora/copyright).
install(FILES ${ZELVORA_DIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET zelvora-daemon)
  install(TARGETS zelvora-daemon RUNTIME DESTINATION ${ZELVORA_DAEMON_INSTALL_DIR})
  zelvora_man_page(zelvora-daemon "the Zelvora sync daemon")
endif()
if(TARGET zelvora-applet)
  install(TARGETS zelvora-applet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  zelvora_man_page(zelvora-applet "the Zelvora desktop client")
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
# Loaded at run time, not linked, so dpkg-shlibdeps cannot see them: the icon
# font, the platform plugins, SVG images and libsecret (which QtKeychain
# loads to reach the desktop keyring; without it the tokens stay in the
# applet's files even where a keyring runs).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-font-awesome, qt6-qpa-plugins, libqt6svg6, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
include(CPack)
