# Sourced by the test scripts over what the set-up makes (the English
# language folder, the bible program), deciding as set_up_data.hpp does for
# the test programs: `set_up_missing TEXT` ends the script skipped (exit 77)
# in a developer's checkout and failed (exit 1) under CI (the variable CI set
# to anything but "", "false" or "0"), where the set-up must have made it.
set_up_missing() {
  case "${CI:-}" in
    '' | false | 0) ;;
    *)
      echo "FAILED: $*; under CI (CI=$CI) the set-up must have made it"
      exit 1
      ;;
  esac
  echo "SKIPPED: $*"
  exit 77
}
