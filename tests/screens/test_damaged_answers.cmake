# Every sidebar page of both roles, thirteen times over, and what the sections
# and the hub's reports open: longer than one page's test.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 1500)
