# Run by CTest (see test_suites.cmake): lists the suites of a GoogleTest
# program and writes one add_test per suite into a file CTest includes. Each
# runs the program under `skips_script` (tests/support/gtest_skips.sh), whose
# exit code 77 for a run of skipped tests is the entry's skip code. The
# suites in the list `elsewhere` have entries of their own and get none here.
function(velmor_write_test_suites program folder list_file skips_script elsewhere)
  execute_process(COMMAND "${program}" --gtest_list_tests WORKING_DIRECTORY "${folder}" TIMEOUT 120
                  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${program} failed (${result}):\n${listing}\n${listing_errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    # A suite line is the suite's name and a dot, perhaps with a comment
    # ("  # TypeParam = ..."); its tests follow, indented.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      # list(FIND), not IN_LIST: CTest reads this file under the old policies.
      list(FIND elsewhere "${suite}" elsewhere_index)
      if(suite MATCHES "^DISABLED_" OR NOT elsewhere_index EQUAL -1)
        continue()
      endif()
      string(APPEND script "add_test([==[${suite}.*]==] sh [==[${skips_script}]==] [==[${program}]==] "
             "[==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${folder}]==] "
             "SKIP_RETURN_CODE 77")
      foreach(item IN LISTS ARGN)
        string(APPEND script " [==[${item}]==]")
      endforeach()
      string(APPEND script ")\n")
    endif()
  endforeach()
  file(WRITE "${list_file}" "${script}")
endfunction()
