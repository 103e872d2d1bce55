# velmor_test_batches(<target> [BATCH_SIZE <n>] [BASE_DIR <folder>])
#
# Compiles the .cpp sources of the test program <target> in batches of <n>
# (default 16): each large header they share is parsed once per batch. A
# source whose file-local names would clash with a neighbour's keeps them in
# a namespace of its own, VELMOR_TEST_FILE_ID, which names a different
# namespace in every file. A source marked SKIP_UNITY_BUILD_INCLUSION
# compiles on its own.
#
# CMake's own unity build includes each source by its absolute path, so a
# clone in another folder (as CI makes) missed the compiler cache for every
# batch. These batches include each source by its path below the checkout,
# found through the checkout's include folder, which ccache hashes relative
# to its base folder (scripts/build.sh).
#
# The checkout's root holds the library's internal headers. A program that
# stands for a host of the installed library (the public headers only)
# names its sources below a folder of its own, <folder> (the sources must be
# below it), which it has as an include folder already: the root would let
# an internal include pass unnoticed.
function(velmor_test_batches target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BATCH_SIZE;BASE_DIR" "")
  if(NOT arg_BATCH_SIZE)
    set(arg_BATCH_SIZE 16)
  endif()
  if(NOT arg_BASE_DIR)
    set(arg_BASE_DIR "${CMAKE_SOURCE_DIR}")
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  set(batches "")
  set(content "")
  set(count 0)
  foreach(source IN LISTS sources)
    get_source_file_property(own "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(NOT source MATCHES "\\.cpp$" OR own)
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    file(RELATIVE_PATH relative "${arg_BASE_DIR}" "${path}")
    if(relative MATCHES "^\\.\\./")
      message(FATAL_ERROR "${target}: ${path} is not below ${arg_BASE_DIR}")
    endif()
    string(MD5 id "${relative}")
    string(APPEND content "#undef VELMOR_TEST_FILE_ID\n#define VELMOR_TEST_FILE_ID file_${id}\n"
                          "#include \"${relative}\"\n")
    set_source_files_properties("${source}" PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(count EQUAL arg_BATCH_SIZE)
      list(LENGTH batches index)
      # Written only when the text changes, so a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT "${folder}/batch_${index}.cpp" CONTENT "${content}" @ONLY)
      list(APPEND batches "${folder}/batch_${index}.cpp")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    list(LENGTH batches index)
    file(CONFIGURE OUTPUT "${folder}/batch_${index}.cpp" CONTENT "${content}" @ONLY)
    list(APPEND batches "${folder}/batch_${index}.cpp")
  endif()
  target_sources(${target} PRIVATE ${batches})
  target_include_directories(${target} PRIVATE "${arg_BASE_DIR}")
endfunction()
