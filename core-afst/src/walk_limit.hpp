#pragma once
// The steps one walk of a rule network may take at run time. The compiler
// refuses a rule whose network has a state with more arcs than a walk can
// scan; the network matcher stops a walk past it.

namespace nox::afst {

inline constexpr unsigned rule_walk_step_limit = 10000;

} // namespace nox::afst
