add_dependencies(${TEST_TARGET} korvane_panel)
