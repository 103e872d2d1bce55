# The rule-language guide's examples (docs/rule-language.md): each "qel"
# block is compiled through the exported C API and applied to the sentence
# it names over the English data that set-up makes in the build tree.
add_executable(velmor_rule_language_guide ${CMAKE_CURRENT_SOURCE_DIR}/docs/rule_language_guide_test.cpp)
target_include_directories(velmor_rule_language_guide PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(velmor_rule_language_guide PRIVATE velmor GTest::gtest_main nlohmann_json::nlohmann_json)
target_compile_definitions(velmor_rule_language_guide PRIVATE
  VELMOR_GUIDE_FILE="${CMAKE_SOURCE_DIR}/docs/rule-language.md"
  VELMOR_ENGLISH_DATA_DIR="${CMAKE_BINARY_DIR}/languages")
target_compile_options(velmor_rule_language_guide PRIVATE -O0)
velmor_add_test_suites(velmor_rule_language_guide PROPERTIES TIMEOUT 600)
