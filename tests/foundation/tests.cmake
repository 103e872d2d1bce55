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
# programs': skipped (77) outside CI, failed (1) under CI=true.
add_test(NAME SetUpData.ScriptsSkipOutsideCiAndFailUnderIt
         COMMAND sh -c "(CI=; . \"$1\"; set_up_missing x) && exit 1; [ $? -eq 77 ] || exit 1; \
(CI=true; . \"$1\"; set_up_missing x) && exit 1; [ $? -eq 1 ]" sh ${CMAKE_SOURCE_DIR}/tests/support/set_up_data.sh)
