// Arbitrary bytes through every semantic action: the only exception that may
// leave one is ParseException, and only after an error was recorded.

#include "action_context.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/character_class.hpp"
#include "compiler/frontend/entry_cleanup.hpp"
#include "compiler/frontend/entry_rewriting.hpp"
#include "compiler/frontend/fstring_check.hpp"
#include "compiler/frontend/name_checks.hpp"
#include "compiler/frontend/parse_exception.hpp"
#include "compiler/frontend/token_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using namespace nox::compiler;
using namespace nox::compiler::parser;
using namespace nox::compiler::parser::action;
using velmor_test::ActionContext;

namespace {

// Texts biased towards the characters the actions look at.
std::string random_text(std::uint64_t& state)
{
    // The two literals join into one alphabet. Characters are picked singly, so the second literal
    // mainly adds weight to letters such as 'c', 'r' and 'e'; whole words appear only by chance.
    static std::string const alphabet = "\\uUx0123456789abcdefABCDEF{}()[]|<>*+?.:,=$\"' \t\n\r_-#"
                                        "capture.rule(length";
    // A linear congruential step: the state wraps modulo 2^64, and the shift by 33 keeps the upper
    // 31 bits, since the low bits of such a generator repeat quickly. The bound must not be zero,
    // and the state is held by reference so that each draw continues from the last.
    auto next = [&state](std::uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    std::string text;
    // Lengths run from 0 to 23, so the empty text is among the inputs.
    std::uint32_t const length = next(24);
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint32_t const pick = next(10);
        // About one character in ten is a byte from 0x80 to 0xFF, which mostly makes the text
        // invalid UTF-8.
        text += pick == 0 ? static_cast<char>(0x80 + next(128)) : alphabet[next(alphabet.size())];
    }
    return text;
}

using Action = std::function<void(SourceRange const&, std::string&)>;

} // namespace

TEST(BadInput, OnlyParseExceptionAfterARecordedError)
{
    // The lambdas bring differing signatures to one shape and drop the results, since only
    // exceptions count here. The "range" entry wraps the text in "[:range(...):]" because random
    // picks would hardly ever spell that prefix.
    std::vector<std::pair<char const*, Action>> const actions = {
        {"is_valid_pos_iter", [](auto const& range, auto&) { is_valid_pos_iter(range); }},
        {"check_pos", [](auto const&, auto& text) { check_pos(text); }},
        {"is_valid_property", [](auto const&, auto& text) { is_valid_property(text); }},
        {"check_closure_value", [](auto const&, auto& text) { check_closure_value(text); }},
        {"check_closure_value_location", [](auto const& range, auto&) { check_closure_value_location(range); }},
        {"check_length_closure_value_location",
         [](auto const& range, auto&) { check_length_closure_value_location(range); }},
        {"check_character_class", [](auto const&, auto& text) { check_character_class(text); }},
        {"check_character_class range",
         [](auto const&, auto& text) { check_character_class("[:range(" + text + "):]"); }},
        {"hex_to_string", [](auto const& range, auto& text) { hex_to_string(range, text); }},
        {"on_decorator", [](auto const&, auto& text) { on_decorator(text); }},
        {"cleanup_location_token_entry",
         [](auto const& range, auto& text) { cleanup_location_token_entry(range, text); }},
        {"cleanup_location_lexicon_entry",
         [](auto const& range, auto& text) { cleanup_location_lexicon_entry(range, text); }},
        {"check_lexicon_entry", [](auto const& range, auto& text) { check_lexicon_entry(range, text); }},
        {"replace_special_entries", [](auto const&, auto& text) { replace_special_entries(text, 1); }},
        {"is_multicharacter_token", [](auto const&, auto& text) { is_multicharacter_token(text); }},
        {"check_concept_names", [](auto const& range, auto&) { check_concept_names(range); }},
        {"check_attribute_key_names", [](auto const& range, auto&) { check_attribute_key_names(range); }},
        {"check_formated_attributes_fn", [](auto const& range, auto&) { check_formated_attributes_fn(range); }},
        {"check_fstring_pattern", [](auto const&, auto& text) { check_fstring_pattern(text); }},
    };
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::uint64_t state = 42;
    for (int round = 0; round < 3000; ++round) {
        std::string const source = random_text(state);
        for (auto const& [name, action] : actions) {
            // Actions receive the text as a mutable reference, so each one gets its own copy and
            // its own context.
            ActionContext context(source);
            std::string text = source;
            try {
                action(context.whole(), text);
            } catch (ParseException const&) {
                // A throw is acceptable only together with a recorded error, and so is a plain
                // return. EXPECT lets the remaining actions run after a failure.
                EXPECT_TRUE(results::has_errors()) << name << " on «" << source << "»";
            } catch (std::exception const& fault) {
                ADD_FAILURE() << name << " on «" << source << "»: " << fault.what();
            }
        }
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
