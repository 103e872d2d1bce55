# VELMOR_OPTIMIZATION_LEVEL is read once per process: the rule-form tests run
# once more in a process of their own with the level 0, where every rule is a
# full-automaton rule. The expectations read the variable themselves.
add_test(NAME RuleForms.OptimizationLevelZero
         COMMAND ${VELMOR_TEST_TARGET}
                 --gtest_filter=RuleFacadeTest.FormsAndStartFilters:CorruptRuleRows.FormFromTheRtAttribute)
set_tests_properties(RuleForms.OptimizationLevelZero PROPERTIES
  ENVIRONMENT "VELMOR_OPTIMIZATION_LEVEL=0"
  FAIL_REGULAR_EXPRESSION "SKIPPED|Running 0 tests")
