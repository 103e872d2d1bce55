#pragma once
// Rewriting of lexicon entries before they are built. An entry is a list of
// words separated by spaces; a word may be a group "(...)" with a closure
// ("*", "+", "?", "{m}", "{m,n}"). Two rewrites:
//  - the any-token word "<>" (and "(.)*", with a warning of code 16) becomes
//    "(.)+";
//  - an optional or repeated group word takes the space next to it into the
//    group, so that the space is only required when the group is there:
//    «big (red)? car» becomes «big (red )?car».
// Raw entries (between three double quotes) are never rewritten. All scanners
// stop at the end of the text on unclosed groups, classes and closures.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nox::compiler::parser::action {

// What the group rewrite needs to know of one word.
struct WordAnalysis {
    bool single = true;       // one top-level group whose closure ends the word
    bool alternation = false; // holds "|"
    // The most counted characters between the word's start, a "|" and its
    // end (a bracket expression counts one; parentheses, bars and closures
    // nothing).
    std::uint64_t longest = 0;
    std::uint64_t groups = 0; // "(" outside bracket expressions
};

// Rewrites `entry` in place; `line` is where the code-16 warning goes.
// When a group word cannot be rewritten (a "(" word without ")", or a word
// ending in a closure that is not one group, such as "(a)(b)?"), the entry
// receives only the any-token replacements.
void replace_special_entries(std::string& entry, int line);

// The words between single spaces (empty words kept); a group at the start
// of a word keeps its inner spaces. Never empty.
std::vector<std::string> split_lexicon_entry(std::string const& entry);

// "<>" and "(.)*" words become "(.)+" ("(.)*" with the warning); "<>" inside
// a longer word is replaced too, "(.)*" inside one is not.
void replace_any_token_entries(std::vector<std::string>& words, int line);

// From the "(" at `position`: past the matching ")" and its closure, or to
// `end` when the group does not close.
void process_group(std::string const& text, std::size_t& position, std::size_t end);
// From the ")" at `position`: past it and its closure; a "{" without "}"
// moves to one past `end`.
void process_capture(std::string const& text, std::size_t& position, std::size_t end);

// [start, end) of the closure after the ")" at `position` ((p, p) when there
// is no ")" there, an empty range when no closure follows); a "{" without
// "}" ends one past the text.
std::pair<std::size_t, std::size_t> get_closure(std::string const& text, std::size_t position);
// The ")" at `position` is followed by "*", "?" or a "{0" closure.
bool has_optional_closure(std::string const& text, std::size_t position);

WordAnalysis is_multicharacter_token(std::string const& word);

// The number of ")" in `text`.
std::size_t add_outer_brackets(std::string const& text);

} // namespace nox::compiler::parser::action
