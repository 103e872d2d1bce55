#include "compiler/frontend/source_parser.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "compiler/frontend/define_parser.hpp"
#include "compiler/frontend/domain_parser.hpp"
#include "compiler/frontend/parse_exception.hpp"
#include "compiler/frontend/parser_messages.hpp"
#include "foundation/options.hpp"

namespace nox::compiler {

namespace {

// A grammar keeps no state of a parse, only its rules and a reference to the
// message table of the thread that built it: each thread builds the two
// grammars once and parses all its sources with them, instead of building
// them again for every source.
DomainParser const& source_grammar()
{
    static thread_local DomainParser const parser;
    return parser;
}

DefineParser const& define_grammar()
{
    static thread_local DefineParser const parser;
    return parser;
}

void finish(ParseResult& outcome)
{
    outcome.ok = !results::has_errors();
    outcome.sinks = results::sinks();
}

} // namespace

ParseResult parse_velmor_source(Blackboard& blackboard, std::string const& source, std::string const& /*file_name*/,
                                std::shared_ptr<nox::IOptions> options)
{
    ParseResult outcome;
    DomainParser const& parser = source_grammar();
    SourceIterator first(source.cbegin());
    SourceIterator const last(source.cend());
    Skipper const skipper;
    get_ctx().reset(first, &blackboard, std::move(options));
    try {
        parser.parse(first, last, skipper, outcome.root);
        check_function_attributes(outcome.root);
    } catch (ParseException const&) {
        // A check ended the parse; it has recorded why.
    }
    finish(outcome);
    return outcome;
}

ParseResult parse_variable_data(Blackboard& blackboard, std::string const& source, std::string const& /*file_name*/)
{
    ParseResult outcome;
    DefineParser const& parser = define_grammar();
    SourceIterator first(source.cbegin());
    SourceIterator const last(source.cend());
    Skipper const skipper;
    get_ctx().reset(first, &blackboard, nullptr);
    blackboard.results->reset();
    try {
        parser.parse(first, last, skipper, outcome.root);
    } catch (ParseException const&) {}
    finish(outcome);
    return outcome;
}

namespace unit_test {

ParseDataResult parse_data(std::string const& source, std::string const& file_name)
{
    ParseDataResult outcome;
    DomainParser const parser;
    auto options = std::make_shared<nox::Options>();
    options->add("strict", "true");
    auto const blackboard = std::make_unique<Blackboard>(options);
    SourceIterator first(source.cbegin());
    SourceIterator const last(source.cend());
    Skipper const skipper;
    get_ctx().reset(first, blackboard.get(), nullptr);
    blackboard->set_source_filename(file_name);
    bool const matched = parser.parse(first, last, skipper, outcome.root);
    check_function_attributes(outcome.root);
    bool const errors = results::has_errors();
    outcome.ok = matched && !errors;
    if (errors) {
        outcome.errors = collect_formatted_errors(results::sinks());
    }
    return outcome;
}

ParseDataResult parse_data(std::string const& source)
{
    return parse_data(source, "");
}

} // namespace unit_test

} // namespace nox::compiler
