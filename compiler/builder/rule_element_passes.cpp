#include "compiler/builder/rule_element_passes.hpp"

#include "compiler/builder/result_store.hpp"
#include "compiler/driver/recording.hpp"
#include "foundation/string_utils.hpp"

#include <boost/variant/get.hpp>

#include <iterator>
#include <string>
#include <vector>

namespace nox::compiler {

namespace node = ast::node;

namespace detail {

namespace {

using TextMember = boost::optional<std::string> node::RuleToken::*;

// A text with a space is split into words; one that cleaning trimmed to
// nothing (it held only spaces) is an error of split_member.
bool holds_space(boost::optional<std::string> const& text)
{
    return text && (text->empty() || text->find(' ') != std::string::npos);
}

void split_member(node::RuleElements& elements, std::size_t position, TextMember member)
{
    auto& token = boost::get<node::RuleToken>(elements[position]);
    auto words = nox::string::split_vector(*(token.*member), ' ', true);
    if (words.empty()) {
        compiler_error("Token literal or stem holds only spaces.", static_cast<int>(token.location.position()), 0, "",
                       0);
        return;
    }
    std::vector<node::RuleElement> pieces;
    pieces.reserve(words.size() - 1);
    for (std::size_t k = 1; k < words.size(); ++k) {
        node::RuleToken piece = token;
        piece.*member = std::move(words[k]);
        pieces.emplace_back(std::move(piece));
    }
    token.*member = std::move(words.front());
    // `token` dangles after the insertion.
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(position) + 1,
                    std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

// Walks the lists nested in an element; tokens are expanded by `visit`, which
// owns the list they sit in.
class NestedLists : public boost::static_visitor<void> {
public:
    void operator()(node::RuleToken& /*token*/) const {}
    void operator()(node::RuleCapture& capture) const { visit(capture.elements); }
    void operator()(node::RuleGroup& group) const { visit(group.elements); }
    void operator()(node::RuleConcept& concept_ref) const { visit(concept_ref.elements); }
    void operator()(node::RuleOperator& /*op*/) const {}
};

constexpr int token_index = 1; // RuleElement alternative of RuleToken

} // namespace

void visit(node::RuleElements& elements)
{
    // The list grows while it is walked: its size is read at every step, and
    // the pieces of a split token are visited in their turn.
    for (std::size_t position = 0; position < elements.size(); ++position) {
        if (elements[position].which() == token_index) {
            expand_multi_token(elements, static_cast<std::int32_t>(position));
        } else {
            boost::apply_visitor(NestedLists(), elements[position]);
        }
    }
}

void expand_multi_token(node::RuleElements& elements, std::int32_t position)
{
    auto const at = static_cast<std::size_t>(position);
    auto const& token = boost::get<node::RuleToken>(elements.at(at));
    if (holds_space(token.literal)) {
        split_member(elements, at, &node::RuleToken::literal);
    } else if (holds_space(token.stem)) {
        split_member(elements, at, &node::RuleToken::stem);
    }
}

void expand_multi_tokens(node::Rule& rule)
{
    visit(rule.capture.elements);
}

// Registers (collect) or reads (assign) the ids of a rule's elements, each
// element before what it holds, lists in order.
template <bool assign>
class IdVisitor : public boost::static_visitor<void> {
public:
    explicit IdVisitor(ResultStore& store) : store_(store) {}

    void operator()(node::RuleCapture& capture) const
    {
        if constexpr (assign) {
            capture.id = static_cast<std::uint32_t>(store_.get_id(capture));
        } else {
            store_.add_capture(capture);
        }
        walk(capture.elements);
    }
    void operator()(node::RuleToken& token) const
    {
        if constexpr (assign) {
            token.id = static_cast<std::uint32_t>(store_.get_id(token));
        } else {
            store_.add_token(token);
        }
    }
    void operator()(node::RuleConcept& concept_ref) const
    {
        if constexpr (assign) {
            concept_ref.id = static_cast<std::uint32_t>(store_.get_id(concept_ref));
        } else {
            store_.add_concept(concept_ref);
        }
        walk(concept_ref.elements);
    }
    void operator()(node::RuleGroup& group) const { walk(group.elements); }
    void operator()(node::RuleOperator& /*op*/) const {}

    void walk(node::RuleElements& elements) const
    {
        for (auto& element : elements) {
            boost::apply_visitor(*this, element);
        }
    }

private:
    ResultStore& store_;
};

} // namespace detail

void collect_ids(ResultStore& store, node::Rule& rule)
{
    // The rule is its own outermost capture.
    detail::IdVisitor<false> const visitor{store};
    visitor(rule.capture);
}

void assign_ids(ResultStore& store, node::Rule& rule)
{
    detail::IdVisitor<true> const visitor{store};
    visitor(rule.capture);
}

} // namespace nox::compiler
