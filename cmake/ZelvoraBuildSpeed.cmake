# What keeps the build fast: a compiler cache shared by every clone on the
# machine, a fast linker, and precompiled headers shared by families of
# targets (zelvora_precompile below). Unity builds are switched on per
# target where the sources are free of clashing file-local names.

# ccache, when installed: one cache folder for the machine (ccache's own
# default, outside any clone) and paths relative to the source folder, so a
# fresh clone elsewhere reuses what another clone compiled. The sloppiness
# settings let precompiled headers be cached too. The inode cache keeps the
# hash of each file it has read, keyed by inode and time: without it every
# cache hit of a target with a precompiled header hashes the header's
# 100-330 MB again (1.9 s a hit, 0.06 s with it).
option(ZELVORA_CCACHE "Compile through ccache when it is installed" ON)
find_program(ZELVORA_CCACHE_PROGRAM ccache)

# The compiler in 2 MiB pages (compiler-huge-pages.c says why and how):
# sets var to the environment that does it, or to nothing where the kernel
# gives no transparent huge pages or the preload cannot be built. The
# precompiled header is then read into each compiler's own memory instead
# of shared from the page cache: about 250 MB more per running compile.
option(ZELVORA_COMPILER_HUGE_PAGES "Give the compiler 2 MiB pages when the kernel offers them" ON)
function(zelvora_compiler_huge_pages var)
  set(${var} "" PARENT_SCOPE)
  set(thp /sys/kernel/mm/transparent_hugepage/enabled)
  if(NOT ZELVORA_COMPILER_HUGE_PAGES OR NOT EXISTS ${thp})
    return()
  endif()
  file(READ ${thp} mode)
  if(mode MATCHES "\\[never\\]")
    return()
  endif()
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/compiler-huge-pages.c)
  set(preload ${CMAKE_BINARY_DIR}/tools/libcompiler-huge-pages.so)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  if(${source} IS_NEWER_THAN ${preload})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -O2 -shared -fPIC -o ${preload} ${source} -ldl
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      file(REMOVE ${preload})
      message(STATUS "No huge pages for the compiler: ${source} did not build")
      return()
    endif()
  endif()
  message(STATUS "The compiler gets 2 MiB pages (${preload})")
  set(${var} LD_PRELOAD=${preload} GLIBC_TUNABLES=glibc.malloc.hugetlb=1 PARENT_SCOPE)
endfunction()

zelvora_compiler_huge_pages(launcher)
if(ZELVORA_CCACHE AND ZELVORA_CCACHE_PROGRAM)
  list(APPEND launcher CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${ZELVORA_CCACHE_PROGRAM})
  message(STATUS "Compiling through ${ZELVORA_CCACHE_PROGRAM}")
endif()
if(launcher)
  set(CMAKE_C_COMPILER_LAUNCHER env ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER env ${launcher})
endif()

