# Qt Test programs. The Qt Test classes of one test folder are compiled
# into one program (in unity batches, with the Qt Test family's precompiled
# header) instead of one program each: the folder's tests then share their
# compilation, their moc run and their link. Each class is still its own
# ctest test: the program runs the class its first argument names
# (tests/support/qt-test-main.h).

set(ZELVORA_QT_TEST_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/support/qt-test-main.cpp)

# zelvora_qt_test_program(<program>
#     CASES <case>...             each case is the file <FILE_PREFIX><case>.cpp
#                                 with "-" as "_" (FILE_PREFIX: tst_)
#     [FILE_PREFIX <prefix>]
#     [SOURCES <file>...]         fixtures and other sources of the program
#     LIBS <library>...
#     [TEST_PREFIX <prefix>]      ctest names are <prefix><case> (default: the
#                                 folder's name and a dot)
#     [ENVIRONMENT <var=value>...]
#     [TIMEOUT <seconds>])        (default 120)
# adds the program and one ctest test per case. Cases that need another
# command or environment are left out of CASES and added with
# zelvora_qt_test_case() after their file is added through SOURCES.
function(zelvora_qt_test_program program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE_PREFIX;TEST_PREFIX;TIMEOUT"
    "CASES;SOURCES;LIBS;ENVIRONMENT")
  if(NOT DEFINED arg_FILE_PREFIX)
    set(arg_FILE_PREFIX tst_)
  endif()
  if(NOT DEFINED arg_TEST_PREFIX)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(arg_TEST_PREFIX ${folder}.)
  endif()
  # The shared main() is compiled once for every program.
  if(NOT TARGET zelvora-qt-test-main)
    add_library(zelvora-qt-test-main OBJECT ${ZELVORA_QT_TEST_MAIN})
    target_link_libraries(zelvora-qt-test-main PRIVATE Qt6::Widgets Qt6::Test)
    target_include_directories(zelvora-qt-test-main PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(zelvora-qt-test-main PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  endif()
  set(sources ${arg_SOURCES})
  set(stems)
  foreach(case ${arg_CASES})
    string(REPLACE "-" "_" stem "${arg_FILE_PREFIX}${case}")
    list(APPEND sources ${stem}.cpp)
    list(APPEND stems ${stem})
  endforeach()
  add_executable(${program} ${sources})
  target_link_libraries(${program} PRIVATE ${arg_LIBS} Qt6::Test zelvora-test-paths zelvora-qt-test-main)
  zelvora_unity(${program})
  foreach(case stem IN ZIP_LISTS arg_CASES stems)
    zelvora_qt_test_case(${program} ${arg_TEST_PREFIX}${case} ${stem}
      ENVIRONMENT ${arg_ENVIRONMENT} TIMEOUT ${arg_TIMEOUT})
  endforeach()
endfunction()

# zelvora_qt_test_case(<program> <ctest-name> <file-stem>
#     [COMMAND_PREFIX <command>...]   e.g. a wrapper that provides a display
#     [ENVIRONMENT <var=value>...] [TIMEOUT <seconds>])
# A case of program against the real daemon and the stand-in server on
# 127.0.0.1.
function(zelvora_qt_daemon_case program name stem)
  add_dependencies(${program} zelvora-daemon)
  zelvora_qt_test_case(${program} ${name} ${stem}
    ENVIRONMENT ${ZELVORA_TESTSERVER_ENV} "ZELVORA_DAEMON_BINARY=$<TARGET_FILE:zelvora-daemon>"
    TIMEOUT 300)
endfunction()

function(zelvora_qt_test_case program name stem)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "TIMEOUT" "COMMAND_PREFIX;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${arg_COMMAND_PREFIX} $<TARGET_FILE:${program}> ${stem})
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(arg_ENVIRONMENT)
    set(environment ${arg_ENVIRONMENT})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${arg_TIMEOUT})
endfunction()
