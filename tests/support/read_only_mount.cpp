/*
 * Runs a test body in a child process on a bind mount that the body can turn read-only. The steps
 * depend on their order: own namespace, private mounts, bind, then the body. A refused step ends
 * the child with a message, which the parent reports as a skip.
 */
#include "support/read_only_mount.hpp"

#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace velmor_test {

namespace {

[[noreturn]] void refused(char const* step)
{
    std::fprintf(stderr, "%s: %s", step, std::strerror(errno));
    std::exit(child_refused);
}

} // namespace

void run_on_bind_mount(std::filesystem::path const& folder, std::filesystem::path const& mount_point,
                       std::function<void(std::function<void()> const& make_read_only)> const& body)
{
    auto const refusal = run_in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0) {
            refused("a mount namespace of its own (unshare)");
        }
        // Mounts made here must not reach the namespace the child came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused("making the mounts private");
        }
        if (::mount(folder.c_str(), mount_point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            refused("the bind mount");
        }
        body([&] {
            // A second call is needed because a plain bind ignores MS_RDONLY. With MS_BIND the
            // remount changes this mount alone, so `folder` stays writable through its own path.
            if (::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                refused("making the bind mount read-only");
            }
        });
    });
    if (refusal) {
        // GTEST_SKIP returns from this function only; the calling test goes on after the call.
        GTEST_SKIP() << "this machine does not let the test mount " << folder << " read-only at " << mount_point << ": "
                     << *refusal;
    }
}

} // namespace velmor_test
