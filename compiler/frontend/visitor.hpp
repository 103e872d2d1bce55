#pragma once
// Depth-first traversal of a syntax tree, written once for every pass.
//
// A pass is any class; for each node type it may provide
//   bool enter(Node&)   true to go on into the node's children (a node type
//                       without `enter` counts as entered);
//   void leave(Node&)   called after the children of an entered node;
//   void visit(Node&, Visitor<Pass>&)
//                       takes over the whole handling of the node type
//                       (enter, children and leave are then not called; the
//                       pass may call Visitor::children itself).
// Node is `T const` when the visited tree is constant. Children, in list
// order: the statements of Root, Namespace and PriorityGroup; the capture of
// a Rule (so a pass sees the rule and its line before its capture); the
// elements of RuleCapture, RuleGroup and RuleConcept. Other nodes have none.

#include "compiler/frontend/syntax_tree.hpp"

#include <type_traits>
#include <utility>
#include <vector>

namespace nox::compiler::ast {

namespace detail {

template <typename Pass, typename Node, typename = void>
struct has_enter : std::false_type {};
template <typename Pass, typename Node>
struct has_enter<Pass, Node, std::void_t<decltype(std::declval<Pass&>().enter(std::declval<Node&>()))>>
    : std::true_type {};

template <typename Pass, typename Node, typename = void>
struct has_leave : std::false_type {};
template <typename Pass, typename Node>
struct has_leave<Pass, Node, std::void_t<decltype(std::declval<Pass&>().leave(std::declval<Node&>()))>>
    : std::true_type {};

template <typename Pass, typename Node, typename Visitor, typename = void>
struct has_visit : std::false_type {};
template <typename Pass, typename Node, typename Visitor>
struct has_visit<Pass, Node, Visitor,
                 std::void_t<decltype(std::declval<Pass&>().visit(std::declval<Node&>(), std::declval<Visitor&>()))>>
    : std::true_type {};

} // namespace detail

template <typename Pass>
class Visitor {
public:
    using result_type = void; // for boost::apply_visitor

    explicit Visitor(Pass& pass) : pass_(pass) {}

    Pass& pass() { return pass_; }

    // One node, statement or element (of a constant tree or not).
    template <typename Node>
    void operator()(Node& node)
    {
        if constexpr (detail::has_visit<Pass, Node, Visitor>::value) {
            pass_.visit(node, *this);
        } else {
            bool entered = true;
            if constexpr (detail::has_enter<Pass, Node>::value) {
                entered = pass_.enter(node);
            }
            if (entered) {
                children(node);
                if constexpr (detail::has_leave<Pass, Node>::value) {
                    pass_.leave(node);
                }
            }
        }
    }

    void operator()(node::Statement& statement) { boost::apply_visitor(*this, statement); }
    void operator()(node::Statement const& statement) { boost::apply_visitor(*this, statement); }
    void operator()(node::RuleElement& element) { boost::apply_visitor(*this, element); }
    void operator()(node::RuleElement const& element) { boost::apply_visitor(*this, element); }

    template <typename T>
    void operator()(std::vector<T>& list)
    {
        for (auto& item : list) {
            (*this)(item);
        }
    }
    template <typename T>
    void operator()(std::vector<T> const& list)
    {
        for (auto const& item : list) {
            (*this)(item);
        }
    }

    // Visits the children of `node` (nothing for a node without any).
    template <typename Node>
    void children(Node& node)
    {
        using Plain = std::remove_const_t<Node>;
        if constexpr (std::is_same_v<Plain, node::Root> || std::is_same_v<Plain, node::Namespace> ||
                      std::is_same_v<Plain, node::PriorityGroup>) {
            (*this)(node.statements);
        } else if constexpr (std::is_same_v<Plain, node::Rule>) {
            (*this)(node.capture);
        } else if constexpr (std::is_same_v<Plain, node::RuleCapture> || std::is_same_v<Plain, node::RuleGroup> ||
                             std::is_same_v<Plain, node::RuleConcept>) {
            (*this)(node.elements);
        }
    }

private:
    Pass& pass_;
};

// Runs `pass` over `tree` (any node, statement, element or list of them).
template <typename Pass, typename Tree>
void visit(Pass& pass, Tree&& tree)
{
    Visitor<Pass> visitor(pass);
    visitor(tree);
}

} // namespace nox::compiler::ast
