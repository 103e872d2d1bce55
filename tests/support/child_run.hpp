#pragma once
// Runs a test body in a forked child (a GoogleTest death test) that may be
// refused a step the machine does not allow (changing the user, mounting):
// the child then writes the refused step and why to its standard error and
// exits with `child_refused`, and the caller skips the test with that text.

#include <functional>
#include <optional>
#include <string>

namespace velmor_test {

inline constexpr int child_refused = 77;

// Runs `body` in a child, which fails the test when a check of `body`
// failed. The text the child wrote to its standard error when it exited
// with `child_refused`; none otherwise.
std::optional<std::string> run_in_child(std::function<void()> const& body);

} // namespace velmor_test
