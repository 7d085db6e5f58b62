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


# Unit tests of the tool's tokens and keys (tests/lti/test_jose.cpp).
if(NIVARO_LTI)
  add_library(ltiunit_lticonfig STATIC ${CMAKE_SOURCE_DIR}/lti/config.cpp)
  target_include_directories(ltiunit_lticonfig SYSTEM PRIVATE ${JANSSON_INCLUDE_DIR})
  add_executable(lti_unit_tests ${CMAKE_CURRENT_SOURCE_DIR}/lti/test_jose.cpp)
  target_compile_options(lti_unit_tests PRIVATE ${NIVARO_TEST_CODE_OPTIONS})
  target_link_libraries(lti_unit_tests PRIVATE nivarolti nivarocore ltiunit_lticonfig nivaroconfig_test
    GTest::gtest_main)
  gtest_discover_tests(lti_unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()

# A learner opens a graded page from the tests' platform in Chromium, the tool in its iframe.
if(NIVARO_LTI)
  set(work ${CMAKE_BINARY_DIR}/lti-browser)
  nivaro_lti(nivaro-lti-browser "${work}/site" "${work}" "${work}/lti.key"
    "${work}/registrations" "${work}/cache" "${work}/receipt.key")
  add_test(NAME browser_lti
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/lti.sh $<TARGET_FILE:nivaro-lti-browser>
      ${work} ${CMAKE_SOURCE_DIR})
  set_tests_properties(browser_lti PROPERTIES
    ENVIRONMENT "ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 600)
endif()
