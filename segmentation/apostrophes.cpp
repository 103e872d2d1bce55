#include "segmentation/apostrophes.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/character_class.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/unicode.hpp"
#include "segmentation/sentence_starts.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "segmentation/token_walk.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace nox {

namespace {

bool is_combining_mark(std::uint32_t cp)
{
    return cp >= 0x0300 && cp <= 0x036F;
}

// Steps over a run of combining marks and the code point after it.
void take_code_point(char const*& it, char const* end)
{
    while (it != end && is_combining_mark(string::unicode::next(it, end))) {}
}

// A white-space byte: inside a token's span only where the sentence splitter
// joined a word broken at a line end ("tool-\nmaker").
bool is_space_byte(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte < 0x80 && string::is_whitespace(byte);
}

// Steps over the '-' and the line break of a word joined across a line end
// when the joined text goes on without them.
void skip_join(char const*& it, char const* end, char const* joined, char const* joined_end)
{
    if (*it != '-' || end - it < 2 || !is_space_byte(it[1]) || joined == joined_end || *joined == '-') {
        return;
    }
    ++it;
    while (it != end && is_space_byte(*it)) {
        ++it;
    }
}

// Whether the document text from the first to the last token holds a word
// joined across a line end (false for a span outside the text).
bool holds_join(Blackboard const& blackboard, Token const* first, Token const* last)
{
    if (blackboard.text == nullptr || first->begin > last->end || last->end > blackboard.text_length) {
        return false;
    }
    return std::any_of(blackboard.text + first->begin, blackboard.text + last->end, is_space_byte);
}

// Empties a token that takes a part of the joined text.
void reset_part(Token* token, std::string const& joined, std::size_t from, std::size_t length)
{
    token->properties.clear();
    token->morph_data.clear();
    token->literal.assign(joined, from, length);
    token->flags |= token_flag::apostrophe;
}

void destroy(AnnotationCollection& annotations, Token* token)
{
    annotations.unlink(token);
    delete token;
}

// What the expression made of a joined text: no match, one token, or a cut
// at a byte offset inside it.
constexpr std::uint32_t no_match = 0;
constexpr std::uint32_t one_token = UINT32_MAX;

// The outcomes of a document's joined texts: a run of apostrophes, or the
// same contractions again and again, ask the expression once per text.
// Bounded: past its size texts are matched anew.
struct Outcomes {
    static constexpr std::size_t most = 4096;
    Regex expression; // the one they came from, held so that no other takes its place
    std::unordered_map<std::string, std::uint32_t> by_text;
    // The last joined text and its outcome: a run of apostrophes joins to the
    // same text token after token, told by comparing the parts in place.
    std::string joined;
    std::uint32_t joined_outcome = 0;
    bool joined_known = false;
};

Outcomes& outcomes_of(Blackboard& blackboard, Regex const& expression)
{
    std::shared_ptr<void>& kept = blackboard.extensions["apostrophe outcomes"];
    if (kept == nullptr) {
        kept = std::make_shared<Outcomes>();
    }
    auto& outcomes = *static_cast<Outcomes*>(kept.get());
    if (outcomes.expression.empty() || &outcomes.expression.native() != &expression.native()) {
        outcomes.expression = expression;
        outcomes.by_text.clear();
        outcomes.joined_known = false;
    }
    return outcomes;
}

std::uint32_t match_outcome(Regex const& expression, std::string const& joined, SMatch& match)
{
    match.clear();
    if (!expression.regex_match(joined, match)) {
        return no_match;
    }
    // The first group taking part in the match and not starting at the end.
    std::size_t split = 0;
    for (std::size_t group = 1; group < match.size(); ++group) {
        SubMatch const& sub = match[group];
        if (sub.matched && sub.first != joined.cend()) {
            split = static_cast<std::size_t>(sub.second - joined.cbegin());
            NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                    "[APOSTROPH][GROUP]:"
                        << "[" << sub.str << ":" << split << "]");
            break;
        }
    }
    if (split == 0 || split >= joined.size()) {
        return one_token;
    }
    return static_cast<std::uint32_t>(split);
}

// Whether the texts of the tokens (null ones left out) run together to `joined`.
// The parts are a few bytes each: compared in place, the sizes first.
bool joins_to(std::string_view joined, Token const* previous, Token const* token, Token const* next)
{
    std::size_t const size = (previous != nullptr ? previous->literal.size() : 0) + token->literal.size() +
                             (next != nullptr ? next->literal.size() : 0);
    if (size != joined.size()) {
        return false;
    }
    char const* at = joined.data();
    for (Token const* part : {previous, token, next}) {
        if (part == nullptr) {
            continue;
        }
        for (char const c : part->literal) {
            if (*at++ != c) {
                return false;
            }
        }
    }
    return true;
}

