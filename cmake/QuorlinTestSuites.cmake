# Registers the test suites of a GoogleTest program with CTest, one test per suite: each starts the program once for
# all cases of its suite (--gtest_filter=Suite.*). Loading Qt, its plugins and the program costs a process about as
# much as a typical case itself; a suite's cases share that start, which halves the suite's time on a small machine.
# The suites are listed after each build of the program, as gtest_discover_tests does for single cases.
#   quorlin_discover_test_suites(TARGET [TIMEOUT seconds])
# Tests are named PROGRAM:SUITE, since two programs may have a suite of the same name.
set(_quorlin_test_suites_script "${CMAKE_CURRENT_LIST_DIR}/QuorlinTestSuitesList.cmake")

function(quorlin_discover_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "TIMEOUT" "")
    if(NOT _arg_TIMEOUT)
        set(_arg_TIMEOUT 1500)
    endif()
    set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND}
            -D "PROGRAM=$<TARGET_FILE:${target}>"
            -D "PREFIX=${target}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TIMEOUT=${_arg_TIMEOUT}"
            -D "OUTPUT=${_list}"
            -P "${_quorlin_test_suites_script}"
        BYPRODUCTS "${_list}"
        VERBATIM)
    file(WRITE "${_include}"
        "if(EXISTS \"${_list}\")\n"
        "    include(\"${_list}\")\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()
