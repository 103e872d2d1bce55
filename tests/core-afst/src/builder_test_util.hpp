#pragma once
// Small helpers for the builder tests.

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core-afst/src/builder.hpp"
#include "support/network_paths.hpp"

namespace builder_test {

// A copy of a network carrying the builder's current tables (networks made
// earlier carry snapshots that may lack later symbols).
inline nox::afst::Network with_tables(nox::afst::Builder const& builder, nox::afst::Network const& network)
{
    nox::afst::Network copy(network);
    copy.SetInputSymbols(builder.lower.get());
    copy.SetOutputSymbols(builder.upper.get());
    return copy;
}

inline std::set<std::string> inputs_of(nox::afst::Builder const& builder, nox::afst::Network const& network,
                                       std::size_t max_arcs = 12)
{
    return velmor_test::accepted_inputs(with_tables(builder, network), max_arcs);
}

inline velmor_test::PathSet paths_of(nox::afst::Builder const& builder, nox::afst::Network const& network,
                                     std::size_t max_arcs = 12)
{
    return velmor_test::network_paths(with_tables(builder, network), max_arcs);
}

// Appends one arc per character of an ASCII text.
inline void push_text(nox::afst::Builder& builder, std::string const& text)
{
    for (char c : text) {
        builder.pushArc(std::string(1, c));
    }
}

// The rule network of the builder's only rule, after open_rule ... close_rule.
inline nox::afst::Network const& first_rule(nox::afst::Builder const& builder)
{
    return *builder.stack.front()->children.front()->network;
}

using Inputs = std::set<std::string>;

// Checks the accepted inputs against texts that must and must not be among
// them (for cyclic networks, whose full language cannot be listed).
inline void expect_language(Inputs const& accepted, std::vector<std::string> const& in,
                            std::vector<std::string> const& out)
{
    for (auto const& text : in) {
        EXPECT_EQ(accepted.count(text), 1u) << "should accept " << text;
    }
    for (auto const& text : out) {
        EXPECT_EQ(accepted.count(text), 0u) << "should refuse " << text;
    }
}

// Repetition texts the builder refuses, and how: the same errors from
// closure_modifier and from the pattern parsers.
enum class RepetitionError { runtime, invalid_argument, out_of_range };
struct BadRepetition {
    std::string text;
    RepetitionError error;
    std::string message;
};
inline std::vector<BadRepetition> const& bad_repetitions()
{
    static std::vector<BadRepetition> const cases = {
        {"2,1", RepetitionError::runtime, "ERROR: first range should be bigger then the second value"},
        {"1,2,3", RepetitionError::runtime, "ERROR: Invalid iterator type or range"},
        {"x", RepetitionError::invalid_argument, "stoul"},
        {"1,", RepetitionError::invalid_argument, "stoul"},
        {"99999999999999999999999", RepetitionError::out_of_range, "stoul"},
        // Beyond 32 bits: no silent wrap to a small count.
        {"4294967296", RepetitionError::out_of_range, "stoul"},
        {"1,4294967297", RepetitionError::out_of_range, "stoul"},
        // Above the repetition limit: refused before any network grows.
        {std::to_string(nox::afst::max_repetition_count + 1), RepetitionError::runtime,
         "ERROR: Invalid iterator type or range"},
        {"0," + std::to_string(nox::afst::max_repetition_count + 1), RepetitionError::runtime,
         "ERROR: Invalid iterator type or range"},
        {"4294967295", RepetitionError::runtime, "ERROR: Invalid iterator type or range"},
    };
    return cases;
}
inline void expect_repetition_error(BadRepetition const& c, std::function<void()> const& apply)
{
    try {
        apply();
        ADD_FAILURE() << "no exception for " << c.text;
    } catch (std::out_of_range const& e) {
        EXPECT_EQ(c.error, RepetitionError::out_of_range) << c.text;
        EXPECT_EQ(std::string(e.what()), c.message);
    } catch (std::invalid_argument const& e) {
        EXPECT_EQ(c.error, RepetitionError::invalid_argument) << c.text;
        EXPECT_EQ(std::string(e.what()), c.message);
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(c.error, RepetitionError::runtime) << c.text;
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

} // namespace builder_test
