# Runs the host's code over the real engine: linked with the host library and
# placed beside the build's data/ folder, as korvane_panel is.
target_link_libraries(${TEST_TARGET} PRIVATE korvane_host)
set_target_properties(${TEST_TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The same run at a device pixel ratio of 1.25: the window keeps its 1280 x 720
# logical pixels. The offscreen screen is the window's size with the frame the
# offscreen platform puts around a window (2 pixels a side), so that the
# panel's maximising keeps it.
foreach(ratio IN ITEMS 1 1.25)
  string(REPLACE "." "_" _tag ${ratio})
  set(_config ${CMAKE_CURRENT_BINARY_DIR}/hosted_screen_${_tag}.json)
  file(WRITE ${_config}
    "{ \"screens\": [ { \"name\": \"host\", \"x\": 0, \"y\": 0, \"width\": 1284, \"height\": 724, \"logicalDpi\": 96, \"dpr\": ${ratio} } ] }\n")
  if(ratio STREQUAL "1")
    set(_name ${TEST_NAME})
  else()
    set(_name ${TEST_NAME}_scaled)
    add_test(NAME ${_name} COMMAND ${TEST_TARGET})
  endif()
  set_tests_properties(${_name} PROPERTIES
    TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${_config};QTWEBENGINE_DISABLE_SANDBOX=1;LC_ALL=C.UTF-8")
endforeach()
