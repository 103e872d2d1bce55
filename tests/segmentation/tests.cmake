# VELMOR_MAX_NROF_TOKENS is read once, when the library loads: each value is
# tested in its own process. The expectations live in sentence_fixer_test.cpp.
foreach(value 5 abc)
  set(test_name SentenceFixerEnvironment.MaximumReadAtLoad_${value})
  add_test(NAME ${test_name}
           COMMAND ${VELMOR_TEST_TARGET} --gtest_filter=SentenceFixerEnvironment.MaximumReadAtLoad)
  set_tests_properties(${test_name} PROPERTIES
    ENVIRONMENT "VELMOR_MAX_NROF_TOKENS=${value}"
    # A skipped case would pass silently.
    FAIL_REGULAR_EXPRESSION "SKIPPED")
endforeach()
# The English language data of the set-up (scripts/make-english.sh) and the
# King James Bible text (scripts/make-bench-data.sh), both in the build tree.
target_compile_definitions(${VELMOR_TEST_TARGET} PRIVATE
  VELMOR_ENGLISH_DATA_DIR="${CMAKE_BINARY_DIR}/languages"
  VELMOR_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data")

# SentenceFixerEnvironment runs only through the entries above.
set_property(TARGET ${VELMOR_TEST_TARGET} APPEND PROPERTY VELMOR_SUITES_RUN_ELSEWHERE SentenceFixerEnvironment)
