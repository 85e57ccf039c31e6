# The client's translation sources for translators: the target
# update_translations (not part of the default build) extracts every text of
# the client into client/i18n/zelvora.ts, the template a new language starts
# from, and into each zelvora_<code>.ts there. A translation ships once its
# zelvora_<code>.qm is in the resources' i18n folder; the settings offer only
# those (client/core/language-manager.h). Needs Qt's Linguist tools
# (qt6-tools-dev).
find_package(Qt6 QUIET COMPONENTS LinguistTools)
if(NOT COMMAND qt_add_lupdate OR NOT TARGET zelvora-applet)
  return()
endif()
file(GLOB_RECURSE zelvora_text_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/client/*.cpp ${CMAKE_SOURCE_DIR}/client/*.h ${CMAKE_SOURCE_DIR}/client/*.ui)
file(GLOB zelvora_translations CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/client/i18n/zelvora_*.ts)
qt_add_lupdate(zelvora-applet
  TS_FILES ${CMAKE_SOURCE_DIR}/client/i18n/zelvora.ts ${zelvora_translations}
  SOURCES ${zelvora_text_sources}
  OPTIONS -no-obsolete -locations none)
