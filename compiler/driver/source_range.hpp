#pragma once
// Positions in a rule source: every grammar, check and syntax-tree node of the
// compiler walks the source text with these. A position knows its line
// (counted from 1 where the parse started).

#include <boost/iterator/iterator_adaptor.hpp>
#include <boost/range/iterator_range_core.hpp>

#include <cstddef>
#include <string>

namespace nox::compiler {

// A forward iterator over the source text that counts lines as it goes. A
// line ends at LF, CR, CR LF or LF CR; a pair is one break, so "\r\n\r\n" is
// two (Boost's line_pos_iterator counts it as one, which shifts every later
// line number of a Windows source with a blank line).
class SourceIterator : public boost::iterator_adaptor<SourceIterator, std::string::const_iterator, boost::use_default,
                                                      boost::forward_traversal_tag> {
public:
    SourceIterator() = default;
    explicit SourceIterator(std::string::const_iterator base, std::size_t line = 1)
        : SourceIterator::iterator_adaptor_(base), line_(line)
    {}

    // The line of this position, counted from 1 (or the line given) where
    // the walk started.
    std::size_t position() const { return line_; }

private:
    friend class boost::iterator_core_access;

    void increment()
    {
        char const c = *this->base_reference();
        if (c == '\n' || c == '\r') {
            // The second half of a CR LF or LF CR pair ends no new line.
            if (open_break_ != 0 && open_break_ != c) {
                open_break_ = 0;
            } else {
                ++line_;
                open_break_ = c;
            }
        } else {
            open_break_ = 0;
        }
        ++this->base_reference();
    }

    std::size_t line_ = 1;
    // The break character just read when it may still pair with the next.
    char open_break_ = 0;
};

using SourceRange = boost::iterator_range<SourceIterator>;

} // namespace nox::compiler
