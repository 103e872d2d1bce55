#include "segmentation/dictionary_lookup.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "segmentation/word_case.hpp"

#include <string>
#include <vector>

namespace nox {

namespace {

using Answers = std::vector<std::string>;

constexpr std::uint32_t num_group = 0x400000;

// The document's lookup chain when it holds a lookup, else null.
core::MorphData const* chain_of(Blackboard const& blackboard)
{
    core::MorphData const* const chain = blackboard.lookup_chain.get();
    return chain != nullptr && !chain->lookups.empty() ? chain : nullptr;
}

// The first non-empty of first(lowered), others(word), others(lowered),
// merged into `answers`.
void merge_lower_initial_retry(core::MorphData const& chain, std::string const& word, std::string const& lowered,
                               Answers& answers)
{
    Answers retry = chain.first(lowered);
    if (retry.empty()) {
        retry = chain.others(word);
    }
    if (retry.empty()) {
        retry = chain.others(lowered);
    }
    merge_lookup_results(answers, retry);
}

} // namespace

void first_token_check_and_set_memento_flag(AddMorphdataMemento& memento, Token const* token)
{
    if (memento.sentence_start && !memento.first_word && !is_punctuation(token)) {
        memento.first_word = true;
    }
}

void first_token_check_and_set_property(AddMorphdataMemento& memento, Token* token)
{
    if (memento.first_word) {
        token->properties.insert("init-token");
        memento.sentence_start = false;
        memento.first_word = false;
    }
}

void fix_sentence_with_invalid_start_token(AddMorphdataMemento& memento, Token const* token)
{
    if (token->literal == ":") {
        memento.sentence_start = true;
    }
}

void add_markup_info(Token* token)
{
    std::string const& literal = token->literal;
    std::size_t const space = literal.find(' ');
    std::string stem = space == std::string::npos ? literal : literal.substr(0, space) + ">";
    token->morph_data.emplace_back("Markup", stem, 1.0);
}

void add_lowercase_morphdata(Blackboard& blackboard, Token* token)
{
    if ((token->flags & token_flag::readings_fixed) != 0) {
        return;
    }
    if (is_punctuation(token)) {
        Annotation* const next = token->next;
        if (next == nullptr) {
            return;
        }
        if (next->type == annotation_token) {
            auto* const word = static_cast<Token*>(next);
            if (is_punctuation(word)) {
                return;
            }
            token = word;
        }
    }
    if (has_pos(token, num_group)) {
        return;
    }
    Answers answers;
    if (core::MorphData const* chain = chain_of(blackboard)) {
        answers = chain->first(token->literal);
        std::string lowered;
        if (lower_initial(token->literal, lowered)) {
            merge_lower_initial_retry(*chain, token->literal, lowered, answers);
        }
    }
    if (answers.empty()) {
        token->properties.insert("nf");
        return;
    }
    assign_afst_results_token_obj(token, answers);
}

} // namespace nox
