# The Windows check: a second build tree, cross-compiled with MinGW-w64
# against the real Windows headers, of every host source, with a stub engine
# in place of app.so; its tests run under Wine. Built by the main build; its
# tests run as the main tree's CTest "windows.check". It is on in the test
# command; a missing cross compiler or Wine is an error, not a skip.
include(ExternalProject)
find_program(KORVANE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT KORVANE_MINGW_CXX)
  message(FATAL_ERROR "The Windows check needs x86_64-w64-mingw32-g++-posix (package "
    "g++-mingw-w64-x86-64-posix; scripts/install-deps installs it), or configure with "
    "-DKORVANE_WINDOWS_CHECK=OFF")
endif()
set(_tree ${CMAKE_BINARY_DIR}/windows-check)
ExternalProject_Add(windows_check
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/runner/windows_check
  BINARY_DIR ${_tree}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DKORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
# An inner run that finds no test fails: a check that checks nothing must not pass.
add_test(NAME windows.check
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${_tree} --output-on-failure --no-tests=error)
# Cross-compiled, without the sanitizers: it runs in the plain tree.
set_tests_properties(windows.check PROPERTIES TIMEOUT 280 LABELS plain_build)
add_dependencies(korvane_plain_part windows_check)
