/*
 * Keeps a per-thread limit that nested guards tighten and later put back.
 */
#include "core-afst/src/state_budget.hpp"

#include "core-afst/src/builder.hpp"

#include <algorithm>

namespace nox::afst {

namespace {

thread_local std::int64_t budget = max_repetition_states;

} // namespace

std::int64_t state_budget()
{
    return budget;
}

ScopedStateBudget::ScopedStateBudget(std::int64_t states) : previous_(budget)
{
    budget = std::min(budget, states);
}

ScopedStateBudget::~ScopedStateBudget()
{
    // Guards must end in reverse order of creation, on the thread that made them.
    budget = previous_;
}

} // namespace nox::afst
