# VELMOR_LOG_LEVEL is read once per process: one CTest entry per value, each
# in its own process. The expectations live in logger_environment_test.cpp
# under the same case names.
function(velmor_log_level_case name)
  set(test_name LoggerEnvironment.${name})
  add_test(NAME ${test_name}
           COMMAND ${VELMOR_TEST_TARGET} --gtest_filter=LoggerEnvironment.FromProcessEnvironment)
  if(ARGC GREATER 1)
    set(level_variable "VELMOR_LOG_LEVEL=set:${ARGV1}")
  else()
    set(level_variable "VELMOR_LOG_LEVEL=unset:")
  endif()
  set_tests_properties(${test_name} PROPERTIES
    ENVIRONMENT "VELMOR_TEST_LOG_CASE=${name}"
    ENVIRONMENT_MODIFICATION "${level_variable}"
    # A skipped case would pass silently.
    FAIL_REGULAR_EXPRESSION "SKIPPED")
endfunction()

velmor_log_level_case(unset)
velmor_log_level_case(info_debug "Info|DEBUG")
velmor_log_level_case(info "info")
velmor_log_level_case(fatal "fatal")
velmor_log_level_case(verbose "VERBOSE")
velmor_log_level_case(plugin "plugin")
velmor_log_level_case(mixed "trace||bogus|fatal|Error|WARN|plugin")
velmor_log_level_case(error_info "error|info|error")

# The test scripts' decision for missing set-up data
# (tests/support/set_up_data.sh), as set_up_data_test.cpp checks the
# programs': skipped (77) outside CI (CI unset, "", "false" or "0"), failed
# (1) under CI (any other value).
add_test(NAME SetUpData.ScriptsSkipOutsideCiAndFailUnderIt
         COMMAND sh -c "for ci in '' false 0; do (CI=$ci; . \"$1\"; set_up_missing x) && exit 1; \
[ $? -eq 77 ] || { echo \"CI='$ci' did not skip\"; exit 1; }; done; \
for ci in true 1 yes; do (CI=$ci; . \"$1\"; set_up_missing x) && exit 1; \
[ $? -eq 1 ] || { echo \"CI='$ci' did not fail\"; exit 1; }; done" sh ${CMAKE_SOURCE_DIR}/tests/support/set_up_data.sh)

# A suite whose tests skipped shows as skipped in CTest's summary, never as
# passed, and a failure next to a skip stays a failure: checked with a probe
# program whose suites skip, skip and fail, and pass on purpose.
add_executable(velmor_skip_marking_probe ${CMAKE_CURRENT_SOURCE_DIR}/foundation/skip_marking_probe.cpp)
target_link_libraries(velmor_skip_marking_probe PRIVATE GTest::gtest_main)
add_test(NAME SkipMarking.SkippedSuitesShowAsSkipped
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:velmor_skip_marking_probe>
                 -DSKIPS_SCRIPT=${VELMOR_GTEST_SKIPS_SCRIPT} -DSUITES_SCRIPT=${VELMOR_TEST_SUITES_SCRIPT}
                 -DCTEST=${CMAKE_CTEST_COMMAND} -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/skip_marking
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/foundation/skip_marking_check.cmake)

# LoggerEnvironment runs only through the entries above.
set_property(TARGET ${VELMOR_TEST_TARGET} APPEND PROPERTY VELMOR_SUITES_RUN_ELSEWHERE LoggerEnvironment)
