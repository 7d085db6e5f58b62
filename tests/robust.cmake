# Robustness tests: hostile form data, resource bounds, faults (clients that hang up, killed
# processes, spool directories that cannot be used) and load behind lighttpd.
# Included from tests/CMakeLists.txt. The full-size runs (100 MB inputs, 60 s of load) are in
# scripts/stress.

# Programs against the fixture root, each with a spool directory of its own, so that a test can
# check that no spool file outlives its request while the other tests run beside it.
foreach(kind escape faults failures web)
  nivaro_config(nivaroconfig_robust_${kind} "${TESTROOT}" "${CMAKE_BINARY_DIR}/robust-spool-${kind}")
  add_executable(nivaro-robust-${kind} ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
  target_link_libraries(nivaro-robust-${kind} PRIVATE nivarocore nivaroconfig_robust_${kind})
  add_dependencies(e2e_tests nivaro-robust-${kind})
  list(APPEND ROBUST_SPOOLS ${CMAKE_BINARY_DIR}/robust-spool-${kind})
endforeach()
add_custom_target(robustspool ALL COMMAND ${CMAKE_COMMAND} -E make_directory ${ROBUST_SPOOLS})
add_dependencies(e2e_tests robustspool)

# The starter through which the tests measure a program's peak memory: small, static, and
# without the sanitizers, so that it adds next to nothing to the figure.
add_executable(robust-spawn ${CMAKE_SOURCE_DIR}/tests/robust/spawn.cpp)
set_property(TARGET robust-spawn PROPERTY COMPILE_OPTIONS ${NIVARO_WARNINGS})
set_property(TARGET robust-spawn PROPERTY LINK_OPTIONS -static)
add_dependencies(e2e_tests robust-spawn)

target_compile_definitions(e2e_tests PRIVATE
  ROBUST_SPAWN_BIN="$<TARGET_FILE:robust-spawn>"
  NIVARO_FAULTS_BIN="$<TARGET_FILE:nivaro-robust-faults>"
  FAULTS_SPOOL="${CMAKE_BINARY_DIR}/robust-spool-faults"
  NIVARO_ESCAPE_BIN="$<TARGET_FILE:nivaro-robust-escape>"
  ESCAPE_SPOOL="${CMAKE_BINARY_DIR}/robust-spool-escape"
  NIVARO_FAILURES_BIN="$<TARGET_FILE:nivaro-robust-failures>"
  FAILURES_SPOOL="${CMAKE_BINARY_DIR}/robust-spool-failures")
if(NIVARO_SANITIZE)
  target_compile_definitions(e2e_tests PRIVATE NIVARO_SANITIZED=1)
endif()

# The program behind lighttpd: faults, then a short mixed GET and POST load (in the default
# build only: its markup plays no part).
if(NIVARO_ACCESSIBLE)
  return()
endif()
add_test(NAME robust_lighttpd
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/robust/served.sh
    $<TARGET_FILE:nivaro-robust-web> $<TARGET_FILE:nivaro-notmp> ${TESTROOT}
    ${CMAKE_BINARY_DIR}/robust-spool-web ${CMAKE_BINARY_DIR}/robust-lighttpd)
set_tests_properties(robust_lighttpd PROPERTIES
  ENVIRONMENT "DURATION=5;CONNECTIONS=16;CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}"
  TIMEOUT 600)
