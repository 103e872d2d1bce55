#include "compiler/frontend/statement_decorator_grammar.hpp"

#include "compiler/frontend/annotation_actions.hpp"
#include "compiler/frontend/entry_cleanup.hpp"
#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/syntax_tree_fusion.hpp"

#include <boost/spirit/include/qi.hpp>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

std::string const keyword_stem = "stem";
std::string const keyword_test = "test";
std::string const keyword_dependency = "dependency";
std::string const keyword_expected = "expected";
std::string const keyword_not_expected = "not_expected";
std::string const keyword_language = "language";

// The value cleaned in place.
struct CleanValue {
    void operator()(std::string& value) const { parser::action::on_decorator(value); }
};

} // namespace

StatementDecoratorGrammar::StatementDecoratorGrammar()
    : StatementDecoratorGrammar::base_type(start_, "StatementDecoratorGrammar"), keywords_(std::string("symbols"))
{
    using qi::eol;
    using qi::lit;
    using qi::labels::_1;
    using qi::standard::char_;

    for (std::string const* keyword : {&keyword_stem, &keyword_test, &keyword_dependency, &keyword_expected,
                                       &keyword_not_expected, &keyword_language}) {
        add_keyword(*keyword);
    }

    boost::phoenix::function<CleanValue> const clean_value;

    rest_of_line_ = +(char_ - eol);
    start_.name("statement_decorator_start_rule");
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
