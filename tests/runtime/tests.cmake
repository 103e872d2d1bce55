# VELMOR_OPTIMIZATION_LEVEL is read once per process: the rule-form tests run
# once more in a process of their own with the level 0, where every rule is a
# full-automaton rule. The expectations read the variable themselves.
add_test(NAME RuleForms.OptimizationLevelZero
         COMMAND ${VELMOR_TEST_TARGET}
                 --gtest_filter=RuleFacadeTest.FormsAndStartFilters:CorruptRuleRows.FormFromTheRtAttribute)
set_tests_properties(RuleForms.OptimizationLevelZero PROPERTIES
  ENVIRONMENT "VELMOR_OPTIMIZATION_LEVEL=0"
  FAIL_REGULAR_EXPRESSION "SKIPPED|Running 0 tests")

# The rule matchers under the limits read once per process: a result limit
# of one, and optimisation level 0 (every rule gets the full-automaton
# matcher).
add_test(NAME RuleMatchersLimit.OneResultWithTheVariable
         COMMAND ${VELMOR_TEST_TARGET} --gtest_filter=RuleMatchersLimit.*)
set_tests_properties(RuleMatchersLimit.OneResultWithTheVariable PROPERTIES
  ENVIRONMENT "VELMOR_MAX_RESULTS=1" FAIL_REGULAR_EXPRESSION "SKIPPED|Running 0 tests")
add_test(NAME RuleMatchersLevelZero.ChainsRunTheFullMatcherWithTheVariable
         COMMAND ${VELMOR_TEST_TARGET}
                 --gtest_filter=RuleMatchersLevelZero.*:RuleMatchers.ChosenFormFindsWhatTheFullFormFinds)
set_tests_properties(RuleMatchersLevelZero.ChainsRunTheFullMatcherWithTheVariable PROPERTIES
  ENVIRONMENT "VELMOR_OPTIMIZATION_LEVEL=0" FAIL_REGULAR_EXPRESSION "SKIPPED|Running 0 tests")
set_property(TARGET ${VELMOR_TEST_TARGET} APPEND PROPERTY VELMOR_SUITES_RUN_ELSEWHERE RuleMatchersLimit
                                                                                 RuleMatchersLevelZero)

# The collector's part-of-speech filter over English readings, when set-up
# has made the English data.
target_compile_definitions(${VELMOR_TEST_TARGET} PRIVATE VELMOR_ENGLISH_DATA_DIR="${CMAKE_BINARY_DIR}/languages")
