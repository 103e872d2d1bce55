/*
 * Runs Boost.Regex matches and searches, copies their results into the library's own match types,
 * and rewrites rule-language brackets as plain groups. The matching methods test for an empty
 * Regex before they dereference the compiled expression. The sub-matches they return hold
 * iterators into the caller's text, which must stay alive and unchanged while these are used.
 * RegexIterator builds on regex_search, whereas convert_range works on pattern text alone, before
 * anything is compiled.
 */
#include "foundation/regex.hpp"

#include <boost/regex.hpp>

#include <stdexcept>

namespace nox {

namespace {

// Adds behind the entries already present, so index 0 is the whole match only if the caller passed
// in an empty `match`.
void append_sub_matches(boost::match_results<std::string::const_iterator> const& found, SMatch& match)
{
    match.matches.reserve(match.matches.size() + found.size());
    for (auto const& sub : found) {
        SubMatch entry;
        entry.matched = sub.matched;
        // A group that took no part still gets an entry, with empty text, so that later groups
        // keep their numbers.
        if (sub.matched) {
            entry.str.assign(sub.first, sub.second);
        }
        entry.first = sub.first;
        entry.second = sub.second;
        match.matches.push_back(std::move(entry));
    }
}

} // namespace

Regex::Regex(std::string const& pattern, bool case_insensitive)
    : compiled_(std::make_shared<boost::regex const>(
          pattern, case_insensitive ? boost::regex::perl | boost::regex::icase : boost::regex::perl))
{}

bool Regex::regex_match(std::string const& text, SMatch& match) const
{
    if (empty()) {
        return false;
    }
    // Matching into a local result leaves the caller's `match` untouched on failure.
    boost::match_results<std::string::const_iterator> found;
    if (!boost::regex_match(text.cbegin(), text.cend(), found, *compiled_)) {
        return false;
    }
    append_sub_matches(found, match);
    return true;
}

bool Regex::regex_match(std::string const& text) const
{
    return !empty() && boost::regex_match(text.cbegin(), text.cend(), *compiled_);
}

bool Regex::regex_match(std::string::const_iterator first, std::string::const_iterator last) const
{
    return !empty() && boost::regex_match(first, last, *compiled_);
}

// Defined here so that the header needs only Boost's forward declarations.
struct MatchMemory::Results {
    boost::match_results<char const*> found;
};

MatchMemory::MatchMemory() : results_(std::make_unique<Results>()) {}

// Must stay where Results is complete, because unique_ptr deletes it here.
MatchMemory::~MatchMemory() = default;

bool Regex::regex_match(std::string_view text, MatchMemory& memory) const
{
    // The results keep their sub-match storage from one match to the next;
    // boost's own overload without results would build it anew every time.
    return !empty() && boost::regex_match(text.data(), text.data() + text.size(), memory.results_->found, *compiled_);
}

bool Regex::regex_search(std::string const& text, SMatch& match) const
{
    return regex_search(text.cbegin(), text.cend(), match);
}

bool Regex::regex_search(std::string::const_iterator first, std::string::const_iterator last, SMatch& match) const
{
    if (empty()) {
        return false;
    }
    boost::match_results<std::string::const_iterator> found;
    if (!boost::regex_search(first, last, found, *compiled_)) {
        return false;
    }
    append_sub_matches(found, match);
    // Unlike the appended sub-matches, the range is overwritten by each successful search.
    match.first = first;
    match.last = last;
    return true;
}

std::string RegexReplace(std::string const& text, Regex const& regex, std::string const& format)
{
    return regex.empty() ? text : boost::regex_replace(text, regex.native(), format);
}

RegexIterator::RegexIterator(Regex regex, std::string::const_iterator first, std::string::const_iterator last)
    : regex_(std::move(regex)), position_(first), last_(last)
{}

bool RegexIterator::next()
{
    // regex_search appends, so without this match_[0] below would still be the previous match.
    match_.clear();
    if (done_ || !regex_.regex_search(position_, last_, match_)) {
        done_ = true;
        return false;
    }
    // With "a*" over "ba", the first call finds an empty match at 0 and steps to 1, the second
    // finds "a" and moves to the end, and the third finds an empty match there and sets done_. The
    // fourth call returns false.
    std::string::const_iterator const end = match_[0].second;
    if (end != position_) {
        position_ = end;
    } else if (position_ != last_) {
        // An empty match would be found again at the same place: step past it.
        ++position_;
    } else {
        done_ = true;
    }
    return true;
}

namespace qel {

namespace {

// A byte enumerated from a range is always meant literally.
void append_range_member(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '(':
    case ')':
    case '*':
    case '+':
    case '?':
    case '[':
    case ']':
    case '{':
    case '}':
    case '.':
    case '\\':
    case '|':
    case '^':
    case '$':
        out += '\\';
        break;
    default:
        break;
    }
    out += static_cast<char>(byte);
}

// Converts the bracket expression whose members start at `i`; returns the
// position after its closing ']' (or the end of the pattern).
std::size_t convert_bracket(std::string const& pattern, std::size_t i, std::string& out)
{
    std::size_t const n = pattern.size();
    bool first = true;
    // Writes the '|' in front of every member except the first.
    auto separate = [&] {
        if (!first) {
            out += '|';
        }
        first = false;
    };
    out += "(?:";
    while (i < n) {
        char const c = pattern[i];
        if (c == ']') {
            out += ')';
            return i + 1;
        }
        if (c == '\\') {
            separate();
            // Copies the backslash with the character it escapes, so an escaped ']' does not close
            // the bracket. If the pattern ends after the backslash, append copies that one
            // character and `i` passes `n`, which ends the loop.
            out.append(pattern, i, 2);
            i += 2;
        } else if (c == '(' || c == ')' || c == '.' || c == '[') {
            separate();
            out += '\\';
            out += c;
            ++i;
        } else if (i + 2 < n && pattern[i + 1] == '-') {
            // Compared as unsigned bytes, so values above 127 sort after ASCII instead of becoming
            // negative. Ranges run over bytes, not over multi-byte characters.
            auto const begin = static_cast<unsigned char>(c);
            auto const end = static_cast<unsigned char>(pattern[i + 2]);
            if (begin > end) {
                throw std::runtime_error("begin range is bigger then the end range.");
            }
            separate();
            // The counter is wider than a byte: with an end of 255, an unsigned char would wrap to
            // 0 and the loop would not finish.
            for (unsigned int value = begin; value <= end; ++value) {
                if (value != begin) {
                    out += '|';
                }
                append_range_member(out, static_cast<unsigned char>(value));
            }
            i += 3;
        } else {
            separate();
            out += c;
            ++i;
        }
    }
    // Reached when the pattern ends before a ']': "[ab" still gives the closed group "(?:a|b)".
    out += ')';
    return i;
}

} // namespace

// Copies text outside brackets unchanged: "x[a-c]y" becomes "x(?:a|b|c)y".
std::string convert_range(std::string const& pattern)
{
    std::string out;
    out.reserve(pattern.size() * 2);
    std::size_t i = 0;
    while (i < pattern.size()) {
        char const c = pattern[i];
        if (c == '\\') {
            // Taking both characters at once keeps "\[" and "\]" from being read as brackets.
            out.append(pattern, i, 2);
            i += 2;
        } else if (c == ']') {
            throw std::runtime_error("invalid expression ] need to be escaped.");
        } else if (c == '[') {
            i = convert_bracket(pattern, i + 1, out);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace qel

} // namespace nox
