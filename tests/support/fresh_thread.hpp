#pragma once
// Runs a test body on a new thread, so it starts from fresh thread-local
// state (per-thread tables, contexts, buffers), or on a thread with a small
// stack.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <stdexcept>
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

// Runs `body` on a new thread whose stack holds `stack_bytes`, and waits
// for it: work that recursed per element would end such a thread with a
// fraction of the elements an 8 MB main stack needs. An exception escaping
// `body` is thrown again on the calling thread.
template <typename Body>
void run_on_small_stack(std::size_t stack_bytes, Body&& body)
{
    struct Job {
        Body& body;
        std::exception_ptr error;
    } job{body, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    int const created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* const running = static_cast<Job*>(argument);
            try {
                running->body();
            } catch (...) {
                running->error = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        throw std::runtime_error("no thread with a small stack could be started");
    }
    pthread_join(thread, nullptr);
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

} // namespace velmor_test
