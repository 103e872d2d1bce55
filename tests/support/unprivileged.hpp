#pragma once
// Runs a test body where file permissions bind. Root passes every permission
// check, so a test that a closed folder is reported cannot fail as root: an
// ordinary user runs the body in place; root runs it in a forked child that
// hands `folder` (and everything in it) to user and group 65534 ("nobody")
// and becomes that user. Where the machine does not allow that (no right to
// change the user, or the id is not mapped in a user namespace), or that
// user cannot reach `folder`, the test is skipped and says which step was
// refused and why (CTest shows it as skipped, see gtest_skips.sh).

#include <filesystem>
#include <functional>

namespace velmor_test {

void run_unprivileged(std::filesystem::path const& folder, std::function<void()> const& body);

} // namespace velmor_test
