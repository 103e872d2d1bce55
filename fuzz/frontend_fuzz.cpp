// libFuzzer target of the rule-language front end: one input is one rule
// source, taken through the steps the compile driver runs per source (the
// define scan into a fresh compilation, variable substitution, the parse),
// then the naming, id and display printing of every rule and the compile
// answer. Any crash, sanitizer report, hang or exception other than the
// duplicate-definition error is a finding.

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/driver/results.hpp"
#include "compiler/frontend/capture_passes.hpp"
#include "compiler/frontend/rule_printer.hpp"
#include "compiler/frontend/source_parser.hpp"
#include "compiler/frontend/variables.hpp"
#include "foundation/exception.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

using namespace nox::compiler;

void print_rules(ast::node::Statements& statements)
{
    for (auto& statement : statements) {
        if (auto* rule = boost::get<ast::node::Rule>(&statement)) {
            rename_capture_groups(*rule);
            std::ostringstream out;
            out << make_id(*rule);
            ast_print(out, *rule);
        } else if (auto* space = boost::get<ast::node::Namespace>(&statement)) {
            print_rules(space->statements);
        } else if (auto* chain = boost::get<ast::node::PriorityGroup>(&statement)) {
            print_rules(chain->statements);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    Blackboard blackboard;
    blackboard.set_source_filename("fuzz.qel");
    get_ctx().set_blackboard(&blackboard);
    VariableMap variables;
    try {
        parse_define_data(blackboard, text, variables, "fuzz.qel");
    } catch (nox::Exception const&) {
        // A name defined twice.
    }
    // As the driver does before substituting: the references' diagnostics
    // go to this compilation, never to one of an earlier input.
    get_ctx().reset(SourceIterator(text.cbegin()), &blackboard, nullptr);
    auto resolved = resolve_variables(text, variables);
    if (resolved.ok) {
        std::string const source = resolved.count != 0 ? std::move(resolved.text) : text;
        auto parsed = parse_velmor_source(blackboard, source, "fuzz.qel", nullptr);
        print_rules(parsed.root.statements);
    }
    results::to_string(blackboard);
    return 0;
}
