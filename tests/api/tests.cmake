# A host in C: the public header and libvelmor.so, nothing else. Its
# installation is written by a small tool first (a CTest fixture).
add_executable(velmor_make_installation ${CMAKE_CURRENT_SOURCE_DIR}/api/make_installation.cpp)
target_link_libraries(velmor_make_installation PRIVATE velmor_test_support)

add_executable(velmor_c_host ${CMAKE_CURRENT_SOURCE_DIR}/api/c_api_end_to_end.c)
set_target_properties(velmor_c_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
target_include_directories(velmor_c_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(velmor_c_host PRIVATE velmor)

set(VELMOR_C_HOST_ROOT ${CMAKE_CURRENT_BINARY_DIR}/c_host_installation)
add_test(NAME CApi.MakeInstallation COMMAND velmor_make_installation ${VELMOR_C_HOST_ROOT})
set_tests_properties(CApi.MakeInstallation PROPERTIES FIXTURES_SETUP c_host_installation)
add_test(NAME CApi.EndToEndFromC COMMAND velmor_c_host ${VELMOR_C_HOST_ROOT})
set_tests_properties(CApi.EndToEndFromC PROPERTIES FIXTURES_REQUIRED c_host_installation)

# A host that opens the library at run time. Not under the sanitizers: their
# run-time must come first in a process, which a late-loaded library breaks.
if(NOT VELMOR_SANITIZE)
  add_executable(velmor_dlopen_host ${CMAKE_CURRENT_SOURCE_DIR}/api/dlopen_host.c)
  set_target_properties(velmor_dlopen_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
  target_include_directories(velmor_dlopen_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(velmor_dlopen_host PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(velmor_dlopen_host velmor)
  add_test(NAME CApi.OpensAtRunTime COMMAND velmor_dlopen_host $<TARGET_FILE:velmor>)
endif()

# English end to end through the exported C API: the public header and
# libvelmor.so only, over the data set-up makes in the build tree.
add_executable(velmor_english_end_to_end ${CMAKE_CURRENT_SOURCE_DIR}/api/english_end_to_end.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/api/english_threads.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/api/english_domain_threads.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/api/english_gold.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/api/english_rule_functions.cpp
                                         ${CMAKE_CURRENT_SOURCE_DIR}/api/english_wrapper.cpp)
target_include_directories(velmor_english_end_to_end PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmor_english_end_to_end PRIVATE velmor GTest::gtest_main nlohmann_json::nlohmann_json)
target_compile_definitions(velmor_english_end_to_end PRIVATE
  VELMOR_ENGLISH_DATA_DIR="${CMAKE_BINARY_DIR}/languages"
  VELMOR_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data"
  VELMOR_ENGLISH_GOLD_DIR="${CMAKE_CURRENT_SOURCE_DIR}/api/english_gold")
# As the other test programs: the library does the work, the tests' own code
# needs no optimiser, and the sources compile as one batch, found through
# tests/ (not the checkout's root, which holds the internal headers).
target_compile_options(velmor_english_end_to_end PRIVATE -O0)
velmor_test_batches(velmor_english_end_to_end BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
if(VELMOR_SANITIZE)
  # The threads test reads a shorter text there.
  target_compile_definitions(velmor_english_end_to_end PRIVATE VELMOR_SANITIZED)
endif()
velmor_add_test_suites(velmor_english_end_to_end PROPERTIES TIMEOUT 600)

# The class wrapper as a host uses it: its headers and libvelmor.so only,
# over the installation of the C host.
add_executable(velmor_class_wrapper ${CMAKE_CURRENT_SOURCE_DIR}/api/class_wrapper.cpp)
target_include_directories(velmor_class_wrapper PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmor_class_wrapper PRIVATE velmor GTest::gtest_main nlohmann_json::nlohmann_json)
target_compile_definitions(velmor_class_wrapper PRIVATE VELMOR_WRAPPER_ROOT="${VELMOR_C_HOST_ROOT}")
target_compile_options(velmor_class_wrapper PRIVATE -O0)
velmor_add_test_suites(velmor_class_wrapper PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED c_host_installation)

# A test plug-in calls the callbacks back: the test program exports them, as
# the library does.
target_link_options(${VELMOR_TEST_TARGET} PRIVATE
  -Wl,--dynamic-list=${CMAKE_CURRENT_SOURCE_DIR}/api/plugin_callbacks.dynamic)
set_property(TARGET ${VELMOR_TEST_TARGET} APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/api/plugin_callbacks.dynamic)
