#pragma once
// The library's regular expression: Boost.Regex in Perl syntax, compiled once
// and shared between copies. Compiled expressions are immutable, so any
// number of threads may match with one at once.

#include <boost/regex_fwd.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nox {

// One sub-expression of a match.
struct SubMatch {
    std::string str; // the matched text; empty when it took no part
    bool matched = false;
    std::string::const_iterator first;
    std::string::const_iterator second;
};

// Index 0 is the whole match, 1..n the capture groups. `first` and `last`
// hold the searched range (set by regex_search only).
struct SMatch {
    std::vector<SubMatch> matches;
    std::string::const_iterator first;
    std::string::const_iterator last;

    std::size_t size() const { return matches.size(); }
    bool empty() const { return matches.empty(); }
    SubMatch const& operator[](std::size_t index) const { return matches[index]; }
    void clear() { matches.clear(); }
};

class MatchMemory;

class Regex {
public:
    // Holds no expression: every match and search answers false.
    Regex() = default;
    // Throws Boost.Regex's error (a std::runtime_error) for an invalid pattern.
    explicit Regex(std::string const& pattern, bool case_insensitive = false);

    bool empty() const { return compiled_ == nullptr; }

    // Whole-text match; on success appends every sub-match to `match`.
    bool regex_match(std::string const& text, SMatch& match) const;
    bool regex_match(std::string const& text) const;
    bool regex_match(std::string::const_iterator first, std::string::const_iterator last) const;
    // Whole-text match in the caller's working memory: once the memory has
    // served this expression, a match allocates nothing.
    bool regex_match(std::string_view text, MatchMemory& memory) const;
    // First match anywhere in the text; on success appends its sub-matches and
    // sets the searched range.
    bool regex_search(std::string const& text, SMatch& match) const;
    bool regex_search(std::string::const_iterator first, std::string::const_iterator last, SMatch& match) const;

    // Positions in a match point into the text: a temporary would leave them
    // dangling.
    bool regex_match(std::string&& text, SMatch& match) const = delete;
    bool regex_search(std::string&& text, SMatch& match) const = delete;

    // Not for an empty expression.
    boost::regex const& native() const { return *compiled_; }

private:
    std::shared_ptr<boost::regex const> compiled_;
};

// Working memory for repeated whole-text matches (Regex::regex_match with
// memory). One per thread or loop; not shared between threads.
class MatchMemory {
public:
    MatchMemory();
    ~MatchMemory();
    MatchMemory(MatchMemory const&) = delete;
    MatchMemory& operator=(MatchMemory const&) = delete;

private:
    friend class Regex;
    struct Results;
    std::unique_ptr<Results> results_;
};

// Every match of `regex` in `text` replaced by `format` ($& whole match,
// $1..$9 groups, $$ a dollar).
std::string RegexReplace(std::string const& text, Regex const& regex, std::string const& format);

// Steps over successive matches in a text; the text must outlive the walk.
class RegexIterator {
public:
    RegexIterator(Regex regex, std::string::const_iterator first, std::string::const_iterator last);
    // Finds the next match; false when there is none.
    bool next();
    SMatch const& match() const { return match_; }

private:
    Regex regex_;
    std::string::const_iterator position_;
    std::string::const_iterator last_;
    SMatch match_;
    bool done_ = false;
};

namespace qel {

// The pattern with every rule-language bracket expression rewritten as an
// alternation group: "[a-c.]" becomes "(?:a|b|c|\.)". Throws
// std::runtime_error for a ']' outside brackets or a reversed range.
std::string convert_range(std::string const& pattern);

} // namespace qel

} // namespace nox
