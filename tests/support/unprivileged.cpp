#include "support/unprivileged.hpp"

#include "support/child_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace velmor_test {

namespace {

constexpr uid_t unprivileged_id = 65534;

// Hands `folder` and everything below it to the unprivileged user; links
// themselves, not what they point to.
bool hand_over(std::filesystem::path const& folder)
{
    if (::lchown(folder.c_str(), unprivileged_id, unprivileged_id) != 0) {
        return false;
    }
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (::lchown(it->path().c_str(), unprivileged_id, unprivileged_id) != 0) {
            return false;
        }
    }
    return !error;
}

// Empty when the switch succeeded, else the step refused and why.
std::string become_unprivileged(std::filesystem::path const& folder)
{
    auto const refused = [](char const* step) { return std::string(step) + ": " + std::strerror(errno); };
    if (!hand_over(folder)) {
        return refused("handing the folder over (lchown)");
    }
    if (::setgroups(0, nullptr) != 0) {
        return refused("setgroups");
    }
    if (::setgid(unprivileged_id) != 0) {
        return refused("setgid");
    }
    if (::setuid(unprivileged_id) != 0) {
        return refused("setuid");
    }
    if (::geteuid() != unprivileged_id) {
        return "setuid left the effective user " + std::to_string(::geteuid());
    }
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
        return refused("reaching the folder as that user (access)");
    }
    return "";
}

} // namespace

void run_unprivileged(std::filesystem::path const& folder, std::function<void()> const& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    auto const refused = run_in_child([&] {
        std::string const refused = become_unprivileged(folder);
        if (!refused.empty()) {
            std::fputs(refused.c_str(), stderr);
            std::exit(child_refused);
        }
        body();
    });
    // A refused switch is a skip (under CI as well: the machine, not the
    // set-up, decides it), shown as one with its reason; never a pass.
    if (refused) {
        GTEST_SKIP() << "permissions do not bind root, and this machine does not let the test become user "
                     << unprivileged_id << " with " << folder << " handed to it: " << *refused;
    }
}

} // namespace velmor_test
