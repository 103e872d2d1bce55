#pragma once
// Runs a test body on a read-only mount, where no user may write, root
// included. The body runs in a forked child with a mount namespace of its
// own, where `folder` is bound at `mount_point` (an empty folder); it gets a
// function that makes that bind read-only, so that it can first write
// through the mount path. Nothing is mounted outside the child. Where the
// machine does not allow the namespace or the mounts (no right to mount),
// the test is skipped and says which step was refused and why.

#include <filesystem>
#include <functional>

namespace velmor_test {

void run_on_bind_mount(std::filesystem::path const& folder, std::filesystem::path const& mount_point,
                       std::function<void(std::function<void()> const& make_read_only)> const& body);

} // namespace velmor_test
