# A brief fuzzing run: builds the fuzz targets with clang in a build tree of its own (beside this
# build's other outputs, so that two builds never share it), replays every target's corpus (the
# committed inputs and the seeds of the fixture and example tutorials) and fuzzes each target
# for a few seconds. Fails on any crash, sanitizer report, timeout or memory exhaustion.
find_program(NIVARO_CLANGXX NAMES clang++ clang++-14)
if(NIVARO_CLANGXX)
  add_test(NAME fuzz_brief
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz -B ${CMAKE_BINARY_DIR}/fuzzbuild -j 1 5)
  set_tests_properties(fuzz_brief PROPERTIES TIMEOUT 600)
endif()
