#pragma once
// Runs a test body on a new thread, so it starts from fresh thread-local
// state (per-thread tables, contexts, buffers).

#include <exception>
#include <thread>
#include <utility>

namespace velmor_test {

// Runs `body` on a new thread and waits for it; an exception escaping `body`
// is thrown again on the calling thread.
template <typename Body>
void run_on_fresh_thread(Body&& body)
{
    std::exception_ptr error;
    std::thread thread([&body, &error] {
        try {
            body();
        } catch (...) {
            error = std::current_exception();
        }
    });
    thread.join();
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace velmor_test
