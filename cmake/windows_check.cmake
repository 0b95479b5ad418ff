# The Windows check: a second build tree, cross-compiled with MinGW-w64
# against the real Windows headers, of every host source, with a stub engine
# in place of app.so; its tests run under Wine. Built by the main build; its
# tests run as the main tree's CTest "windows.check". Without the cross
# compiler the check is reported as skipped.
include(ExternalProject)
find_program(KORVANE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(_tree ${CMAKE_BINARY_DIR}/windows-check)
if(NOT KORVANE_MINGW_CXX)
  message(STATUS "Windows check: skipped, x86_64-w64-mingw32-g++-posix is not installed")
  add_test(NAME windows.check COMMAND ${CMAKE_COMMAND} -E echo
    "windows check skipped: x86_64-w64-mingw32-g++-posix is not installed")
  set_tests_properties(windows.check PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
  return()
endif()
ExternalProject_Add(windows_check
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/runner/windows_check
  BINARY_DIR ${_tree}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DKORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
add_test(NAME windows.check COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${_tree} --output-on-failure)
set_tests_properties(windows.check PROPERTIES TIMEOUT 280 SKIP_REGULAR_EXPRESSION "windows check skipped")
