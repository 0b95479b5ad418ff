# Beside the build's data/ folder, as korvane_panel is: the engine reads the
# project's paths from the program's folder.
set_target_properties(${TEST_TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
