/*
 * Builds the Spirit grammar for qualified names. The main rule matches a raw source span; its
 * action stores that text and lets check_concept_names decide whether the rule succeeds.
 */
#include "compiler/frontend/group_identifier.hpp"

#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/name_checks.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

// The name as written, when the concept-name check accepts it.
struct ConceptName {
    bool operator()(SourceRange const& range, std::string& name) const
    {
        name = grammar_support::text_of(range);
        return parser::action::check_concept_names(range);
    }
};

} // namespace

GroupIdentifier::GroupIdentifier() : GroupIdentifier::base_type(r_group_identifier_, "r_group_identifier")
{
    using qi::raw;
    using qi::labels::_1;
    using qi::labels::_pass;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<ConceptName> const concept_name;

    r_namespace_separator_ = char_(':') > char_(':');
    // The semantic action switches off automatic attribute propagation for "=", so concept_name
    // fills _val itself. In geo::City the first part takes "g", the loop takes "eo" with "::",
    // then "City".
    r_group_identifier_ = raw[(char_("A-Za-z0-9_") | r_namespace_separator_) >
                              +(+char_("A-Za-z0-9_.") > -r_namespace_separator_)][_pass = concept_name(_1, _val)];

    // Naming must follow the definitions: on_error wraps the parser a rule holds now, and a later
    // "=" would drop the wrapper.
    grammar_support::name_rule(r_group_identifier_, "r_group_identifier",
                               "Invalid group name should be more than one Character and only contain A-Za-z0-9_:");
    grammar_support::name_rule(r_namespace_separator_, "r_namespace_separator",
                               "Invalid group name namespace separator be '::' not ':' ");
}

GroupIdentifier::~GroupIdentifier() = default;

} // namespace nox::compiler
