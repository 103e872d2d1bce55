// Statement handlers and lexicon passes of the result store that this build
// does not contain yet. An operation with something to do refuses to run
// ("<operation> is not available"), so a source that needs it fails instead
// of yielding a domain without its rules or lexicons; with nothing to do
// (no cached entry, no definition) it does nothing.

#include "compiler/builder/result_store.hpp"
#include "compiler/driver/unavailable.hpp"

namespace nox::compiler {

std::uint64_t ResultStore::add_token(ast::node::RuleToken const& /*token*/)
{
    throw_not_available("add_token");
}

std::uint64_t ResultStore::add_concept(ast::node::RuleConcept const& /*concept_ref*/)
{
    throw_not_available("add_concept");
}

std::uint64_t ResultStore::add_capture(ast::node::RuleCapture const& /*capture*/)
{
    throw_not_available("add_capture");
}

std::uint64_t ResultStore::add_capture(std::string const& /*uri*/)
{
    throw_not_available("add_capture");
}

std::uint64_t ResultStore::get_id(ast::node::RuleToken const& /*token*/)
{
    throw_not_available("get_id");
}

std::uint64_t ResultStore::get_id(ast::node::RuleConcept const& /*concept_ref*/)
{
    throw_not_available("get_id");
}

std::uint64_t ResultStore::get_id(ast::node::RuleCapture const& /*capture*/)
{
    throw_not_available("get_id");
}

void ResultStore::add_concept_definition(ast::node::AnnotationDefinition const& /*definition*/)
{
    throw_not_available("add_concept_definition");
}

void ResultStore::add_rule(ast::node::Rule const& /*rule*/)
{
    throw_not_available("add_rule");
}

void add_concept_definition_to_capture_groups(ResultStore* /*store*/, AttributeCollectionMap const& definitions)
{
    if (!definitions.empty()) {
        throw_not_available("add_concept_definition_to_capture_groups");
    }
}

namespace detail {
void expand_multi_tokens(ast::node::Rule& /*rule*/)
{
    throw_not_available("expand_multi_tokens");
}
} // namespace detail

void collect_ids(ResultStore& /*store*/, ast::node::Rule& /*rule*/)
{
    throw_not_available("collect_ids");
}

void assign_ids(ResultStore& /*store*/, ast::node::Rule& /*rule*/)
{
    throw_not_available("assign_ids");
}

} // namespace nox::compiler
