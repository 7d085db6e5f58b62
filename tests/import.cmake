# Tests of nivaro-import: its readers and writer (unit tests), and the command itself with
# round trips through the real program (a converted question posted with a right and a wrong
# answer) and through nivaro-check.
add_executable(import_unit_tests ${CMAKE_CURRENT_SOURCE_DIR}/import/test_readers.cpp)
target_compile_options(import_unit_tests PRIVATE ${NIVARO_TEST_CODE_OPTIONS})
target_link_libraries(import_unit_tests PRIVATE nivaroimport GTest::gtest_main)
gtest_discover_tests(import_unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

add_executable(import_tests ${CMAKE_CURRENT_SOURCE_DIR}/import/test_import.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/e2e/harness.cpp)
target_compile_options(import_tests PRIVATE ${NIVARO_TEST_CODE_OPTIONS})
target_link_libraries(import_tests PRIVATE GTest::gtest_main)
target_compile_definitions(import_tests PRIVATE
  NIVARO_IMPORT_BIN="$<TARGET_FILE:nivaro-import>" NIVARO_CHECK_BIN="$<TARGET_FILE:nivaro-check>"
  IMPORT_TMP="${CMAKE_BINARY_DIR}/importtmp"
  NIVARO_BIN="$<TARGET_FILE:nivaro-testroot>" NIVARO_NOTMP_BIN="$<TARGET_FILE:nivaro-notmp>"
  NIVARO_TIGHTMATCH_BIN="$<TARGET_FILE:nivaro-tightmatch>"
  NIVARO_SPOOLCHECK_BIN="$<TARGET_FILE:nivaro-spoolcheck>" SPOOLCHECK_SPOOL="${SPOOLCHECK}"
  TESTROOT="${TESTROOT}" TESTTMP="${TESTTMP}" SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  NIVARO_HOME="${NIVARO_HOME}" NIVARO_CGI_PATH="${NIVARO_CGI_PATH}" NIVARO_ICONS="${NIVARO_ICONS}"
  ROBUST_SPAWN_BIN="$<TARGET_FILE:robust-spawn>")
# The harness of the end-to-end tests runs the program through robust-spawn (tests/robust.cmake).
add_dependencies(import_tests nivaro-import nivaro-check nivaro-testroot testroot robust-spawn)
gtest_discover_tests(import_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
