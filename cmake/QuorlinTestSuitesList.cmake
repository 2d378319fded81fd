# Run after a build of a test program (see QuorlinTestSuites.cmake): writes OUTPUT, the CTest script that adds one test
# per suite of PROGRAM.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen OPENBLAS_NUM_THREADS=1 "${PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _error
    RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_result}):\n${_output}\n${_error}")
endif()

# A suite is a line of its own without indentation, ending in '.' (a typed suite's type follows after "  #"); its
# cases follow, indented. Other lines the program prints at its start are neither.
string(REPLACE ";" "\\;" _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suites "")
set(_suite "")
foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.(  #.*)?$")
        set(_suite "${CMAKE_MATCH_1}")
        list(APPEND _suites "${_suite}")
        set(_cases_${_suite} 0)
    elseif(_suite AND _line MATCHES "^  [A-Za-z_]")
        if(NOT _line MATCHES "^  DISABLED_")
            math(EXPR _cases_${_suite} "${_cases_${_suite}} + 1")
        endif()
    else()
        set(_suite "")
    endif()
endforeach()

set(_script "")
foreach(_suite IN LISTS _suites)
    if(_cases_${_suite} EQUAL 0)
        continue()
    endif()
    set(_name "${PREFIX}:${_suite}")
    # Widget tests run without a display; OpenBLAS would start a thread per core at each start, while the tests' matrices
    # are small. The number of cases is the first guess of a suite's cost: CTest starts the costly ones first.
    string(APPEND _script
        "add_test([==[${_name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
        "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
        " TIMEOUT ${TIMEOUT} COST ${_cases_${_suite}} ENVIRONMENT QT_QPA_PLATFORM=offscreen"
        " ENVIRONMENT_MODIFICATION OPENBLAS_NUM_THREADS=set:1)\n")
endforeach()
file(WRITE "${OUTPUT}" "${_script}")
