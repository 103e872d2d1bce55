#include "segmentation/sentence_starts.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/pos_table.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "segmentation/word_case.hpp"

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

bool is_header(Blackboard const& blackboard, AnnotationCollection const& annotations)
{
    if (!blackboard.options.detect_headers || annotations.empty()) {
        return false;
    }
    Token const* first = nullptr;
    for (Annotation const* annotation : annotations) {
        if (annotation->type == annotation_token) {
            first = static_cast<Token const*>(annotation);
            break;
        }
    }
    if (first == nullptr) {
        return false;
    }
    if ((has_pos(first, punct_group) && has_pos(first, std::string("Punct-Line"))) ||
        has_flag(first, token_flag::header_prefix)) {
        return true;
    }
    if (!capitalised(first)) {
        return false;
    }
    int short_words = 0;
    int capitalised_words = 0;
    for (Annotation const* annotation : annotations) {
        if (annotation->type != annotation_token) {
            continue;
        }
        auto const* const token = static_cast<Token const*>(annotation);
        if (capitalised(token)) {
            ++capitalised_words;
        } else if (has_pos(token, num_group) || is_punctuation(token)) {
            continue;
        } else if (token->literal.size() > 5) {
            return false;
        } else {
            ++short_words;
        }
    }
    return short_words <= 3 && capitalised_words > short_words;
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
    // its own, and the word goes on to the lookup without it.
    token->literal.pop_back();
    token->end -= 1;
    token->properties.clear();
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
