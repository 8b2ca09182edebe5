# One test entry per GoogleTest suite instead of one per test: each test
# process pays about half a second of processor time just to start and end
# (the shared libraries, AddressSanitizer's start, the leak check), which over
# hundreds of single tests was a large share of the test run.
#
#   melodex_gtest_suites(TARGET [PROPERTIES name value ...])
#       At test time, lists TARGET's tests and adds one entry per suite,
#       named after it, running TARGET --gtest_filter=Suite.*
#   melodex_gtest_alone(TARGET Suite.Test [PROPERTIES name value ...])
#       Gives one test an entry of its own (its own environment, or a long
#       test that should not hold up its suite); the suite's entry leaves it
#       out. A name that no longer exists fails the run.
#
# `ctest -R Suite` runs a suite; a single test runs with
# `TARGET --gtest_filter=Suite.Test`. Property values may not hold ";".

set(MELODEX_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest-suites-list.cmake)

function(melodex_gtest_suites target)
    cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
    set(tests_file "${base}_tests.cmake")
    set(include_file "${base}_include.cmake")
    set(exe "$<TARGET_FILE:${target}>")
    string(CONCAT content
        "if(EXISTS \"${exe}\")\n"
        "  if(NOT EXISTS \"${tests_file}\" OR\n"
        "     NOT \"${tests_file}\" IS_NEWER_THAN \"${exe}\" OR\n"
        "     NOT \"${tests_file}\" IS_NEWER_THAN \"${MELODEX_GTEST_SUITES_SCRIPT}\" OR\n"
        "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    include(\"${MELODEX_GTEST_SUITES_SCRIPT}\")\n"
        "    melodex_list_gtest_suites(\n"
        "      EXECUTABLE [==[${exe}]==]\n"
        "      ALONE [==[$<TARGET_PROPERTY:${target},MELODEX_GTEST_ALONE>]==]\n"
        "      PROPERTIES [==[${arg_PROPERTIES}]==]\n"
        "      OUTPUT [==[${tests_file}]==])\n"
        "  endif()\n"
        "  include(\"${tests_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

function(melodex_gtest_alone target test)
    cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
    set_property(TARGET ${target} APPEND PROPERTY MELODEX_GTEST_ALONE ${test})
    add_test(NAME ${test} COMMAND ${target} --gtest_filter=${test})
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 ${arg_PROPERTIES})
endfunction()
