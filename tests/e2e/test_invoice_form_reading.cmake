# Real recognition in the web engine before the form fills itself.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 600)
