#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor_test {

namespace {

constexpr uid_t unprivileged_id = 65534;
// The child's exit status when it could not become the unprivileged user.
constexpr int cannot_drop = 77;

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

bool become_unprivileged(std::filesystem::path const& folder)
{
    return hand_over(folder) && ::setgroups(0, nullptr) == 0 && ::setgid(unprivileged_id) == 0 &&
           ::setuid(unprivileged_id) == 0 && ::geteuid() == unprivileged_id &&
           ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}

} // namespace

void run_unprivileged(std::filesystem::path const& folder, std::function<void()> const& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    int status = 0;
    auto const ran_or_could_not_drop = [&status](int exit_status) {
        status = exit_status;
        return WIFEXITED(exit_status) && (WEXITSTATUS(exit_status) == 0 || WEXITSTATUS(exit_status) == cannot_drop);
    };
    EXPECT_EXIT(
        {
            // The child's failure messages go to its standard error, which
            // the parent shows when the child fails.
            ::dup2(2, 1);
            if (!become_unprivileged(folder)) {
                std::exit(cannot_drop);
            }
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ran_or_could_not_drop, "");
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_drop) {
        GTEST_SKIP() << "permissions do not bind root, and this machine does not let the test become user "
                     << unprivileged_id << " with " << folder << " handed to it";
    }
}

} // namespace velmor_test
