# Every sidebar page of both roles, eleven times over: longer than one page's test.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 600)
