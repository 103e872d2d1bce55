#include "segmentation/sentence_starts.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/pos_table.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "segmentation/word_case.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace nox {

namespace {

constexpr std::uint32_t group_mask = 0xFFFF0000;
constexpr std::uint32_t punct_group = 0x8000000;
constexpr std::uint32_t num_group = 0x400000;
constexpr std::uint32_t noun_group = 0x200000;

bool has_flag(Token const* token, std::uint64_t flag)
{
    return (token->flags & flag) != 0;
}

bool capitalised(Token const* token)
{
    return init_cap(token) || all_caps(token);
}

// A single capital and its '.' that opens the sentence or follows a colon:
// a label as in "Q. How old are you?", not the end of a sentence.
bool item_label(Token const* token)
{
    std::string const& literal = token->literal;
    if (literal.size() != 2 || literal[0] < 'A' || literal[0] > 'Z' || literal[1] != '.') {
        return false;
    }
    Annotation const* previous = token->prev;
    while (previous != nullptr && previous->type != annotation_token) {
        previous = previous->prev;
    }
    return previous == nullptr || static_cast<Token const*>(previous)->literal == ":";
}

// The groups of the words that can begin a sentence.
std::uint32_t sentence_begin_groups()
{
    static std::uint32_t const groups = [] {
        std::uint32_t bits = 0;
        for (char const* name : {"Adv", "Aux", "Conj", "Det", "Part", "Prep", "Pron", "V"}) {
            bits |= language::pos_table::get_root_pos_id(name);
        }
        return bits;
    }();
    return groups;
}

// The readings of a property chain's answer replace the token's.
bool settle_by_chain(Token* token, std::vector<std::string> const& answers)
{
    if (answers.empty()) {
        return false;
    }
    token->morph_data.clear();
    token->properties.erase("nf");
    assign_afst_results_token_obj(token, answers);
    return true;
}

} // namespace

namespace {

// What the header test reads of a token as it stands: whether it opens a
// header, and whether it is a capitalised word, a number or punctuation
// (passed over), a long or a short lower-case word.
std::uint64_t header_share_now(Token const* token)
{
    static std::string const line = "Punct-Line";
    std::uint64_t share = token_flag::header_share;
    if ((has_pos(token, punct_group) && has_pos(token, line)) || has_flag(token, token_flag::header_prefix)) {
        share |= token_flag::header_opens;
    }
    if (capitalised(token)) {
        return share | token_flag::header_capital | std::uint64_t{1} << token_flag::header_capitals_shift;
    }
    if (has_pos(token, num_group) || is_punctuation(token)) {
        return share;
    }
    return share |
           (token->literal.size() > 5 ? token_flag::header_long : std::uint64_t{1} << token_flag::header_shorts_shift);
}

// The share the first header test kept, or for a token made since its share
// as it stands.
std::uint64_t header_share_of(Token const* token)
{
    return has_flag(token, token_flag::header_share) ? token->flags & token_flag::header_bits : header_share_now(token);
}

std::uint64_t header_count(std::uint64_t share, int shift)
{
    return (share >> shift) & token_flag::header_count_mask;
}

// The header test over the shares of a sentence's tokens in order.
class HeaderCount {
public:
    void add(std::uint64_t share)
    {
        if (tokens_++ == 0) {
            lead_ = share;
        }
        long_word_ = long_word_ || (share & token_flag::header_long) != 0;
        capitalised_ += header_count(share, token_flag::header_capitals_shift);
        short_words_ += header_count(share, token_flag::header_shorts_shift);
    }

    // The shares seen so far settle the verdict, whatever follows.
    bool settled() const
    {
        return tokens_ != 0 &&
               ((lead_ & (token_flag::header_opens | token_flag::header_capital)) != token_flag::header_capital ||
                long_word_ || short_words_ > 3);
    }

