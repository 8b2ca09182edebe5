# Run by ctest before the tests (see GTestSuites.cmake): lists a GoogleTest
# program's tests and writes one add_test per suite into OUTPUT.

# ctest reads this without a project's policies: IN_LIST needs this one.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)

function(melodex_list_gtest_suites)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "EXECUTABLE;ALONE;PROPERTIES;OUTPUT" "")
    execute_process(COMMAND "${arg_EXECUTABLE}" --gtest_list_tests
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${arg_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
    endif()

    # Value comments (parameters, types) may hold characters that CMake lists
    # treat specially; names never do, and the comments are not needed.
    string(REGEX REPLACE "[][;\\\\]" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    set(tests "")
    set(suite "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE " *#.*" "" line "${line}")
        if(line MATCHES "^  ([^ ]+)")
            list(APPEND tests "${suite}.${CMAKE_MATCH_1}")
            math(EXPR count_${suite} "${count_${suite}} + 1")
        elseif(line MATCHES "^([^ ]+)\\.$")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(count_${suite} 0)
        endif()
    endforeach()

    set(props "")
    foreach(p IN LISTS arg_PROPERTIES)
        string(APPEND props " [==[${p}]==]")
    endforeach()
    set(out "")
    foreach(alone IN LISTS arg_ALONE)
        if(NOT alone IN_LIST tests)
            # Its entry would run nothing and pass: fail instead.
            string(APPEND out "add_test([==[${alone}_NOT_FOUND]==] [==[${alone}_NOT_FOUND]==])\n")
        endif()
    endforeach()
    foreach(suite IN LISTS suites)
        set(filter "${suite}.*")
        set(left_out "")
        foreach(alone IN LISTS arg_ALONE)
            if(alone MATCHES "^(.+)\\.[^.]+$" AND CMAKE_MATCH_1 STREQUAL suite)
                list(APPEND left_out "${alone}")
            endif()
        endforeach()
        list(LENGTH left_out alone_count)
        if(count_${suite} EQUAL alone_count)
            continue()
        endif()
        if(left_out)
            string(REPLACE ";" ":" left_out "${left_out}")
            string(APPEND filter ":-${left_out}")
        endif()
        string(APPEND out
            "add_test([==[${suite}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
            "set_tests_properties([==[${suite}]==] PROPERTIES SKIP_RETURN_CODE 77${props})\n")
    endforeach()
    file(WRITE "${arg_OUTPUT}" "${out}")
endfunction()

cmake_policy(POP)
