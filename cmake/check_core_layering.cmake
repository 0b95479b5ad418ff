# Fails when a file of the core library includes a widget header: a header of a
# Qt module built on Qt Widgets, or a header of the app layer (widgets, theme,
# screens, start-up, and the app's own implementations of core interfaces).
#
#   cmake -DSOURCES_FILE=<list, one path a line> -DAPP_DIR=<app/> -DQT_INCLUDE_DIR=<qt6/> -P check_core_layering.cmake
#
# Each offending include is printed as file:line: include.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCES_FILE APP_DIR QT_INCLUDE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_core_layering: ${var} is not set")
  endif()
endforeach()

set(widget_modules QtWidgets QtPrintSupport QtSvgWidgets QtCharts QtOpenGLWidgets QtWebEngineWidgets QtQuickWidgets)

file(STRINGS ${SOURCES_FILE} core_files)
list(FILTER core_files EXCLUDE REGEX "^[ \t]*$")
if(NOT core_files)
  message(FATAL_ERROR "check_core_layering: no core files listed in ${SOURCES_FILE}")
endif()

set(faults "")
foreach(file IN LISTS core_files)
  get_filename_component(here ${file} DIRECTORY)
  file(STRINGS ${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    set(why "")
    foreach(module IN LISTS widget_modules)
      if(header MATCHES "^${module}(/|$)" OR EXISTS ${QT_INCLUDE_DIR}/${module}/${header})
        set(why "a header of ${module}")
        break()
      endif()
    endforeach()
    if(NOT why)
      # A project header: found beside the file or from app/; it must be a core file.
      set(found "")
      foreach(base ${here} ${APP_DIR})
        if(EXISTS ${base}/${header} AND NOT IS_DIRECTORY ${base}/${header})
          get_filename_component(found ${base}/${header} ABSOLUTE)
          break()
        endif()
      endforeach()
      if(found AND NOT found IN_LIST core_files)
        set(why "a header of the app layer")
      endif()
    endif()
    if(why)
      string(APPEND faults "${file}:${number}: #include ${header} (${why})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The core library includes widget headers; move the code to the app layer or split it into a core interface and an app implementation:\n${faults}")
endif()
list(LENGTH core_files count)
message(STATUS "core layering: ${count} files include no widget header")
