#pragma once
// The concept names a caller wants to see: a set of names (or name patterns),
// optionally compiled into one whole-name regular expression. A domain keeps
// one for the concepts it reports; the listings of a domain's concepts read
// the names back. Knows nothing of documents: it only answers for a name.

#include "foundation/regex.hpp"

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace nox {

class BaseFilter;

class OutputFilter {
public:
    using Names = std::set<std::string>;
    using const_iterator = Names::const_iterator;

    // Inserts a name; a name already present changes nothing. The compiled
    // filter is not touched: names added after build() count from the next
    // build() on.
    void add(std::string const& name);

    // The names in ascending byte order.
    const_iterator begin() const { return names_.begin(); }
    const_iterator end() const { return names_.end(); }

    // Compiles the names joined by "|" (one enclosing pair of '/' removed,
    // bracket ranges converted) into a case-sensitive whole-name expression,
    // replacing any earlier one. An invalid expression throws the regex
    // error and leaves the earlier filter in place.
    void build();
    // The same expression compiled for this filter alone, outside the
    // process-wide cache: for filters a host makes at will, which would
    // otherwise add a cache entry each.
    void build_uncached();

    // True while nothing is built; otherwise whether the whole name matches.
    bool has(std::string const& name) const;
    // The same answer, matching in the caller's working memory (no
    // allocation per name once the memory is warm).
    bool has(std::string_view name, MatchMemory& memory) const;

    // The compiled filter; empty until build().
    std::shared_ptr<BaseFilter> const& filter() const { return filter_; }

private:
    Names names_;
    std::shared_ptr<BaseFilter> filter_;
    Regex regex_; // the expression of filter_
};

} // namespace nox
