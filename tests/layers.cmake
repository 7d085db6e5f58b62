# The includes between the program's parts form a stack (tests/layers.sh).
add_test(NAME include_layers COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/layers.sh ${CMAKE_SOURCE_DIR})
