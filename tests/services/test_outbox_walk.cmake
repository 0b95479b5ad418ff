add_dependencies(${TEST_TARGET} store_writer)
