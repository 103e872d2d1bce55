# velmor_add_test_suites(<target> [PROPERTIES <name> <value>...])
#
# One CTest entry per GoogleTest suite of the test program <target>, named
# "<suite>.*" and running `<target> --gtest_filter=<suite>.*` in this build
# folder. The suites are listed when CTest runs (as gtest_discover_tests'
# PRE_TEST mode does), so building never runs a test program. A suite
# whose tests skipped (and none failed) shows as skipped, not passed: the
# program runs under tests/support/gtest_skips.sh, which turns such a run
# into the exit code 77, the entry's SKIP_RETURN_CODE. A suite that runs
# only through entries of its own (under an environment it sets) is named in
# the target's property VELMOR_SUITES_RUN_ELSEWHERE and gets no such entry:
# it would only ever skip there.
#
# A suite rather than a test per process: the tests are written to run
# together in one process as well, and each process of an instrumented
# program pays for the sanitizer runtime's start and the leak check at its
# end (a fifth of a CPU second); one process per test made that start the
# larger part of the sanitizer build's test time.
function(velmor_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(properties "")
  foreach(item IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(list_file [==[${list_file}]==])
if(EXISTS \"\${program}\")
  if(NOT EXISTS \"\${list_file}\" OR \"\${program}\" IS_NEWER_THAN \"\${list_file}\" OR
     [==[${VELMOR_TEST_SUITES_SCRIPT}]==] IS_NEWER_THAN \"\${list_file}\" OR
     [==[${include_file}]==] IS_NEWER_THAN \"\${list_file}\")
    include([==[${VELMOR_TEST_SUITES_SCRIPT}]==])
    velmor_write_test_suites(\"\${program}\" [==[${CMAKE_CURRENT_BINARY_DIR}]==] \"\${list_file}\"
                             [==[${VELMOR_GTEST_SKIPS_SCRIPT}]==]
                             [==[$<TARGET_PROPERTY:${target},VELMOR_SUITES_RUN_ELSEWHERE>]==]${properties})
  endif()
  include(\"\${list_file}\")
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

set(VELMOR_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/test_suites_list.cmake")
set(VELMOR_GTEST_SKIPS_SCRIPT "${CMAKE_SOURCE_DIR}/tests/support/gtest_skips.sh")
