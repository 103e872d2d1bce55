#pragma once
// A lower bound than max_repetition_states on the states one repetition may
// produce, set by the code that builds one network for an untrusted source
// (a rule) on the calling thread. Nested repetitions each within the fixed
// bound still multiply; with a budget, Builder::closure refuses a repetition
// beyond it with "ERROR: The network would hold more than <budget> states"
// before copying anything.

#include <cstdint>

namespace nox::afst {

// The calling thread's budget: max_repetition_states unless a
// ScopedStateBudget lowers it.
std::int64_t state_budget();

// Lowers the calling thread's budget to `states` (never raises it) until
// destroyed; nests.
class ScopedStateBudget {
public:
    explicit ScopedStateBudget(std::int64_t states);
    ~ScopedStateBudget();
    ScopedStateBudget(ScopedStateBudget const&) = delete;
    ScopedStateBudget& operator=(ScopedStateBudget const&) = delete;

private:
    std::int64_t previous_;
};

} // namespace nox::afst
