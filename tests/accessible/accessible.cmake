# Tests of the accessible build (NIVARO_ACCESSIBLE=ON). Included from tests/CMakeLists.txt in
# that build only, in place of the tests of the plain markup.

# The end-to-end tests run in this build too, all but those that compare markup which the
# accessible build adds to (inputs and their labels, icons, note boxes, help and error pages)
# byte for byte. A new end-to-end test thus runs in both builds; one that fails here only for
# the added markup is named below, and the accessible markup gets its own check in
# test_accessible.cpp.
set(E2E_PLAIN_MARKUP
  Notes.ALeadingLineBreakSurvives
  PageAccess.ADotComponentCannotWalkThroughALink
  PageAccess.CopiesOfScriptsAndHiddenFilesAreNoPages
  PageAccess.FifoIsRefusedWithoutWaiting
  Pages.MoreThan99SectionsAndNotes
  Pages.NameTooLongForThePathIsRefusedWhole
  Pages.NotesAndMailEdges
  Pages.PageFileLocation
  Pages.SectionsNotesAndMailThroughFourRequests
  Quiz.AskEdges
  Quiz.EveryKindOfQuestionToTheCompleteView
  Quiz.MissingScript
  Quiz.RightAnswersScoreFullMarks
  Quiz.WorkedExampleThreeRequests
  Request.BrowserFlagsAndExitStatus
  Request.FieldRules
  Request.ItemReader
  Request.LongValuesOfOtherFieldsKeepTheirStart
  Request.MethodsAndContentTypes
  Request.SpoolFileThatCannotBeCreated
  Request.WithoutContentLengthAtMost10000Characters
  Resume.LinkOfTheBoundAndBeyond
  Resume.TextHiddenPartsAndTheSeed
  RowTags.TheExpectedAnswerAndTheExplanationOfAKnownSlip
  RobustBounds.ManyRepeatedFieldsRunInBoundedMemory
  RobustBounds.ScriptOfAHundredQuestionsOf32Rows
  RobustEscape.NoRequestTextReachesThePageUnescaped
  RobustFailures.EveryFailureGivesItsErrorPageAfterWhatWasPrinted
  RobustFailures.SpoolFileThatCannotBeCreated
  RobustFaults.NoSpoolFileOutlivesAFaultAndNoFaultLooksLikeSuccess
  RowTags.TheExpectedAnswerAndTheExplanationOfAKnownSlip
  Tries.WalksThroughAQuestionOfThreeTries)
string(REPLACE ";" ":" E2E_PLAIN_MARKUP "${E2E_PLAIN_MARKUP}")
gtest_discover_tests(e2e_tests TEST_FILTER "-${E2E_PLAIN_MARKUP}" DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300)

# The accessible markup, exactly, and the same requests through the plain program, whose output
# the accessible one must equal once its additions are taken out.
nivaro_config(nivaroconfig_plain "${TESTROOT}" "${TESTTMP}" OFF)
add_executable(nivaro-plain ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-plain PRIVATE nivarocore nivaroconfig_plain)
add_executable(accessible_tests ${CMAKE_CURRENT_LIST_DIR}/test_accessible.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/harness.cpp)
target_compile_definitions(accessible_tests PRIVATE ROBUST_SPAWN_BIN="$<TARGET_FILE:robust-spawn>")
target_compile_options(accessible_tests PRIVATE ${NIVARO_TEST_CODE_OPTIONS})
target_include_directories(accessible_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
target_link_libraries(accessible_tests PRIVATE GTest::gtest_main)
target_compile_definitions(accessible_tests PRIVATE
  NIVARO_BIN="$<TARGET_FILE:nivaro-testroot>" NIVARO_PLAIN_BIN="$<TARGET_FILE:nivaro-plain>"
  NIVARO_SPOOLCHECK_BIN="$<TARGET_FILE:nivaro-spoolcheck>" SPOOLCHECK_SPOOL="${SPOOLCHECK}"
  TESTROOT="${TESTROOT}" TESTTMP="${TESTTMP}" NIVARO_HOME="${NIVARO_HOME}"
  NIVARO_CGI_PATH="${NIVARO_CGI_PATH}" NIVARO_ICONS="${NIVARO_ICONS}")
add_dependencies(accessible_tests nivaro-testroot nivaro-plain nivaro-spoolcheck testroot)
gtest_discover_tests(accessible_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# A learner's walk through the example tutorial of root/ in Chromium, behind lighttpd, with
# axe-core on every page.
nivaro_config(nivaroconfig_example "${CMAKE_SOURCE_DIR}/root" "/tmp")
add_executable(nivaro-example ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-example PRIVATE nivarocore nivaroconfig_example)
add_test(NAME browser_accessible
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/accessible.sh $<TARGET_FILE:nivaro-example>
    ${CMAKE_SOURCE_DIR}/root ${CMAKE_BINARY_DIR}/browser-accessible)
set_tests_properties(browser_accessible PROPERTIES
  ENVIRONMENT "CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER}" TIMEOUT 600)

# The same walk through the example with its pages in German ({START Language=de}): the
# program's texts, the icons' alternative texts and the inputs' names translated, every button
# a <button> that sends the English value. The pages' lang attribute stays the author's.
set(EXAMPLE_DE_ROOT ${CMAKE_BINARY_DIR}/example-de)
add_custom_target(example_de_root ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/root ${EXAMPLE_DE_ROOT}
  COMMAND sed -i "s/^{START}/{START Language=de}/" ${EXAMPLE_DE_ROOT}/tutorial/example.htm
    ${EXAMPLE_DE_ROOT}/tutorial/example2.htm
  VERBATIM)
nivaro_config(nivaroconfig_example_de "${EXAMPLE_DE_ROOT}" "/tmp")
add_executable(nivaro-example-de ${CMAKE_SOURCE_DIR}/flow/nivaro.cpp)
target_link_libraries(nivaro-example-de PRIVATE nivarocore nivaroconfig_example_de)
add_dependencies(nivaro-example-de example_de_root)
add_test(NAME browser_accessible_de
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/browser/accessible.sh $<TARGET_FILE:nivaro-example-de>
    ${EXAMPLE_DE_ROOT} ${CMAKE_BINARY_DIR}/browser-accessible-de)
set_tests_properties(browser_accessible_de PROPERTIES
  ENVIRONMENT "CGI_PATH=${NIVARO_CGI_PATH};ICONS=${NIVARO_ICONS};NIVARO_USER=${NIVARO_USER};NIVARO_LANGUAGE=de"
  TIMEOUT 600)