# lld links the large test programs several times faster than GNU ld.
option(ZELVORA_LLD "Link with lld when it is installed" ON)
find_program(ZELVORA_LLD_PROGRAM ld.lld)
if(ZELVORA_LLD AND ZELVORA_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
  message(STATUS "Linking with ${ZELVORA_LLD_PROGRAM}")
endif()

# Precompiled headers, one per family, compiled once by a small holder
# target and reused by every target of the family:
#   qt       the client libraries (Qt Core, Gui, Widgets, Network)
#   qt-test  the Qt Test programs (the above and Qt Test)
#   gtest    the GoogleTest programs (GoogleTest, GLib, the standard library)
# A reusing target must be compiled with the same flags as the holder, so
# the holder links what the family's targets link. A source that cannot
# take the header first (GIO's "signals" field clashes with Qt's keyword)
# is marked with zelvora_no_precompile().
option(ZELVORA_PCH "Use precompiled headers" ON)
set(ZELVORA_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

function(zelvora_pch_holder family)
  set(holder zelvora-pch-${family})
  if(TARGET ${holder})
    return()
  endif()
  add_library(${holder} OBJECT ${ZELVORA_PCH_DIR}/anchor.cpp)
  target_link_libraries(${holder} PRIVATE ${ARGN})
  # By its path in the source tree, found on the include path: an absolute
  # path would make the header differ from clone to clone.
  file(RELATIVE_PATH header ${CMAKE_SOURCE_DIR} ${ZELVORA_PCH_DIR}/${family}.h)
  target_precompile_headers(${holder} PRIVATE "\"${header}\"")
  # The holder only builds the header: no moc. (Its one source must take
  # the header, or CMake makes none.)
  set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# zelvora_precompile(<target> <family>)
function(zelvora_precompile target family)
  get_target_property(skip ${target} ZELVORA_NO_PCH)
  if(NOT ZELVORA_PCH OR skip)
    return()
  endif()
  if(family STREQUAL "qt")
    zelvora_pch_holder(qt Qt6::Widgets Qt6::Network PkgConfig::GLIB)
  elseif(family STREQUAL "qt-test")
    zelvora_pch_holder(qt-test Qt6::Widgets Qt6::Network Qt6::Test PkgConfig::GLIB)
  elseif(family STREQUAL "gtest")
    zelvora_pch_holder(gtest GTest::gtest PkgConfig::GLIB)
  else()
    message(FATAL_ERROR "zelvora_precompile: no family ${family}")
  endif()
  target_precompile_headers(${target} REUSE_FROM zelvora-pch-${family})
endfunction()

# Sources that must not get a precompiled header first. (A target whose
# flags cannot match its family's sets the target property ZELVORA_NO_PCH.)
function(zelvora_no_precompile)
  set_source_files_properties(${ARGN} PROPERTIES
    SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# zelvora_unity(<target>...): compile each target's .cpp files together, a
# dozen to one translation unit. The batch files include the sources by
# their path inside the source tree (which is on the include path), never
# by an absolute one: CMake's own UNITY_BUILD writes absolute paths, which
# tie every object to one clone and keep the compiler cache of one clone
# from serving another. A source marked SKIP_UNITY_BUILD_INCLUSION is
# compiled alone.
option(ZELVORA_UNITY "Unity builds for the targets that allow them" ON)
set(ZELVORA_UNITY_BATCH 12)
function(zelvora_unity)
  if(NOT ZELVORA_UNITY)
    return()
  endif()
  # At the end of the directory, when every source and its properties are
  # known. (A deferred call reads its arguments then: the name goes in as
  # text now.)
  foreach(target ${ARGN})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zelvora_unity_target [[${target}]])")
  endforeach()
endfunction()

# zelvora_unity_target(<target> [batch size]): the batching itself, for a
# target whose sources are all known (the default batch: ZELVORA_UNITY_BATCH).
function(zelvora_unity_target target)
  set(batch_size ${ZELVORA_UNITY_BATCH})
  if(ARGC GREATER 1)
    set(batch_size ${ARGV1})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batch)
  set(n 0)
  foreach(source ${sources})
    get_filename_component(full ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(skip ${full} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${full})
    if(NOT full MATCHES "\\.cpp$" OR skip OR rel MATCHES "^\\.\\./")
      continue()
    endif()
    list(APPEND batch ${full})
    list(LENGTH batch size)
    if(size EQUAL batch_size)
      zelvora_unity_batch(${target} ${n} ${batch})
      math(EXPR n "${n} + 1")
      set(batch)
    endif()
  endforeach()
  if(batch)
    zelvora_unity_batch(${target} ${n} ${batch})
  endif()
endfunction()

# One batch: its file, written only when its text changes, takes the place
# of the sources in the compile.
function(zelvora_unity_batch target n)
  set(text "/* generated by zelvora_unity (cmake/ZelvoraBuildSpeed.cmake) */\n")
  foreach(full ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${full})
    string(APPEND text "#include \"${rel}\"\n")
  endforeach()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(file ${binary_dir}/${target}_unity/unity_${n}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${file})
  set_source_files_properties(${file} TARGET_DIRECTORY ${target}
                              PROPERTIES ZELVORA_UNITY_MEMBERS "${ARGN}")
endfunction()

# zelvora_links_qt(<target> <var>): sets var to whether the target links a
# Qt module, directly or through other libraries.
function(zelvora_links_qt target var)
  get_property(known GLOBAL PROPERTY ZELVORA_LINKS_QT_${target} SET)
  if(NOT known)
    set(result FALSE)
    get_target_property(type ${target} TYPE)
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" OR property STREQUAL "INTERFACE_LINK_LIBRARIES")
        get_target_property(more ${target} ${property})
        if(more)
          list(APPEND links ${more})
        endif()
      endif()
    endforeach()
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^Qt6?::")
        set(result TRUE)
      elseif(TARGET ${link})
        zelvora_links_qt(${link} linked)
        if(linked)
          set(result TRUE)
        endif()
      endif()
      if(result)
        break()
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY ZELVORA_LINKS_QT_${target} ${result})
  endif()
  get_property(result GLOBAL PROPERTY ZELVORA_LINKS_QT_${target})
  set(${var} ${result} PARENT_SCOPE)
endfunction()

function(zelvora_automoc_qt_only_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      zelvora_links_qt(${target} qt)
      if(NOT qt)
        set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zelvora_automoc_qt_only_below(${sub})
  endforeach()
endfunction()

# moc through a cache of its outputs (moc-cache.py.in says how it keys
# them): AUTOMOC's runs were over half of a fresh clone's build once the
# compiler cache was warm. zelvora_cache_moc() is called once all targets
# exist.
option(ZELVORA_MOC_CACHE "Run moc through a cache of its outputs" ON)

function(zelvora_cache_moc_below dir wrapper)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zelvora_cache_moc_below(${sub} ${wrapper})
  endforeach()
endfunction()

function(zelvora_cache_moc)
  # CMAKE_AUTOMOC is on for the whole tree, but only targets that link Qt
  # have anything for moc: the others (daemon, libraries, GoogleTest
  # programs) would still get a scan of their sources and a compile of an
  # empty moc collection, which in a GoogleTest program loads the family's
  # 100 MB precompiled header (about 3 s of processor time) for nothing.
  zelvora_automoc_qt_only_below(${CMAKE_SOURCE_DIR})
  if(NOT ZELVORA_MOC_CACHE OR NOT TARGET Qt6::moc OR NOT SYSTEM_PYTHON3)
    return()
  endif()
  get_target_property(ZELVORA_MOC Qt6::moc LOCATION)
  set(wrapper ${CMAKE_BINARY_DIR}/tools/moc-cache)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-cache.py.in ${wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  zelvora_cache_moc_below(${CMAKE_SOURCE_DIR} ${wrapper})
endfunction()

# Objects depend on the .ui files whose generated headers they include.
# AUTOUIC writes ui_*.h in the autogen step, but Ninja does not know that
# step makes them: it stats them before the step runs, so the first build
# after a .ui change compiled the ui code anew and left the objects that
# include the header as they were (a class laid out two ways in one
# program). Found from each source's includes of the project's own files,
# followed down (each file read once).
function(zelvora_ui_files_of file var)
  get_property(known GLOBAL PROPERTY ZELVORA_UI_OF_${file} SET)
  if(NOT known)
    # Set before the walk down: an include cycle ends here.
    set_property(GLOBAL PROPERTY ZELVORA_UI_OF_${file} "")
    set(found)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    get_filename_component(dir ${file} DIRECTORY)
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" name "${line}")
      if(name MATCHES "(^|/)ui_[^/]+\\.h$")
        # AUTOUIC takes X.ui beside the file that includes ui_X.h.
        get_filename_component(base ${name} NAME_WE)
        string(REGEX REPLACE "^ui_" "" base ${base})
        if(EXISTS ${dir}/${base}.ui)
          list(APPEND found ${dir}/${base}.ui)
        endif()
        continue()
      endif()
      set(header)
      if(EXISTS ${dir}/${name} AND NOT IS_DIRECTORY ${dir}/${name})
        set(header ${dir}/${name})
      elseif(EXISTS ${CMAKE_SOURCE_DIR}/${name} AND NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${name})
        set(header ${CMAKE_SOURCE_DIR}/${name})
      endif()
      if(header)
        get_filename_component(header ${header} REALPATH)
        zelvora_ui_files_of(${header} more)
        list(APPEND found ${more})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES found)
    set_property(GLOBAL PROPERTY ZELVORA_UI_OF_${file} "${found}")
  endif()
  get_property(result GLOBAL PROPERTY ZELVORA_UI_OF_${file})
  set(${var} ${result} PARENT_SCOPE)
endfunction()

function(zelvora_ui_object_depends_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(sources ${target} SOURCES)
    if(NOT automoc OR NOT sources)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(full ${source} ABSOLUTE BASE_DIR ${source_dir})
      get_source_file_property(members ${full} TARGET_DIRECTORY ${target} ZELVORA_UNITY_MEMBERS)
      if(NOT members)
        set(members ${full})
      endif()
      set(ui_files)
      foreach(member ${members})
        zelvora_ui_files_of(${member} found)
        list(APPEND ui_files ${found})
      endforeach()
      if(ui_files)
        list(REMOVE_DUPLICATES ui_files)
        set_property(SOURCE ${full} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${ui_files})
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zelvora_ui_object_depends_below(${sub})
  endforeach()
endfunction()

# Called once all targets exist, after zelvora_cache_moc (which turns
# AUTOMOC off where nothing links Qt).
function(zelvora_ui_object_depends)
  zelvora_ui_object_depends_below(${CMAKE_SOURCE_DIR})
endfunction()