    bool verdict() const
    {
        if (tokens_ == 0) {
            return false;
        }
        if ((lead_ & token_flag::header_opens) != 0) {
            return true;
        }
        if ((lead_ & token_flag::header_capital) == 0 || long_word_) {
            return false;
        }
        return short_words_ <= 3 && capitalised_ > short_words_;
    }

private:
    std::size_t tokens_ = 0;
    std::uint64_t lead_ = 0;
    bool long_word_ = false;
    std::uint64_t capitalised_ = 0;
    std::uint64_t short_words_ = 0;
};

// The header test with each token's share told by `share_of`.
template <typename ShareOf>
bool header_test(Blackboard const& blackboard, AnnotationCollection const& annotations, ShareOf const& share_of)
{
    if (!blackboard.options.detect_headers) {
        return false;
    }
    HeaderCount count;
    for (Annotation const* annotation : annotations) {
        if (annotation->type == annotation_token) {
            count.add(share_of(static_cast<Token const*>(annotation)));
            if (count.settled()) {
                break;
            }
        }
    }
    return count.verdict();
}

} // namespace

bool is_header(Blackboard const& blackboard, AnnotationCollection const& annotations)
{
    return header_test(blackboard, annotations, header_share_now);
}

bool keep_header_shares(Blackboard const& blackboard, AnnotationCollection& annotations)
{
    if (!blackboard.options.detect_headers) {
        return false;
    }
    // Every token keeps its share: any of them may end up in a sentence of
    // its own.
    HeaderCount count;
    for (Annotation* annotation : annotations) {
        if (annotation->type == annotation_token) {
            auto* const token = static_cast<Token*>(annotation);
            std::uint64_t const share = header_share_now(token);
            token->flags = (token->flags & ~token_flag::header_bits) | share;
            count.add(share);
        }
    }
    return count.verdict();
}

bool is_header_as_kept(Blackboard const& blackboard, AnnotationCollection const& annotations)
{
    return header_test(blackboard, annotations, header_share_of);
}

void join_header_shares(Token* token, Token const* before, Token const* after)
{
    std::uint64_t const kept =
        token->flags | (before != nullptr ? before->flags : 0) | (after != nullptr ? after->flags : 0);
    if ((kept & token_flag::header_share) == 0) {
        return;
    }
    std::uint64_t const lead = header_share_of(before != nullptr ? before : token);
    std::uint64_t joined = token_flag::header_share | (lead & (token_flag::header_opens | token_flag::header_capital));
    std::uint64_t capitalised = 0;
    std::uint64_t short_words = 0;
    for (Token const* part : {before, static_cast<Token const*>(token), after}) {
        if (part != nullptr) {
            std::uint64_t const share = header_share_of(part);
            joined |= share & token_flag::header_long;
            capitalised += header_count(share, token_flag::header_capitals_shift);
            short_words += header_count(share, token_flag::header_shorts_shift);
        }
    }
    // More than three short words make no header, as a long word does.
    if (short_words > 3) {
        joined |= token_flag::header_long;
        short_words = 3;
    }
    capitalised = std::min(capitalised, token_flag::header_count_mask);
    joined |= capitalised << token_flag::header_capitals_shift | short_words << token_flag::header_shorts_shift;
    token->flags = (token->flags & ~token_flag::header_bits) | joined;
}

bool set_abbrev_properties(Token* token, core::NamedLookupChains const& chains)
{
    token->properties.insert("abbrev");
    auto const chain = chains.find("abbrev");
    if (chain != chains.end() && settle_by_chain(token, core::lookup_chain(chain->second, token->literal))) {
        return true;
    }
    std::string const& literal = token->literal;
    if (literal.empty() || literal.back() != '.') {
        return false;
    }
    char const first = literal.front();
    char const* pos = nullptr;
    if (first >= 'A' && first <= 'Z') {
        pos = "Prop-Std";
    } else if (first >= 'a' && first <= 'z') {
        pos = "Nn-Std";
    } else if (first >= '0' && first <= '9') {
        pos = "Num-Std";
    } else {
        return false;
    }
    token->morph_data.clear();
    import_result_in_token_obj(token, literal + "+" + pos, 0.1);
    token->properties.insert("nf");
    return true;
}

