#pragma once
// Runs one grammar of the rule-language front end over a text, the way the
// statement grammar uses it: built on a fresh thread after the test context
// is set (a strict compilation unless asked otherwise), parsing with the
// front end's Skipper. Reports whether it matched, its attribute, the
// recorded diagnostics in their text form and what was left unread.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/parse_exception.hpp"
#include "compiler/frontend/parser_messages.hpp"
#include "compiler/frontend/skipper.hpp"
#include "support/fresh_thread.hpp"

#include <boost/spirit/include/qi_parse.hpp>
#include <boost/spirit/include/qi_nonterminal.hpp>

#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

template <typename Attribute>
struct GrammarParse {
    bool matched = false;
    Attribute attribute{};
    std::vector<std::string> errors; // collect_formatted_errors of the test source
    std::string rest;                // the text the grammar left unread
    // Set when a syntax error left the grammar without a handler of its own:
    // the name of the missing element (the caller's handler would report it).
    std::string unhandled;
    bool parse_ended = false; // a check ended the parse (ParseException)
};

struct GrammarParseOptions {
    bool strict = true;
    bool disable_plugin_calls = false; // the driver's default
};

// The source name of the test parses, which prefixes every formatted error.
inline char const* const grammar_parse_source = "test.qel";

// The messages among formatted errors, without the context and caret lines
// that follow each syntax error.
inline std::vector<std::string> messages_of(std::vector<std::string> const& errors)
{
    std::vector<std::string> messages;
    for (std::string const& line : errors) {
        if (line.rfind(grammar_parse_source, 0) == 0) {
            messages.push_back(line);
        }
    }
    return messages;
}

// Builds `Grammar(args...)` on a fresh thread and parses `text` with it.
template <typename Grammar, typename Attribute, typename... Args>
GrammarParse<Attribute> parse_with_options(std::string const& text, GrammarParseOptions options, Args&&... args)
{
    GrammarParse<Attribute> outcome;
    run_on_fresh_thread([&] {
        auto const blackboard = nox::compiler::unit_test::set_context(text, grammar_parse_source);
        blackboard->strict = options.strict;
        blackboard->disable_plugin_calls = options.disable_plugin_calls;
        Grammar const grammar(std::forward<Args>(args)...);
        nox::compiler::Skipper const skipper;
        nox::compiler::SourceIterator first(text.begin());
        nox::compiler::SourceIterator const last(text.end());
        try {
            outcome.matched = boost::spirit::qi::phrase_parse(first, last, grammar, skipper, outcome.attribute);
        } catch (boost::spirit::qi::expectation_failure<nox::compiler::SourceIterator> const& failure) {
            outcome.unhandled = failure.what_.tag;
            first = failure.first;
        } catch (nox::compiler::ParseException const&) {
            outcome.parse_ended = true;
        }
        outcome.rest.assign(first.base(), text.cend());
        outcome.errors = nox::compiler::collect_formatted_errors(blackboard->results->sinks());
    });
    return outcome;
}

template <typename Grammar, typename Attribute, typename... Args>
GrammarParse<Attribute> parse_with(std::string const& text, Args&&... args)
{
    return parse_with_options<Grammar, Attribute>(text, GrammarParseOptions{}, std::forward<Args>(args)...);
}

} // namespace velmor_test
