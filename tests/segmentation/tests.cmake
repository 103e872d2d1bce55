# The English language data of the set-up (scripts/make-english.sh) and the
# King James Bible text (scripts/make-bench-data.sh), both in the build tree.
target_compile_definitions(${VELMOR_TEST_TARGET} PRIVATE
  VELMOR_ENGLISH_DATA_DIR="${CMAKE_BINARY_DIR}/languages"
  VELMOR_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data")
