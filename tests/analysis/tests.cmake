# A refused switch to the unprivileged user (support/unprivileged.hpp) is a
# skip with its reason, never a pass: as root, with the rights to hand files
# over and to change the user taken away (setpriv), a test that needs the
# switch must end skipped (77 through gtest_skips.sh) and name the refused
# step. Skipped itself where it cannot take those rights away (not root, no
# setpriv, or a bounding set this process may not change).
add_test(NAME Unprivileged.RefusedSwitchIsASkipWithItsReason
         COMMAND sh -c "[ \"$(id -u)\" = 0 ] && setpriv --bounding-set=-chown true 2>/dev/null || exit 77; \
out=$(setpriv --bounding-set=-chown,-setuid,-setgid sh \"$1\" \"$2\" \
--gtest_filter=ConvertToPaths.UnreadableParentIsReported); status=$?; echo \"$out\"; \
[ $status -eq 77 ] && echo \"$out\" | grep -q 'lchown): Operation not permitted'"
                 sh ${VELMOR_GTEST_SKIPS_SCRIPT} $<TARGET_FILE:${VELMOR_TEST_TARGET}>)
set_tests_properties(Unprivileged.RefusedSwitchIsASkipWithItsReason PROPERTIES SKIP_RETURN_CODE 77)
