#!/bin/sh
# Runs a GoogleTest program for CTest: gtest_skips.sh PROGRAM ARGUMENTS...
# A program whose tests skipped exits 0 like one whose tests passed, and CTest
# would count it as passed. Here such a run (exit 0 and a "[  SKIPPED ]" line
# in its output) exits 77, which the CTest entries take as their skip code
# (SKIP_RETURN_CODE): it shows as skipped in the summary. Any other run keeps
# its exit status, so a failure next to a skip stays a failure. The output is
# passed on as it comes, so a run that times out still shows it. Under
# GTEST_COLOR=yes GoogleTest starts the line with a colour's escape code,
# which the match reads through.
set -u
status_file="$(mktemp)" || exit 1
output_file="$(mktemp)" || { rm -f "$status_file"; exit 1; }
trap 'rm -f "$status_file" "$output_file"' EXIT
{
  "$@" 2>&1
  echo $? > "$status_file"
} | tee "$output_file"
status="$(cat "$status_file")"
escape="$(printf '\033')"
if [ "$status" = 0 ] && grep -q "^\(${escape}\[[0-9;]*m\)*\[  SKIPPED \]" "$output_file"; then
  exit 77
fi
exit "${status:-1}"
