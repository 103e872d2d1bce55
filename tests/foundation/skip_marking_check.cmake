# How CTest shows the suites of a test program: writes the entries of
# skip_marking_probe's suites as velmor_add_test_suites does, runs CTest over
# them and requires the suite that skips to show as skipped, the one that
# skips next to a failure as failed, and the passing one as passed, with
# GoogleTest's colours off and on (GTEST_COLOR=yes).
#   cmake -DPROGRAM=... -DSKIPS_SCRIPT=... -DSUITES_SCRIPT=... -DCTEST=... -DFOLDER=... -P skip_marking_check.cmake
include("${SUITES_SCRIPT}")
set(failed "")
# Plain output, and GoogleTest's coloured output (its lines then start with
# an escape code).
foreach(color no yes)
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  velmor_write_test_suites("${PROGRAM}" "${FOLDER}" "${FOLDER}/CTestTestfile.cmake" "${SKIPS_SCRIPT}" "" TIMEOUT 60)
  set(ENV{GTEST_COLOR} ${color})
  execute_process(COMMAND "${CTEST}" --test-dir "${FOLDER}" WORKING_DIRECTORY "${FOLDER}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  foreach(expected [[Skipped\.\* \.+\*\*\*Skipped]] [[SkippedNextToAFailure\.\* \.+\*\*\*Failed]]
                   [[Passed\.\* \.+ +Passed]])
    if(NOT output MATCHES "${expected}")
      string(APPEND failed "\n  GTEST_COLOR=${color}: no line matching ${expected}\n${output}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
if(failed)
  message(FATAL_ERROR "CTest's summary of the probe's suites:${failed}")
endif()
