# The collector's part-of-speech filter over English readings, when set-up
# has made the English data.
target_compile_definitions(${VELMOR_TEST_TARGET} PRIVATE VELMOR_ENGLISH_DATA_DIR="${CMAKE_BINARY_DIR}/languages")
