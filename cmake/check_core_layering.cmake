# Fails when a file of the core library includes a widget header: a header of a
# Qt module built on Qt Widgets, or a header of the app layer (widgets, theme,
# screens, start-up, and the app's own implementations of core interfaces).
#
#   cmake -DSOURCES_FILE=<list, one path a line> -DAPP_DIR=<app/> -DQT_INCLUDE_DIR=<qt6/> -P check_core_layering.cmake
#
# Within the core, models/ is the floor: a file there includes no header of the
# core's other folders (services, providers, platform, core), which all build on
# the models. FLOOR_DIR names a further folder whose files are held to the same
# rule (the tests' planted files); the models' own folder always is.
#
# Each offending include is printed as file:line: include.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCES_FILE APP_DIR QT_INCLUDE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_core_layering: ${var} is not set")
  endif()
endforeach()

set(widget_modules QtWidgets QtPrintSupport QtSvgWidgets QtCharts QtOpenGLWidgets QtWebEngineWidgets QtQuickWidgets)

get_filename_component(models_dir ${APP_DIR}/models ABSOLUTE)
set(floor_dirs ${models_dir})
if(DEFINED FLOOR_DIR)
  get_filename_component(extra_floor ${FLOOR_DIR} ABSOLUTE)
  list(APPEND floor_dirs ${extra_floor})
endif()
# Whether path lies in one of the floor's folders.
function(in_floor path out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(dir IN LISTS floor_dirs)
    string(FIND "${path}" "${dir}/" at)
    if(at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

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
      elseif(found)
        get_filename_component(absolute_file ${file} ABSOLUTE)
        in_floor(${absolute_file} file_in_floor)
        in_floor(${found} header_in_floor)
        if(file_in_floor AND NOT header_in_floor)
          set(why "a header above the models, which are the floor of the core")
        endif()
      endif()
    endif()
    if(why)
      # Indented, so CMake prints the line as it stands instead of wrapping it at the path.
      string(APPEND faults "  ${file}:${number}: #include ${header} (${why})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The core library includes headers above it (widgets, or above the models from models/); move the code to the app layer or split it into a core interface and an app implementation:\n${faults}")
endif()
list(LENGTH core_files count)
message(STATUS "core layering: ${count} files include no widget header")
