# Tests of the hand-in and the results store: the program with the receipt key of the tests and
# an SQLite store of its own (e2e tests of the hand-in and nivaro-results), the store under
# many writers at once, and the hand-in behind lighttpd, nginx (the FastCGI mode) and Apache
# into SQLite and into a PostgreSQL server that the test starts, with the teacher's page behind
# basic authentication, also in Chromium. Included from tests/CMakeLists.txt.
set(RESULTSDIR ${CMAKE_BINARY_DIR}/results-e2e)
file(MAKE_DIRECTORY ${RESULTSDIR})
nivaro_config(nivaroconfig_handin "${TESTROOT}" "${TESTTMP}"
  RECEIPT_KEY "${RECEIPTKEYS}/good.key" RESULTS "${RESULTSDIR}/results.sqlite")
add_executable(nivaro-handin ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-handin PRIVATE nivarocore nivaroconfig_handin)
# A store whose folder is missing is none: the pages are those without a store.
nivaro_config(nivaroconfig_handin_nofolder "${TESTROOT}" "${TESTTMP}"
  RECEIPT_KEY "${RECEIPTKEYS}/good.key" RESULTS "${CMAKE_BINARY_DIR}/no-such-dir/results.sqlite")
add_executable(nivaro-handin-nofolder ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-handin-nofolder PRIVATE nivarocore nivaroconfig_handin_nofolder)
# A store that cannot be opened: its file is a directory.
file(MAKE_DIRECTORY ${RESULTSDIR}/broken.sqlite)
nivaro_config(nivaroconfig_handin_broken "${TESTROOT}" "${TESTTMP}"
  RECEIPT_KEY "${RECEIPTKEYS}/good.key" RESULTS "${RESULTSDIR}/broken.sqlite")
add_executable(nivaro-handin-broken ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-handin-broken PRIVATE nivarocore nivaroconfig_handin_broken)

add_executable(results_tests ${CMAKE_CURRENT_SOURCE_DIR}/results/test_handin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/e2e/harness.cpp)
target_compile_options(results_tests PRIVATE ${NIVARO_TEST_CODE_OPTIONS})
target_include_directories(results_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
target_link_libraries(results_tests PRIVATE nivarostore nivaronopg GTest::gtest_main)
target_compile_definitions(results_tests PRIVATE
  NIVARO_BIN="$<TARGET_FILE:nivaro-testroot>" NIVARO_HANDIN_BIN="$<TARGET_FILE:nivaro-handin>"
  NIVARO_HANDIN_NOFOLDER_BIN="$<TARGET_FILE:nivaro-handin-nofolder>"
  NIVARO_HANDIN_BROKEN_BIN="$<TARGET_FILE:nivaro-handin-broken>"
  NIVARO_RECEIPT_BIN="$<TARGET_FILE:nivaro-receipt-good>"
  NIVARO_RESULTS_TOOL="$<TARGET_FILE:nivaro-results>" NIVARO_RECEIPT_TOOL="$<TARGET_FILE:nivaro-receipt>"
  RESULTS_DB="${RESULTSDIR}/results.sqlite" RESULTSDIR="${RESULTSDIR}" RECEIPTKEYS="${RECEIPTKEYS}"
  TESTROOT="${TESTROOT}" TESTTMP="${TESTTMP}" SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  SPOOLCHECK_SPOOL="${SPOOLCHECK}" ROBUST_SPAWN_BIN="$<TARGET_FILE:robust-spawn>")
target_include_directories(results_tests PRIVATE ${CMAKE_SOURCE_DIR}/results)
add_dependencies(results_tests nivaro-handin nivaro-handin-nofolder nivaro-handin-broken nivaro-testroot
  nivaro-receipt-good nivaro-results nivaro-receipt testroot robust-spawn)
gtest_discover_tests(results_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# Each web server with the program's store in SQLite (lighttpd: the CGI program; nginx: the
# FastCGI mode's workers; Apache: mod_cgid), and lighttpd with a PostgreSQL store; the first
# also checks the teacher's page in Chromium.
foreach(kind lighttpd nginx-fastcgi apache2 lighttpd-pg)
  set(store "${CMAKE_BINARY_DIR}/server-handin-${kind}/store/results.sqlite")
  set(env "CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}")
  set(server ${kind})
  if(kind STREQUAL "lighttpd-pg")
    set(server lighttpd)
    set(store "postgresql://nivaro@/nivaro?host=${CMAKE_BINARY_DIR}/pg-socket")
    list(APPEND env "PGSOCKET=${CMAKE_BINARY_DIR}/pg-socket")
  elseif(kind STREQUAL "lighttpd")
    list(APPEND env "BROWSER_CHECK=${CMAKE_SOURCE_DIR}/tests/browser/results.mjs")
  endif()
  nivaro_config(nivaroconfig_handin_${kind} "${TESTROOT}" "/tmp"
    RECEIPT_KEY "${RECEIPTKEYS}/good.key" RESULTS "${store}")
  add_executable(nivaro-handin-${kind} ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
  target_link_libraries(nivaro-handin-${kind} PRIVATE nivarocore nivaroconfig_handin_${kind})
  add_dependencies(nivaro-handin-${kind} testroot)
  add_test(NAME server_handin_${kind}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/server/handin.sh ${server} $<TARGET_FILE:nivaro-handin-${kind}>
      $<TARGET_FILE:nivaro-results> ${TESTROOT} ${CMAKE_BINARY_DIR}/server-handin-${kind} "${store}")
  set_tests_properties(server_handin_${kind} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endforeach()
