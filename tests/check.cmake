# End-to-end tests of nivaro-check: faulty pages and scripts with the exact report expected, and
# the example tutorial, which must check clean.
add_executable(check_tests ${CMAKE_CURRENT_SOURCE_DIR}/check/test_check.cpp)
target_compile_options(check_tests PRIVATE ${NIVARO_TEST_CODE_OPTIONS})
target_link_libraries(check_tests PRIVATE GTest::gtest_main)
# The checker with the small memory bound and large time bound of nivaro-tightmatch.
add_executable(nivaro-check-tightmatch ${CMAKE_SOURCE_DIR}/check/nivaro-check.cpp
  ${CMAKE_SOURCE_DIR}/check/html.cpp)
target_compile_options(nivaro-check-tightmatch PRIVATE ${NIVARO_WARNINGS})
target_link_libraries(nivaro-check-tightmatch PRIVATE nivarochecker nivarocore nivaroconfig_tightmatch)
target_compile_definitions(check_tests PRIVATE
  NIVARO_CHECK_BIN="$<TARGET_FILE:nivaro-check>" SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  NIVARO_CHECK_TIGHT_BIN="$<TARGET_FILE:nivaro-check-tightmatch>"
  CHECK_TMP="${CMAKE_BINARY_DIR}/checktmp")
add_dependencies(check_tests nivaro-check nivaro-check-tightmatch)
gtest_discover_tests(check_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
