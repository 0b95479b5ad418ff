# Four walks over every section of the demo data, each with a picture per section.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 600)
