/*
 * Turns one line such as "@test: foo" into a StatementDecorator by matching the keyword against a
 * symbol table and taking the text up to the line break as the value. The constructor fills that
 * table first, then defines the rules and attaches the message and the position handler. The value
 * is cleaned in place while it is parsed, so the finished node already holds the cleaned text.
 */
#include "compiler/frontend/statement_decorator_grammar.hpp"

#include "compiler/frontend/annotation_actions.hpp"
#include "compiler/frontend/entry_cleanup.hpp"
#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/syntax_tree_fusion.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

std::vector<std::string> const decorator_keyword_texts{"stem",     "test",         "dependency",
                                                       "expected", "not_expected", "language"};

// The value cleaned in place.
struct CleanValue {
    void operator()(std::string& value) const { parser::action::on_decorator(value); }
};

} // namespace

std::vector<std::string> const& decorator_keywords()
{
    return decorator_keyword_texts;
}

StatementDecoratorGrammar::StatementDecoratorGrammar()
    : StatementDecoratorGrammar::base_type(start_, "StatementDecoratorGrammar"), keywords_(std::string("symbols"))
{
    using qi::eol;
    using qi::lit;
    using qi::labels::_1;
    using qi::standard::char_;

    for (auto const& keyword : decorator_keywords()) {
        add_keyword(keyword);
    }

    boost::phoenix::function<CleanValue> const clean_value;

    // At least one character is required, so "@test:" with nothing before the line break does not
    // match.
    rest_of_line_ = +(char_ - eol);
    start_.name("statement_decorator_start_rule");
    // An action switches off Qi's automatic attribute filling under plain "=", so "%=" is needed
    // to fill keyword and value. After "@" the ">" forbids backtracking: a failure in the group is
    // an expectation failure.
    start_ %= lit('@') > (keywords_ >> lit(':') >> rest_of_line_[clean_value(_1)] >> eol);

    grammar_support::name_rule(start_, "statement_decorator",
                               "Could not parse rule decorator. Available decorators "
                               "(@test:,@expected:,@dependency:@language)");
    boost::phoenix::function<AnnotationLocation> const location;
    qi::on_success(start_, location(qi::labels::_val, qi::labels::_1));
}

StatementDecoratorGrammar::~StatementDecoratorGrammar() = default;

void StatementDecoratorGrammar::add_keyword(std::string const& keyword)
{
    if (!keyword.empty() && keywords_.find(keyword) == nullptr) {
        keywords_.add(keyword, keyword);
    }
}

} // namespace nox::compiler
