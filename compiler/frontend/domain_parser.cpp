/*
 * Turns a rule source into a syntax tree: the constructor ties Spirit rules to small functors that
 * move each piece read into the node around it. Tokens, concepts, groups and captures flow into
 * rule bodies, and statements into namespaces, chains and the root. After the keyword of a rule,
 * lexicon, namespace or chain the steps are joined with the expectation operator, so a statement
 * once begun is not retried as another kind. Checks on depth, closure bounds and lexicon input
 * answer through _pass and can fail the match. Lists handed to a thread beforehand are taken in
 * order as it reads lexicon bodies.
 */
#include "compiler/frontend/domain_parser.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/grammar_context.hpp"
#include "compiler/frontend/annotation_actions.hpp"
#include "compiler/frontend/grammar_support.hpp"
#include "compiler/frontend/recorded_parse.hpp"
#include "compiler/frontend/source_cuts.hpp"
#include "compiler/frontend/nesting_limit.hpp"
#include "compiler/frontend/parser_messages.hpp"
#include "compiler/frontend/syntax_tree_fusion.hpp"
#include "compiler/frontend/token_checks.hpp"

#include <boost/spirit/include/qi.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

namespace nox::compiler {

namespace qi = boost::spirit::qi;

namespace {

using namespace ast::node;

// Node builders. The results of the sub-rules are locals of the running
// parse that nothing reads after the action, so they are moved.

// Appends to a list of variants. Their move may throw (recursive_wrapper
// allocates), so the vector's own growth would copy every subtree each time
// it grows; this grows it by moving.
template <typename List, typename Item>
void append_moving(List& list, Item&& item)
{
    // Growth happens only when the list is full. Room goes from 0 to 4, then doubles: the fifth
    // item finds size and capacity at 4, so the elements move into a list with room for 8.
    if (list.size() == list.capacity()) {
        List grown;
        grown.reserve(list.empty() ? 4 : 2 * list.size());
        for (auto& element : list) {
            grown.emplace_back(std::move(element));
        }
        // The old storage, holding moved-from elements, leaves with `grown` at the end of this
        // block.
        list.swap(grown);
    }
    // There is room by now, so this call does not reallocate. The item must not be an element of
    // the same list: growing would already have moved it away and freed its place.
    list.emplace_back(std::forward<Item>(item));
}

// An element or operator at the end of a capture's, group's or concept's list.
struct Append {
    template <typename Node, typename Item>
    void operator()(Node& node, Item& item) const
    {
        // Serves elements and sequence operators alike, so the list keeps them in source order,
        // with an operator right behind the element it follows.
        append_moving(node.elements, std::move(item));
    }
};
// A statement at the end of a source's, namespace's or chain's list.
struct AppendStatement {
    template <typename Node, typename Item>
    void operator()(Node& node, Item& item) const
    {
        append_moving(node.statements, std::move(item));
    }
};
// One of "|", "%", "%%", "%%%" in a group: appended, then the group refused
// when it mixes kinds (the refused operator goes with the failed group).
struct AppendGroupOperator {
    void operator()(RuleGroup& group, RuleOperator const& op) const { append_moving(group.elements, op); }
};
// Checked where the operator stands, for the message's column. A group
// that mixes operators is read on: the error fails the compilation, and the
// statement around it reports nothing more.
struct GroupOperators {
    // Runs from the action around raw[], after the inner action has appended the operator, so the
    // list checked already ends with the operator at `op`.
    void operator()(RuleGroup const& group, SourceRange const& op) const { check_group_operators(group.elements, op); }
};
struct AssignElement {
    template <typename Item>
    void operator()(RuleElement& element, Item& item) const
    {
        element = std::move(item);
    }
};
struct OperatorType {
    void operator()(RuleOperator& op, RuleOperator::Type type) const { op.type = type; }
};
struct Nesting {
    // The grammar assigns this result to _pass, so false fails the bracket's match.
    bool operator()(int depth, SourceRange const& bracket) const { return check_nesting_depth(depth, bracket); }
};

// The "(" of a group, where the group's own messages point. A group of a
// substituted value points at its line only: the writer wrote the reference
// there, not the group (a value may hold thousands of groups, which so count
// as one place).
struct OpenGroup {
    bool operator()(RuleGroup& group, int depth, SourceRange const& bracket) const
    {
        auto const [line, column] = get_location(bracket);
        group.line = line;
        group.column = column;
        if (auto const* blackboard = get_ctx().blackboard();
            blackboard != nullptr && !blackboard->substituted.empty()) {
            // The address of the bracket in the underlying text, comparable with the pointer pairs
            // that bound the substituted values.
            char const* const at = &*bracket.begin().base();
            auto const& values = blackboard->substituted;
            // Finds the first value that starts after the bracket; the one before it is then the
            // only candidate to contain it. This needs the values sorted by start and not
            // overlapping. With values at 10 to 20 and 30 to 40, a bracket at 15 gets the first as
            // candidate and lies inside, while one at 25 gets the same candidate but is past its
            // end and keeps its column.
            auto const after = std::upper_bound(values.begin(), values.end(), at,
                                                [](char const* p, auto const& value) { return p < value.first; });
            // The first test guards std::prev: when no value starts at or before the bracket there
            // is nothing to step back to. The end of a value is exclusive.
            if (after != values.begin() && at < std::prev(after)->second) {
                group.column = 0;
            }
        }
        return check_nesting_depth(depth, bracket);
    }
};
// The "(" of a negation.
struct OpenNegation {
    bool operator()(RuleGroup& group, int depth, SourceRange const& bracket) const
    {
        // Set before the shared opening code, which records the place and checks the depth just as
        // for a plain group.
        group.negated = true;
        return OpenGroup()(group, depth, bracket);
    }
};
struct GroupClosure {
    void operator()(RuleGroup& group, std::string& closure) const { group.closure = std::move(closure); }
};
// The bounds of a group's closure, checked where it stands.
struct ClosureBounds {
    // Feeds _pass, so a closure whose bounds are refused fails after its "(" has long been read,
    // inside an expectation.
    bool operator()(SourceRange const& range) const { return parser::action::check_closure_value_location(range); }
};

struct ConceptUri {
    void operator()(RuleConcept& concept_ref, std::string& uri) const { concept_ref.uri = std::move(uri); }
};
struct ConceptAttributes {
    void operator()(RuleConcept& concept_ref, nox::AttributePairs& pairs) const
    {
        concept_ref.attributes = std::move(pairs);
    }
};
struct BeginAnchor {
    void operator()(RuleConcept& concept_ref) const { concept_ref.begin_anchor = std::string("*"); }
};
struct EndAnchor {
    void operator()(RuleConcept& concept_ref) const { concept_ref.end_anchor = std::string("*"); }
};

struct CaptureAssignment {
    void operator()(RuleCapture& capture, AssignCaptureGroup& target) const { capture.assignment = std::move(target); }
};
struct RuleBody {
    void operator()(Rule& rule, RuleCapture& capture) const { rule.capture = std::move(capture); }
};

struct EntryText {
    void operator()(LexiconEntry& entry, std::string& text) const { entry.text = std::move(text); }
};
struct EntryCanonical {
    void operator()(LexiconEntry& entry, std::string& text) const { entry.canonical = std::move(text); }
};
struct AppendEntry {
    void operator()(std::vector<LexiconEntry>& entries, LexiconEntry& entry) const
    {
        entries.push_back(std::move(entry));
    }
};
// The lists handed to the calling thread for its next lexicon statements.
thread_local std::vector<std::vector<LexiconEntry>> handed_lists;
// Index of the next list to give out. It moves on for each body begun, even if that statement
// fails later, and goes back to 0 when new lists are handed over.
thread_local std::size_t next_handed_list = 0;

// Room for the entries of a statement body, counted once up front, so that
// the list of a large statement does not grow by copying; the next handed
// list when there is one.
struct ReserveEntries {
    void operator()(std::vector<LexiconEntry>& entries, SourceRange const& body) const
    {
        // Swapping leaves the rule's own list in the handed slot, which is not used again because
        // the index moves past it. Once the lists run out, the rule's own list is used.
        if (next_handed_list < handed_lists.size()) {
            entries.swap(handed_lists[next_handed_list++]);
        }
        auto const room = entry_room(body.begin().base(), body.end().base());
        // A handed list that already has enough room keeps its memory; one too small is enlarged
        // here, on the parsing thread.
        if (entries.capacity() < room) {
            entries.reserve(room);
        }
    }
};
struct ResetLexiconInput {
    bool operator()() const { return reset_lexicon_input_fn(); }
};
// The lexicon's attributes, kept; an "input" naming no stream refuses them.
struct LexiconAttributes {
    bool operator()(Lexicon& lexicon, nox::AttributePairs& pairs) const
    {
        // The pairs are examined before the next line moves them away; swapped around, the check
        // would see a moved-from list. The attributes are stored even when the result is false.
        bool const known = set_global_lexicon_input_stream_type(pairs);
        lexicon.attributes = std::move(pairs);
        return known;
    }
};
struct LexiconEntries {
    void operator()(Lexicon& lexicon, std::vector<LexiconEntry>& entries) const
    {
        lexicon.entries = std::move(entries);
    }
};
struct LexiconAssignment {
    void operator()(Lexicon& lexicon, AssignCaptureGroup& target) const { lexicon.assignment = std::move(target); }
};

struct NamespaceName {
    void operator()(Namespace& space, std::string& name) const { space.name = std::move(name); }
};

struct InvalidStatement {
    bool operator()(SourceRange const& rest) const { return invalid_statement(rest, "Invalid statement:"); }
};

} // namespace

DomainParser::DomainParser()
    : DomainParser::base_type(velmorian_, "velmorian"), checking_entry_(true), plain_entry_(false), variable_(true)
{
    using qi::eps;
    using qi::lexeme;
    using qi::lit;
    using qi::no_skip;
    using qi::raw;
    using qi::labels::_1;
    using qi::labels::_pass;
    using qi::labels::_r1;
    using qi::labels::_val;
    using qi::standard::char_;
    using qi::standard::space;

    checking_entry_.name("qr_lexicon_literal");
    // The symbol table takes the longest match, so "..." is not read as ".." with a stray dot, nor
    // "%%%" as "%" or "%%". The order of the entries does not matter.
    sequence_operators_.add("..", RuleOperator::skip)(".?", RuleOperator::short_match)("...", RuleOperator::any_tokens);
    group_operators_.add("|", RuleOperator::alternative)("%", RuleOperator::unordered)(
        "%%", RuleOperator::unordered_shortest)("%%%", RuleOperator::unordered_longest);

    // The functors carry no state and are copied into the rule expressions, so these locals may
    // end with the constructor.
    boost::phoenix::function<Append> const append;
    boost::phoenix::function<AppendStatement> const append_statement;
    boost::phoenix::function<AppendGroupOperator> const append_group_operator;
    boost::phoenix::function<GroupOperators> const group_operators;
    boost::phoenix::function<AssignElement> const assign;
    boost::phoenix::function<OperatorType> const operator_type;
    boost::phoenix::function<Nesting> const nesting;
    boost::phoenix::function<OpenGroup> const open_group;
    boost::phoenix::function<OpenNegation> const open_negation;
    boost::phoenix::function<GroupClosure> const group_closure;
    boost::phoenix::function<ClosureBounds> const closure_bounds;
    boost::phoenix::function<ConceptUri> const concept_uri;
    boost::phoenix::function<ConceptAttributes> const concept_attributes;
    boost::phoenix::function<BeginAnchor> const begin_anchor;
    boost::phoenix::function<EndAnchor> const end_anchor;
    boost::phoenix::function<CaptureAssignment> const capture_assignment;
    boost::phoenix::function<RuleBody> const rule_body;
    boost::phoenix::function<EntryText> const entry_text;
    boost::phoenix::function<EntryCanonical> const entry_canonical;
    boost::phoenix::function<AppendEntry> const append_entry;
    boost::phoenix::function<ReserveEntries> const reserve_entries;
    boost::phoenix::function<ResetLexiconInput> const reset_lexicon_input;
    boost::phoenix::function<LexiconAttributes> const lexicon_attributes;
    boost::phoenix::function<LexiconEntries> const lexicon_entries;
    boost::phoenix::function<LexiconAssignment> const lexicon_assignment;
    boost::phoenix::function<NamespaceName> const namespace_name;
    boost::phoenix::function<InvalidStatement> const invalid;

    // Once the text is read, the entry must end properly or the expectation fails. For "cars :
    // car," the first grammar delivers the text, the second the canonical form, and the end check
    // sees the comma without taking it.
    qr_lexicon_entry_ = checking_entry_[entry_text(_val, _1)] > -(lit(':') > plain_entry_[entry_canonical(_val, _1)]) >
                        qr_valid_lexicon_entry_end_;
    // Declared without a skipper, so white space is passed before the name but not within it: "my
    // name" yields "my" and leaves the rest.
    name_ = +char_("a-zA-Z0-9_");
    anchor_ = lit('^');
    negation_mark_ = lit('!');
    qr_lexicon_colon_ = lit(':');
    qr_lexicon_open_bracket_ = lit('{');
    qr_close_curly_bracket_ = lit('}');
    qr_close_round_bracket_ = lit(')');
    // Matches the same character as the rule above but is kept apart, because its message explains
    // what a negation may hold.
    qr_negation_close_round_bracket_ = lit(')');
    qr_close_square_bracket_ = lit(']');
    qr_statement_end_ = lit(';');
    // Only looks ahead: the comma must remain for the loop in the entries rule, and the brace for
    // the lexicon statement.
    qr_valid_lexicon_entry_end_ = &(lit(',') | lit('}'));
    // The lookahead runs to the first "}" and consumes nothing; it only serves to size the list
    // before the first entry is appended. A "}" within an entry would stop it early, which affects
    // the room reserved and not what is read. Since the entry after a comma is optional, "{a, b,}"
    // is accepted.
    qr_lexicon_entries_ = eps > no_skip[&raw[*(char_ - lit('}'))][reserve_entries(_val, _1)]] >
                          -qr_lexicon_entry_[append_entry(_val, _1)] >
                          *(lit(',') > -qr_lexicon_entry_[append_entry(_val, _1)]);

    sequence_operator_ = sequence_operators_[operator_type(_val, _1)];
    group_operator_ = group_operators_[operator_type(_val, _1)];

    // Attributes need "@(" in one piece and come before the bracketed part. In "[^ ... ^]" the
    // first caret is taken before the elements and the second after them, so position alone
    // decides which anchor is set. The bracket counts one level deeper than the concept itself.
    concept_ = group_identifier_[concept_uri(_val, _1)] >
               -(lit("@(") > attributes_[concept_attributes(_val, _1)] > qr_close_round_bracket_) >
               -(raw[lit('[')][_pass = nesting(_r1 + 1, _1)] > -anchor_[begin_anchor(_val)] >
                 +(qr_capture_group_node_(_r1 + 1)[append(_val, _1)] >> -sequence_operator_[append(_val, _1)]) >
                 -anchor_[end_anchor(_val)] > qr_close_square_bracket_);
    // The negation comes first and falls through quietly unless "!" and "(" stand side by side,
    // since no_skip allows no gap; past that point a failure is an error and not a reason to try a
    // plain group. In the plain form no_skip also keeps the skipper from running between ")" and
    // its closure.
    group_ = (*space >> no_skip[negation_mark_ >> raw[lit('(')][_pass = open_negation(_val, _r1 + 1, _1)]] >
              +negated_element_(_r1 + 1)[append(_val, _1)] > qr_negation_close_round_bracket_) |
             (raw[lit('(')][_pass = open_group(_val, _r1 + 1, _1)] >
              +(qr_capture_group_node_(_r1 + 1)[append(_val, _1)] >>
                -(sequence_operator_[append(_val, _1)] |
                  raw[group_operator_[append_group_operator(_val, _1)]][group_operators(_val, _1)])) >
              no_skip[qr_close_round_bracket_ > -raw[closure_[group_closure(_val, _1)]][_pass = closure_bounds(_1)]]);

    // Depth starts at 0 here even inside a namespace, so a rule body is counted apart from the
    // brackets around its statement. In "rule:{ ( ... ) }" the brace is checked at depth 1 and the
    // group in it at 2.
    qr_rule_statement_ = lit("rule") > lit(':') > qr_capture_group_(0)[rule_body(_val, _1)] > lit(';');
    // The order matters: the input is reset at the colon, then the attributes may set it, and both
    // happen before an entry is read. A reset after the attributes would undo their choice.
    qr_lexicon_statement_ = lit("lexicon") > qr_lexicon_colon_[_pass = reset_lexicon_input()] >
                            -(lit('(') > attributes_[_pass = lexicon_attributes(_val, _1)] > qr_close_round_bracket_) >
                            qr_lexicon_open_bracket_ > qr_lexicon_entries_[lexicon_entries(_val, _1)] >
                            qr_close_curly_bracket_ > lit('=') > assignment_[lexicon_assignment(_val, _1)] >
                            qr_statement_end_;
    // At least one element is required, so "{}" is refused. The assignment after "=" is optional
    // here, unlike in a lexicon statement.
    qr_capture_group_ = raw[lit('{')][_pass = nesting(_r1 + 1, _1)] >
                        +(qr_capture_group_node_(_r1 + 1)[append(_val, _1)] >> -sequence_operator_[append(_val, _1)]) >
                        qr_close_curly_bracket_ > -(lit('=') > assignment_[capture_assignment(_val, _1)]);
    // A concept is tried last, after the forms that open with a bracket, a negation or a token.
    // Each alternative receives the unchanged depth and adds one itself where it opens a bracket.
    qr_capture_group_node_ = group_(_r1)[assign(_val, _1)] | qr_capture_group_(_r1)[assign(_val, _1)] |
                             token_[assign(_val, _1)] | concept_(_r1)[assign(_val, _1)];
    // Groups and captures are left out directly under a negation. A concept's own square brackets
    // still go through the general element rule.
    negated_element_ = token_[assign(_val, _1)] | concept_(_r1)[assign(_val, _1)];

    // Annotation and variable definitions are not among the alternatives, so they are read at the
    // top level only. Nested namespaces and chains receive the raised depth.
    qr_namespace_ =
        lit("namespace") > name_[namespace_name(_val, _1)] > raw[lit('{')][_pass = nesting(_r1 + 1, _1)] >
        *(qr_rule_statement_[append_statement(_val, _1)] | qr_lexicon_statement_[append_statement(_val, _1)] |
          qr_namespace_(_r1 + 1)[append_statement(_val, _1)] | qr_priority_group_(_r1 + 1)[append_statement(_val, _1)] |
          decorator_[append_statement(_val, _1)]) > lit('}');
    // Holds rules and decorators only; a lexicon or namespace inside makes the loop stop, and the
    // expected "]" then fails.
    qr_priority_group_ = lit("chain") > raw[lit('[')][_pass = nesting(_r1 + 1, _1)] >
                         *(qr_rule_statement_[append_statement(_val, _1)] | decorator_[append_statement(_val, _1)]) >
                         lit(']');
    // The last alternative must stay last: it takes everything up to the end of the source as one
    // range, so a single report covers the rest. It needs at least one character, so a source read
    // to its end reports nothing.
    velmorian_ = *(qr_rule_statement_[append_statement(_val, _1)] | qr_lexicon_statement_[append_statement(_val, _1)] |
                   annotation_definition_[append_statement(_val, _1)] | qr_namespace_(0)[append_statement(_val, _1)] |
                   qr_priority_group_(0)[append_statement(_val, _1)] | variable_[append_statement(_val, _1)] |
                   decorator_[append_statement(_val, _1)] | raw[lexeme[char_ >> *char_]][_pass = invalid(_1)]);

    // Receives a name alone, while the rules below are also given a message.
    qr_capture_group_.name("qr_capture_group");
    using grammar_support::name_rule;
    name_rule(qr_valid_lexicon_entry_end_, "qr_valid_lexicon_entry_end",
              "Invalid regular expression character, if you want to use this character as is you will need to "
              "escape it");
    name_rule(qr_lexicon_entry_, "qr_lexicon_entry", "Begin of invalid lexicon entry, check for special characters.");
    name_rule(qr_lexicon_entries_, "qr_lexicon_entries", "Invalid lexicon syntax statement.");
    name_rule(qr_lexicon_colon_, "qr_lexicon_colon", "Missing ':' after keyword");
    name_rule(qr_lexicon_open_bracket_, "qr_lexicon_open_bracket", "Missing '{' after keyword");
    name_rule(qr_close_curly_bracket_, "qr_close_curly_bracket",
              "Missing closing bracket '}', or maybe you used a operator without round brackets. ( left %% right )");
    name_rule(qr_close_round_bracket_, "qr_close_round_bracket", "Missing closing bracket ')'");
    name_rule(qr_close_square_bracket_, "qr_close_square_bracket", "Missing closing bracket ']'");
    name_rule(qr_statement_end_, "qr_statement_end", "Missing ';' or '@' for attributes");
    name_rule(qr_lexicon_statement_, "qr_lexicon_statement",
              "Error in lexicon statement, syntax: 'lexicon:{ entry, ... } = Annotation;'");
    name_rule(qr_negation_close_round_bracket_, "qr_negation_close_round_bracket",
              "Invalid negation expression. Only tokens or concepts are allowed in expression. Operators, Capture "
              "and Groups are not allowed. ");
    name_rule(qr_capture_group_node_, "qr_capture_group_node",
              "Invalid expression. Missing < for a token or an invalid group name");
    name_rule(qr_rule_statement_, "qr_rule_statement", "Invalid rule syntax: rule:{ ... };");
    name_rule(qr_namespace_, "qr_namespace", "Invalid namespace syntax ex: namespace my_name {...}");
    name_rule(qr_priority_group_, "qr_priority_group", "Invalid chain syntax , ex: chain [ ... ] ");
    name_rule(velmorian_, "velmorian", "Invalid velmorian syntax ");

    boost::phoenix::function<AnnotationLocation> const location;
    boost::phoenix::function<AnnotationOffset> const offset;
    // These handlers run only after the whole rule has matched, when the node is filled. Here _1
    // is the position where the rule began, not an attribute as in the actions above.
    qi::on_success(qr_lexicon_entry_, location(_val, _1));
    qi::on_success(qr_lexicon_statement_, offset(_val, _1));
    boost::phoenix::function<AnnotationStart> const start;
    qi::on_success(qr_rule_statement_, start(_val, _1));
}

DomainParser::~DomainParser() = default;

void hand_entry_lists(std::vector<std::vector<ast::node::LexiconEntry>> lists)
{
    // Replaces whatever was left from the last call, and the index must return to 0 with it, or
    // the first new lists would be passed over. Both are thread-local, so this has to be called on
    // the thread that will parse.
    handed_lists = std::move(lists);
    next_handed_list = 0;
}

bool DomainParser::parse(SourceIterator& first, SourceIterator const& last, Skipper const& skipper,
                         ast::node::Root& root) const
{
    return parse_recorded(*this, first, last, skipper, root);
}

} // namespace nox::compiler