bool check_property_lookup(Token* token, core::NamedLookupChains const& chains)
{
    if (has_flag(token, token_flag::abbreviation)) {
        if (set_abbrev_properties(token, chains)) {
            return true;
        }
    } else if (has_flag(token, token_flag::apostrophe)) {
        static std::string const apostrophe_chain = "apostrophe";
        auto const chain = chains.find(apostrophe_chain);
        if (chain != chains.end() &&
            settle_by_chain(token, core::lookup_chain_no_cache(chain->second, token->literal))) {
            return true;
        }
    }
    if (!has_flag(token, token_flag::property_lookup)) {
        return has_flag(token, token_flag::no_lookup);
    }
    // The properties are ascending already; the answer is taken before the
    // readings change, as importing it may add properties.
    std::vector<std::string> answers;
    for (std::string const& property : token->properties) {
        auto const chain = chains.find(property);
        if (chain == chains.end()) {
            continue;
        }
        answers = core::lookup_chain(chain->second, token->literal);
        if (!answers.empty()) {
            break;
        }
    }
    if (answers.empty()) {
        return false;
    }
    assign_afst_results_token_obj(token, answers);
    return true;
}

bool check_sentence_begin_candidate(Blackboard& blackboard, AnnotationCollection& annotations, Token* token,
                                    Token* next)
{
    std::string const& literal = token->literal;
    // A lone "." has no word to keep: splitting it would leave an empty token.
    if (next->literal.empty() || next->literal.front() < 'A' || next->literal.front() > 'Z' || literal.size() < 2 ||
        literal.back() != '.') {
        return false;
    }
    if (item_label(token)) {
        set_abbrev_properties(token, blackboard.named_lookup_chains);
        return false;
    }
    core::MorphData const& chain = *blackboard.lookup_chain;
    std::vector<std::string> const found = chain.lookup(next->literal);
    if (!found.empty()) {
        Token scratch("dummy", 0, 0);
        assign_afst_results_token_obj(&scratch, found);
        if (has_property(scratch, "fam") || has_property(scratch, "giv")) {
            set_abbrev_properties(token, blackboard.named_lookup_chains);
            return false;
        }
    }
    std::string lowered;
    lower_initial(next->literal, lowered);
    std::vector<std::string> const lower_found = chain.first(lowered);
    if (lower_found.empty()) {
        return false;
    }
    {
        Token scratch("dummy", 0, 0);
        assign_afst_results_token_obj(&scratch, lower_found);
        if (!is_sentence_begin_candidate(&scratch)) {
            set_abbrev_properties(token, blackboard.named_lookup_chains);
            return false;
        }
    }
    token->properties.clear();
    add_properties(token);
    set_abbrev_properties(token, blackboard.named_lookup_chains);
    if (!token->morph_data.empty() && !token->properties.contains("nf")) {
        token->flags |= token_flag::sentence_break | token_flag::readings_fixed;
        return true;
    }
    // The abbreviation is unknown: its "." ends the sentence as a token of
    // its own, and the word goes on to the lookup without it, with its case
    // as any word has it (a capitalised one is read as a name, as the
    // abbreviation ending a text is).
    token->literal.pop_back();
    token->end -= 1;
    token->properties.clear();
    add_properties(token);
    token->morph_data.clear();
    token->flags &= ~(token_flag::abbreviation | token_flag::no_lookup);
    auto* const dot = new Token(".", token->end, token->end + 1);
    // The reading the tokenizer gives a sentence's final ".".
    dot->morph_data.emplace_back("Punct-Sent", ".", 1.0);
    dot->flags = token_flag::sentence_break | token_flag::readings_fixed;
    annotations.insert_before(next, dot);
    return false;
}

bool is_sentence_begin_candidate(Token const* token)
{
    std::uint32_t const begin_groups = sentence_begin_groups();
    bool candidate = false;
    for (MorphData const& reading : token->morph_data) {
        std::uint32_t const group = reading.pos_id & group_mask;
        if (group == noun_group) {
            return false;
        }
        candidate = candidate || (group & begin_groups) != 0;
    }
    return candidate;
}

} // namespace nox
