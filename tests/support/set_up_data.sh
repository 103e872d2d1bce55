# Sourced by the test scripts over what the set-up makes (the English
# language folder, the bible program), deciding as set_up_data.hpp does for
# the test programs: `set_up_missing TEXT` ends the script skipped (exit 77)
# in a developer's checkout and failed (exit 1) under CI (CI=true), where the
# set-up must have made it.
set_up_missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED: $*; under CI (CI=true) the set-up must have made it"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}
