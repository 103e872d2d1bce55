#include "support/child_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

namespace velmor_test {

std::optional<std::string> run_in_child(std::function<void()> const& body)
{
    // A thread alive at the fork may hold a lock (the allocator's, amid an
    // allocation) that the child, where it is not, then waits for forever:
    // a test that leaves one running here fails at once instead of hanging
    // now and then. (A copy in progress, SlowCopy, is written by a process
    // of its own for this reason.)
    std::error_code error;
    auto const threads = std::distance(std::filesystem::directory_iterator("/proc/self/task", error),
                                       std::filesystem::directory_iterator());
    EXPECT_TRUE(error || threads == 1) << threads << " threads are running where the test forks";
    int status = 0;
    auto const ran_or_refused = [&status](int exit_status) {
        status = exit_status;
        return WIFEXITED(exit_status) && (WEXITSTATUS(exit_status) == 0 || WEXITSTATUS(exit_status) == child_refused);
    };
    // The child's standard error: when a step is refused, the reason.
    std::string child_output;
    auto const keeps_output = [&child_output](std::string const& output) {
        child_output = output;
        return true;
    };
    EXPECT_EXIT(
        {
            // The child's failure messages go to its standard error, which
            // the parent shows when the child fails.
            ::dup2(2, 1);
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ran_or_refused, ::testing::Truly(keeps_output));
    if (WIFEXITED(status) && WEXITSTATUS(status) == child_refused) {
        return child_output;
    }
    return std::nullopt;
}

} // namespace velmor_test
