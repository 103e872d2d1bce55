/*
 * Parses the comma-separated settings of an annotation definition, in whatever order they come.
 * Each pair rule begins with its key: a key that does not match lets the next alternative try,
 * while after a matching key the "=" and the value are required. The semantic actions pass the
 * value through Setting, so the different kinds of pair all become the same node type.
 */
#include "compiler/frontend/attributes_any_grammar.hpp"

#include "compiler/frontend/grammar_support.hpp"

#include <boost/fusion/include/std_pair.hpp>
#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

using ast::node::AssignCaptureGroup;
using ast::node::AttributeAssignment;

// One attribute definition under `key`.
struct Setting {
    // A template because the value may be a word, an attribute list, one assignment or a list of
    // assignments.
    template <typename Value>
    AttributeAssignment operator()(char const* key, Value const& value) const
    {
        return {key, value};
    }
};

} // namespace

AttributesAnyGrammar::AttributesAnyGrammar()
    : AttributesAnyGrammar::base_type(qr_on_annotation_attributes_, "qr_on_annotation_attributes")
{
    using qi::lit;
    using qi::labels::_1;
    using qi::labels::_val;
    using qi::standard::char_;

    boost::phoenix::function<Setting> const setting;

    word_ = +char_("a-zA-Z0-9_");
    scope_value_ = lit('"') >> word_ >> lit('"');
    scope_key_ = lit("scope");
    attributes_key_ = lit("attributes");
    // Both spellings end up under the key "trigger", so the node does not show which one was
    // written.
    triggers_key_ = lit("triggers") | lit("map");
    qr_pair_scope_ = scope_key_ > lit('=') > scope_value_[_val = setting("scope", _1)];
    // "@(" is one literal here, so a blank between the two characters is a syntax error.
    qr_pair_attributes_ =
        attributes_key_ > lit('=') > (lit("@(") >> attributes_ >> lit(')'))[_val = setting("attributes", _1)];
    // A single function is tried first, then the bracketed list, which needs at least one element.
    qr_pair_triggers_ =
        triggers_key_ > lit('=') > (assignment_[_val = setting("trigger", _1)] |
                                    (lit('[') > (assignment_ % lit(',')) > lit(']'))[_val = setting("trigger", _1)]);
    // When no pair follows a comma, the list steps back in front of it and the optional comma at
    // the end takes it, so scope="sentence", is accepted. A key given twice is not rejected here.
    qr_on_annotation_attributes_ = (qr_pair_attributes_ | qr_pair_scope_ | qr_pair_triggers_) % lit(',') >> -lit(',');

    grammar_support::name_rule(qr_pair_scope_, "qr_pair_scope",
                               "The scope attribute should have a valid string object.");
    grammar_support::name_rule(
        qr_pair_attributes_, "qr_pair_attributes",
        "The attributes should have the same format as the Annotation attributes: @( att=\"value\" )");
    grammar_support::name_rule(qr_pair_triggers_, "qr_pair_triggers",
                               "The attributes should have the same format as the Annotation : "
                               "::python::module::function@( att=\"value\" ) or a array [ ... ] of annotation "
                               "functions");
    grammar_support::name_rule(qr_on_annotation_attributes_, "qr_on_annotation_attributes",
                               "Invalid attribute key, supported name are [scope, attributes, triggers] ");
}

AttributesAnyGrammar::~AttributesAnyGrammar() = default;

} // namespace nox::compiler
