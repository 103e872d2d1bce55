# The stem checks judge real stems with the English data set-up makes in the
# build tree (scripts/make-english.sh); their tests skip while it is missing
# (and fail under CI).
target_compile_definitions(${VELMOR_TEST_TARGET} PRIVATE VELMOR_ENGLISH_DATA_DIR="${CMAKE_BINARY_DIR}/languages")
