#pragma once
// The syntax-tree nodes as Fusion sequences of the fields the grammars fill
// by position (include from grammar .cpp files only). Fields set by actions
// (positions, lines) or left to later passes (ids) are not listed.

#include "compiler/frontend/syntax_tree.hpp"

#include <boost/fusion/include/adapt_struct.hpp>
#include <boost/fusion/include/std_pair.hpp>

BOOST_FUSION_ADAPT_STRUCT(nox::compiler::ast::node::AssignCaptureGroup, uri_, attributes_)
BOOST_FUSION_ADAPT_STRUCT(nox::compiler::ast::node::Variable, name, value)
BOOST_FUSION_ADAPT_STRUCT(nox::compiler::ast::node::StatementDecorator, keyword, value)
BOOST_FUSION_ADAPT_STRUCT(nox::compiler::ast::node::AnnotationDefinition, name, attributes)
