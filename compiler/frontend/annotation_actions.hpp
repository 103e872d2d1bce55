#pragma once
// Success actions of the grammars: once a rule has matched, where its node
// starts (after the skipper passed the white space and comments in front of
// it). Installed with qi::on_success(rule, f(qi::_val, qi::_1)).

#include "compiler/driver/source_range.hpp"
#include "compiler/frontend/parser_messages.hpp"

#include <cstdint>
#include <limits>

namespace nox::compiler {

// Stores the position (text position, line, previous character) in the
// node's `location`.
struct AnnotationLocation {
    template <typename Node>
    void operator()(Node& node, SourceIterator const& first) const
    {
        node.location = first;
    }
};

// Stores the line of the position in the node's `line`.
struct AnnotationOffset {
    template <typename Node>
    void operator()(Node& node, SourceIterator const& first) const
    {
        auto const line = first.position();
        node.line = line > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
                        ? std::numeric_limits<std::int32_t>::max()
                        : static_cast<std::int32_t>(line);
    }
};

// Stores the line and column of the position in the node's `line` and
// `column`: messages of later steps about the whole statement (a rule that
// is too large to build) point at its start.
struct AnnotationStart {
    template <typename Node>
    void operator()(Node& node, SourceIterator const& first) const
    {
        auto const [line, column] = get_location(SourceRange(first, first));
        node.line = line;
        node.column = column;
    }
};

} // namespace nox::compiler
