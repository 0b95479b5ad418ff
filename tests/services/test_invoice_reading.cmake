# Real recognition in the web engine: several readings of a page each.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 900)
