# Test plug-ins: MODULE libraries built from one source, one per behaviour
# (see test_plugin.cpp), written as <variant>.so into one folder. Tests copy
# them into their own plug-in folders under the file names they need.
set(VELMOR_TEST_PLUGIN_DIR ${CMAKE_CURRENT_BINARY_DIR}/test_plugins)
set(VELMOR_TEST_PLUGIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/test_plugin.cpp)
add_custom_target(velmor_test_plugins)

function(velmor_test_plugin variant)
  set(target velmor_test_plugin_${variant})
  add_library(${target} MODULE ${VELMOR_TEST_PLUGIN_SOURCE})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${variant}
    LIBRARY_OUTPUT_DIRECTORY ${VELMOR_TEST_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})
  # Unique symbols would keep a library loaded after dlclose. Test code: no
  # optimiser, as the test programs.
  target_compile_options(${target} PRIVATE -fno-gnu-unique -O0)
  if(VELMOR_SANITIZE)
    # Every plug-in exports "plugin" and is loaded RTLD_GLOBAL, so two loaded
    # copies of one variant share the name; AddressSanitizer's check of
    # instrumented globals would take that for a broken one-definition rule.
    target_compile_options(${target} PRIVATE --param=asan-globals=0)
  endif()
  target_compile_definitions(${target} PRIVATE ${ARGN})
  add_dependencies(velmor_test_plugins ${target})
endfunction()

velmor_test_plugin(plain)
velmor_test_plugin(refusing VELMOR_TEST_INIT_ANSWER=false)
velmor_test_plugin(init_code3 VELMOR_TEST_INIT_CODE=3)
velmor_test_plugin(init_code7 VELMOR_TEST_INIT_CODE=7)
velmor_test_plugin(unexported VELMOR_TEST_NO_EXPORT)
velmor_test_plugin(null_answers VELMOR_TEST_NULL_ANSWERS)
velmor_test_plugin(full_message VELMOR_TEST_FULL_MESSAGE)
velmor_test_plugin(failing_teardown VELMOR_TEST_TEARDOWN_CODE=1)
velmor_test_plugin(quiet VELMOR_TEST_QUIET)
# Calls back into the library; the callbacks are resolved where the library
# is, so only programs that export them load it.
velmor_test_plugin(callbacks VELMOR_TEST_CALLBACKS)
