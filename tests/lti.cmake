# nivaro-lti behind lighttpd (CGI) and nginx (fcgiwrap), walked through by a platform of the
# tests' own (tests/lti/platform.py). Included from tests/CMakeLists.txt.
if(NIVARO_LTI)
foreach(kind lighttpd nginx)
  set(work ${CMAKE_BINARY_DIR}/lti-${kind})
  nivaro_lti(nivaro-lti-${kind} "${work}/site" "${work}" "${work}/lti.key"
    "${work}/registrations" "${work}/cache" "${work}/receipt.key")
  add_test(NAME lti_${kind}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/lti/lti.sh ${kind} $<TARGET_FILE:nivaro-lti-${kind}>
      ${work} ${CMAKE_SOURCE_DIR})
  set_tests_properties(lti_${kind} PROPERTIES
    ENVIRONMENT "ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 300)
  endforeach()
endif()

