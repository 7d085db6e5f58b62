# Tests of NIVARO behind real web servers (lighttpd, nginx with fcgiwrap, Apache httpd), of its
# installation, and of a learner going through the example tutorial in a browser.
# Included from tests/CMakeLists.txt.

set(NIVARO_SERVER_DIR ${CMAKE_SOURCE_DIR}/tests/server)
# Requests of the load part of each server test, 50 at a time (also under the sanitizers).
set(NIVARO_SERVER_LOAD 200)

# One program per web server, each against the fixture root and with a spool directory of its
# own, so that each test can check that no spool file outlives its request while the other
# tests run beside it.
set(NIVARO_SERVER_KINDS lighttpd nginx apache2)
if(NIVARO_FASTCGI)
  list(APPEND NIVARO_SERVER_KINDS lighttpd-fastcgi nginx-fastcgi)
endif()
foreach(kind ${NIVARO_SERVER_KINDS})
  nivaro_config(nivaroconfig_${kind} "${TESTROOT}" "${CMAKE_BINARY_DIR}/spool-${kind}")
  add_executable(nivaro-${kind} ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
  target_link_libraries(nivaro-${kind} PRIVATE nivarocore nivaroconfig_${kind})
  add_dependencies(nivaro-${kind} testroot)
  add_test(NAME server_${kind}
    COMMAND bash ${NIVARO_SERVER_DIR}/served.sh ${kind} $<TARGET_FILE:nivaro-${kind}>
      ${TESTROOT} ${CMAKE_BINARY_DIR}/spool-${kind} ${CMAKE_BINARY_DIR}/server-${kind})
  set_tests_properties(server_${kind} PROPERTIES
    ENVIRONMENT "LOAD=${NIVARO_SERVER_LOAD};CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}"
    TIMEOUT 600)
endforeach()

# `cmake --install` of this build into a staging directory: every file that the deployment
# guide names, and no other.
add_test(NAME install_layout
  COMMAND bash ${NIVARO_SERVER_DIR}/install.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:nivaro>
    ${NIVARO_INSTALL_CGIBIN} ${NIVARO_INSTALL_ROOT} ${CMAKE_SOURCE_DIR}/root
    ${CMAKE_BINARY_DIR}/install-test $<TARGET_FILE:nivaro-check> ${CMAKE_INSTALL_PREFIX}
    $<TARGET_FILE:nivaro-import> $<TARGET_FILE:nivaro-receipt> $<TARGET_FILE:nivaro-results>)

# nivaro-lti is installed into the CGI directory beside the program.
if(NIVARO_LTI)
  set_property(TEST install_layout APPEND PROPERTY ENVIRONMENT "LTI_PROGRAM=$<TARGET_FILE:nivaro-lti>")
endif()

# A learner goes through the example tutorial of root/ in Chromium, behind lighttpd.
nivaro_config(nivaroconfig_example "${CMAKE_SOURCE_DIR}/root" "/tmp")
add_executable(nivaro-example ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-example PRIVATE nivarocore nivaroconfig_example)
add_test(NAME browser_learner
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/run.sh $<TARGET_FILE:nivaro-example>
    ${CMAKE_SOURCE_DIR}/root ${CMAKE_BINARY_DIR}/browser)
set_tests_properties(browser_learner PROPERTIES
  ENVIRONMENT "CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 600)

# A learner tries a question of three tries again in Chromium, behind lighttpd: a root of the
# test's own, which it fills with tests/browser/tries/.
nivaro_config(nivaroconfig_tries "${CMAKE_BINARY_DIR}/tries-root" "/tmp")
add_executable(nivaro-tries ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-tries PRIVATE nivarocore nivaroconfig_tries)
add_test(NAME browser_tries
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/tries.sh $<TARGET_FILE:nivaro-tries>
    ${CMAKE_BINARY_DIR}/tries-root ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/browser-tries)
set_tests_properties(browser_tries PROPERTIES
  ENVIRONMENT "CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 600)

# Each purpose of scripts/deps installs its own packages, and no test installs any.
add_test(NAME deps_lists COMMAND bash ${NIVARO_SERVER_DIR}/deps.sh ${CMAKE_SOURCE_DIR})

# The deployment guide shows each configuration template exactly as it is.
add_test(NAME deployment_doc COMMAND bash ${NIVARO_SERVER_DIR}/doc.sh ${CMAKE_SOURCE_DIR})

# scripts/demo, in a build directory of its own (an optimised build whatever this one is, so
# it runs in the optimised build only).
if(NOT NIVARO_SANITIZE)
  add_test(NAME demo_script
    COMMAND bash ${NIVARO_SERVER_DIR}/demo.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/demo-test)
  set_tests_properties(demo_script PROPERTIES TIMEOUT 900)
  # An author edits a copy of the example served by scripts/demo and reloads its front page in
  # Chromium: the page links, the findings of a mistake, and none once it is mended.
  add_test(NAME browser_demo_front
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/front.sh ${CMAKE_SOURCE_DIR}
      ${CMAKE_BINARY_DIR}/demo-front)
  set_tests_properties(browser_demo_front PROPERTIES TIMEOUT 900)
endif()

if(NIVARO_FASTCGI)
  # The FastCGI mode: one worker against CGI runs of every kind of request, a worker killed in the
  # middle of a request, and a long mixed load behind nginx with the workers' memory watched.
  nivaro_config(nivaroconfig_fastcgi "${CMAKE_BINARY_DIR}/fastcgi-root" "${CMAKE_BINARY_DIR}/spool-fastcgi")
  add_executable(nivaro-fastcgi ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
  target_link_libraries(nivaro-fastcgi PRIVATE nivarocore nivaroconfig_fastcgi)
  if(NIVARO_SANITIZE)
    set(NIVARO_FASTCGI_ENV "LOAD=10000;NIVARO_SANITIZED=1")
  else()
    set(NIVARO_FASTCGI_ENV "LOAD=100000")
  endif()
  add_test(NAME server_fastcgi
    COMMAND bash ${NIVARO_SERVER_DIR}/fastcgi.sh $<TARGET_FILE:nivaro-fastcgi> $<TARGET_FILE:nivaro-notmp>
      ${TESTROOT} ${CMAKE_BINARY_DIR}/fastcgi-root ${CMAKE_BINARY_DIR}/spool-fastcgi
      ${CMAKE_BINARY_DIR}/server-fastcgi)
  set_tests_properties(server_fastcgi PROPERTIES
    ENVIRONMENT "${NIVARO_FASTCGI_ENV};CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 600)

  # The FastCGI mode under faults: stops in the middle of a request, a connection that fails
  # before the form data's end, other roles, scripts changed without their times, and standard
  # inputs that are no listening socket (fcgiclient makes what no common tool does).
  add_executable(fcgiclient ${NIVARO_SERVER_DIR}/fcgiclient.cpp)
  set_property(TARGET fcgiclient PROPERTY COMPILE_OPTIONS ${NIVARO_WARNINGS})
  nivaro_config(nivaroconfig_fcgifaults "${CMAKE_BINARY_DIR}/fcgifaults-root" "${CMAKE_BINARY_DIR}/spool-fcgifaults")
  add_executable(nivaro-fcgifaults ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
  target_link_libraries(nivaro-fcgifaults PRIVATE nivarocore nivaroconfig_fcgifaults)
  add_test(NAME server_fastcgi_faults
    COMMAND bash ${NIVARO_SERVER_DIR}/fastcgifaults.sh $<TARGET_FILE:nivaro-fcgifaults>
      $<TARGET_FILE:fcgiclient> ${TESTROOT} ${CMAKE_BINARY_DIR}/fcgifaults-root
      ${CMAKE_BINARY_DIR}/spool-fcgifaults ${CMAKE_BINARY_DIR}/server-fcgifaults)
  set_tests_properties(server_fastcgi_faults PROPERTIES TIMEOUT 600)

  # A pattern that runs away on an answer: the worker ends after the request's error page and
  # the pool replaces it, while the other worker goes on.
  add_test(NAME server_fastcgi-runaway
    COMMAND bash ${NIVARO_SERVER_DIR}/runaway.sh $<TARGET_FILE:nivaro-testroot> ${TESTROOT}
      ${CMAKE_BINARY_DIR}/server-runaway)
  set_tests_properties(server_fastcgi-runaway PROPERTIES TIMEOUT 300)

  # The deployment guide's spawn-fcgi pool, started with its own commands, behind nginx; the
  # program runs as www-data, so its spool file goes to /tmp, which every account may write.
  nivaro_config(nivaroconfig_docpool "${TESTROOT}" "/tmp")
  add_executable(nivaro-docpool ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
  target_link_libraries(nivaro-docpool PRIVATE nivarocore nivaroconfig_docpool)
  add_test(NAME server_nginx-fastcgi-guide
    COMMAND bash ${NIVARO_SERVER_DIR}/docpool.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:nivaro-docpool>
      ${CMAKE_BINARY_DIR}/server-docpool)
  set_tests_properties(server_nginx-fastcgi-guide PROPERTIES
    ENVIRONMENT "CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 300
    SKIP_RETURN_CODE 77)
endif()

# A learner on a phone goes through every state of a page with a receipt, a note box, a mail
# link and a link back, in each language, styled with the guide's style sheet: the program
# with the receipt key of the tests, against a root that the test writes.
nivaro_config(nivaroconfig_phone "${CMAKE_BINARY_DIR}/phone-root" "/tmp"
  RECEIPT_KEY "${RECEIPTKEYS}/good.key")
add_executable(nivaro-phone ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-phone PRIVATE nivarocore nivaroconfig_phone)
add_test(NAME browser_phone
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/phone.sh $<TARGET_FILE:nivaro-phone>
    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/phone-root ${CMAKE_BINARY_DIR}/phone)
set_tests_properties(browser_phone PROPERTIES
  ENVIRONMENT "CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 600)
