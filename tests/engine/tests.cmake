# The probe links the real libvelmor.so (kept even though no symbol of it is
# used), so the loader's list holds the library it looks for. The tests copy
# it under release/, debug-build/ and plain bin/ folders.
add_executable(velmor_path_probe ${CMAKE_CURRENT_SOURCE_DIR}/engine/path_probe.cpp)
target_link_libraries(velmor_path_probe PRIVATE velmor_static -Wl,--no-as-needed velmor -Wl,--as-needed)
target_link_options(velmor_path_probe PRIVATE -no-pie)
add_dependencies(${VELMOR_TEST_TARGET} velmor_path_probe)
target_compile_definitions(${VELMOR_TEST_TARGET} PRIVATE
  VELMOR_PATH_PROBE="$<TARGET_FILE:velmor_path_probe>"
  VELMOR_LIBRARY_DIR="$<TARGET_FILE_DIR:velmor>")