// Joins or splits one apostrophe token with its touching neighbours; the
// answer is the last token of the group that stays in the list.
Token* fix_apostrophe(Blackboard const& blackboard, AnnotationCollection& annotations, Token* token,
                      Regex const& expression, Outcomes& outcomes, SMatch& match)
{
    Token* previous = find_previous_token(AnnotationPosition(token), 1);
    if (previous != nullptr && previous->end != token->begin) {
        previous = nullptr;
    }
    Token* next = find_next_token(AnnotationPosition(token), 1);
    if (next != nullptr && next->begin != token->end) {
        next = nullptr;
    }
    std::string& joined = outcomes.joined;
    std::uint32_t outcome = no_match;
    if (outcomes.joined_known && joins_to(joined, previous, token, next)) {
        outcome = outcomes.joined_outcome;
        NOX_LOG(wlog::runtime_logger_id, wlog::trace, "[APOSTROPH][IN]:" << joined);
    } else {
        outcomes.joined_known = false;
        joined.clear();
        if (previous != nullptr) {
            joined += previous->literal;
        }
        joined += token->literal;
        if (next != nullptr) {
            joined += next->literal;
        }
        NOX_LOG(wlog::runtime_logger_id, wlog::trace, "[APOSTROPH][IN]:" << joined);
        auto const known = outcomes.by_text.find(joined);
        if (known != outcomes.by_text.end()) {
            outcome = known->second;
        } else {
            outcome = match_outcome(expression, joined, match);
            if (outcomes.by_text.size() < Outcomes::most) {
                outcomes.by_text.emplace(joined, outcome);
            }
        }
        outcomes.joined_outcome = outcome;
        outcomes.joined_known = true;
    }
    if (outcome == no_match) {
        token->properties.erase("apostrophe");
        return token;
    }
    if (outcome == one_token) {
        make_single_token(annotations, joined, previous, token, next);
        return token;
    }
    std::size_t const split = outcome;
    // A one-byte apostrophe between words as the document writes them cuts
    // where the joined text does.
    std::uint32_t first_length = static_cast<std::uint32_t>(split);
    if (token->end != token->begin + 1 ||
        holds_join(blackboard, previous != nullptr ? previous : token, next != nullptr ? next : token)) {
        first_length = get_utf8_mapping_tbl(blackboard, joined, previous, token, next).at(split);
    }
    make_split_token(annotations, joined, split, first_length, previous, token, next);
    return previous != nullptr || next == nullptr ? token : next;
}

} // namespace

void fix_apostrophes(Blackboard& blackboard, Sentence& sentence)
{
    Regex const& expression = blackboard.apostrophes;
    if (expression.empty() || (sentence.flags & sentence_flag::apostrophe) == 0) {
        return;
    }
    Outcomes& outcomes = outcomes_of(blackboard, expression);
    SMatch match;
    walk_tokens(sentence.annotations, [&](AnnotationCollection& annotations, Token* token) {
        if ((token->flags & token_flag::apostrophe) == 0) {
            return token;
        }
        return fix_apostrophe(blackboard, annotations, token, expression, outcomes, match);
    });
}

void make_single_token(AnnotationCollection& annotations, std::string const& joined, Token* previous, Token* apostrophe,
                       Token* next)
{
    join_header_shares(apostrophe, previous, next);
    apostrophe->literal = joined;
    apostrophe->morph_data.clear();
    apostrophe->flags |= token_flag::apostrophe;
    if (previous != nullptr) {
        for (std::string const& property : previous->properties) {
            apostrophe->properties.insert(property);
        }
        apostrophe->begin = previous->begin;
        destroy(annotations, previous);
    }
    if (next != nullptr) {
        apostrophe->end = next->end;
        destroy(annotations, next);
    }
}

void make_split_token(AnnotationCollection& annotations, std::string const& joined, std::size_t split,
                      std::uint32_t first_length, Token* previous, Token* apostrophe, Token* next)
{
    if (previous == nullptr && next == nullptr) {
        return;
    }
    Token* const first = previous != nullptr ? previous : apostrophe;
    Token* const second = previous != nullptr ? apostrophe : next;
    Token* const absorbed = previous != nullptr ? next : nullptr;
    split = std::min(split, joined.size());
    if (absorbed != nullptr) {
        join_header_shares(second, nullptr, absorbed);
    }
    // The first part never reaches past the span of the group.
    std::uint32_t const span_end = (absorbed != nullptr ? absorbed : second)->end;
    std::uint32_t const cut = first->begin + std::min(first_length, span_end - first->begin);

    reset_part(first, joined, 0, split);
    add_properties(first);
    first->end = cut;

    reset_part(second, joined, split, std::string::npos);
    second->begin = cut;
    if (absorbed != nullptr) {
        second->end = absorbed->end;
        destroy(annotations, absorbed);
    }
    add_properties(second);
}

std::vector<std::uint32_t> get_utf8_mapping_tbl(Blackboard const& blackboard, std::string const& joined,
                                                Token const* previous, Token const* apostrophe, Token const* next)
{
    std::uint32_t const begin = (previous != nullptr ? previous : apostrophe)->begin;
    std::uint32_t const end = (next != nullptr ? next : apostrophe)->end;
    if (blackboard.text == nullptr || begin > end || end > blackboard.text_length) {
        raise("apostrophe tokens lie outside the document text");
    }
    std::string_view const span(blackboard.text + begin, end - begin);
    std::vector<std::uint32_t> table(std::max(span.size(), joined.size()) + 1, 0);
    char const* d = span.data();
    char const* const d_end = d + span.size();
    char const* j = joined.data();
    char const* const j_end = j + joined.size();
    auto const store = [&table](std::size_t index, char const* at, char const* base) {
        if (index < table.size()) {
            table[index] = static_cast<std::uint32_t>(at - base);
        }
    };
    while (d != d_end) {
        skip_join(d, d_end, j, j_end);
        take_code_point(d, d_end);
        if (j == j_end) {
            store(joined.size(), d, span.data());
            break;
        }
        string::unicode::next(j, j_end);
        store(static_cast<std::size_t>(j - joined.data()), d, span.data());
    }
    return table;
}

} // namespace nox
