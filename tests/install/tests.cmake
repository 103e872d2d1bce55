# The installation as a host uses it: `cmake --install` of this build tree
# into temporary prefixes, hosts built against it with pkg-config and with
# find_package. Not under the sanitizers: a host outside the build links an
# instrumented library without the sanitizer runtimes.
if(NOT VELMOR_SANITIZE)
  add_test(NAME Install.HostsUseTheInstallation
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
                   ${CMAKE_COMMAND} ${CMAKE_GENERATOR} ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER}
                   ${VELMOR_TEST_PLUGIN_DIR}/plain.so)
  set_tests_properties(Install.HostsUseTheInstallation PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
