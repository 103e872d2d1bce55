#include "segmentation/dictionary_lookup.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/unicode.hpp"
#include "lookup/language_module.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "runtime/lookup_conditions.hpp"
#include "segmentation/apostrophes.hpp"
#include "segmentation/hmm_tagger.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/sentence_starts.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "segmentation/token_walk.hpp"
#include "segmentation/word_case.hpp"

#include <unicode/uchar.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nox {

namespace {

using Answers = std::vector<std::string>;

constexpr std::uint32_t num_group = 0x400000;
constexpr std::uint32_t adj_group = 0x10000;
constexpr std::uint32_t prop_group = 0x4000000;
// Adj, Nn and V (bits 16, 21 and 28 of a part-of-speech id).
constexpr std::uint32_t open_class_groups = adj_group | 0x200000 | 0x10000000;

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

bool has_flag(Token const* token, std::uint64_t flag)
{
    return (token->flags & flag) != 0;
}

// The part of speech of a default reading of a capitalised or other word.
char const* capital_or_noun(Token const* token)
{
    return all_caps(token) || init_cap(token) ? "Prop-Std" : "Nn-Std";
}

// True for a literal of exactly one code point, which goes to `cp`.
bool single_code_point(std::string const& literal, std::uint32_t& cp)
{
    if (literal.empty()) {
        return false;
    }
    char const* it = literal.data();
    char const* const end = it + literal.size();
    cp = string::unicode::next(it, end);
    return it == end;
}

// The default reading of a word of one code point.
char const* single_code_point_pos(Token const* token, std::uint32_t cp)
{
    return u_ispunct(static_cast<UChar32>(cp)) ? "Punct" : capital_or_noun(token);
}

// The all-capital retry: `word` becomes the word lower-cased with its first
// byte upper-cased (only an ASCII letter changes), which `first` is asked
// for; then `word` is all lower case again and its answers join.
Answers all_capital_answers(core::MorphData const& chain, std::string const& text, std::string& word)
{
    lower_word(text, word);
    if (!word.empty() && word.front() >= 'a' && word.front() <= 'z') {
        word.front() = static_cast<char>(word.front() - 'a' + 'A');
    }
    Answers answers = chain.first(word);
    if (!word.empty() && word.front() >= 'A' && word.front() <= 'Z') {
        word.front() = static_cast<char>(word.front() - 'A' + 'a');
    }
    merge_lookup_results(answers, chain.first(word));
    return answers;
}

// A word with a number reading that is rather a name ("Mk2") or a noun
// ("4x4", "3D").
void correct_number(Token* token)
{
    if (!token->properties.contains("alphanum") || has_property(*token, "_not_a_noun_")) {
        return;
    }
    std::string const& literal = token->literal;
    if (literal.size() > 2 && literal[0] >= 'A' && literal[0] <= 'Z' && literal[1] >= 'a' && literal[1] <= 'z') {
        token->morph_data.edit().front().set_pos("Prop-Std");
        return;
    }
    token->properties.erase("init-cap");
    token->morph_data.edit().front().set_pos("Nn-Std");
}

// One sentence of the first pass.
class FirstPass {
public:
    // `header`: the sentence is a header (is_header).
    FirstPass(Blackboard& blackboard, core::MorphData const& chain, bool header, bool guesser)
        : blackboard_(blackboard), chain_(chain), guesser_(guesser),
          initial_lower_casing_(blackboard.options.initial_lower_casing), made_(blackboard.lookup_cache.get())
    {
        memento_.header = header;
    }

    bool header() const { return memento_.header; }

    // The per-token step; the token stays in the list.
    Token* step(AnnotationCollection& annotations, Token* token)
    {
        if (has_flag(token, token_flag::markup)) {
            add_markup_info(token);
            return token;
        }
        if (memento_.sentence_start && has_flag(token, token_flag::header_prefix)) {
            token->properties.insert("hdr-prefix");
        }
        if (has_flag(token, token_flag::abbreviation) && token->next != nullptr &&
            token->next->type == annotation_token &&
            check_sentence_begin_candidate(blackboard_, annotations, token, static_cast<Token*>(token->next))) {
            return token;
        }
        if (check_property_lookup(token, blackboard_.named_lookup_chains)) {
            first_token_check_and_set_memento_flag(memento_, token);
            keep_start(token, start_share(token));
            fix_sentence_with_invalid_start_token(memento_, token);
            first_token_check_and_set_property(memento_, token);
            return token;
        }
        first_token_check_and_set_memento_flag(memento_, token);
        keep_start(token, start_share(token));
        if (has_flag(token, token_flag::readings_fixed)) {
            first_token_check_and_set_property(memento_, token);
            return token;
        }
        token->flags &= ~(token_flag::looked_up | token_flag::header_word);
        if (token->morph_data.empty()) {
            token->flags |= token_flag::looked_up | header_verdict();
        }
        bool const found = look_up(token);
        first_token_check_and_set_property(memento_, token);
        if (settle(token, found)) {
            fix_sentence_with_invalid_start_token(memento_, token);
        }
        return token;
    }

    // A word this pass's step looked up from no readings under the other
    // header verdict or first-word status (its sentence was cut or joined
    // since) is looked up again as if its sentence had been this one from the
    // start; "init-token" tells the status.
    void look_up_again(Token* token)
    {
        token->morph_data.clear();
        token->flags = (token->flags & ~token_flag::header_word) | header_verdict();
        memento_.first_word = token->properties.contains("init-token");
        bool const found = look_up(token);
        memento_.first_word = false;
        settle(token, found);
    }

private:
    std::uint64_t header_verdict() const { return memento_.header ? token_flag::header_word : 0; }

    // What the sentence start made of the token just checked: its first
    // word, or one it would take (no punctuation as the check read it,
    // before the token's lookup).
    std::uint64_t start_share(Token const* token) const
    {
        if (memento_.first_word) {
            return token_flag::start_candidate | token_flag::start_word;
        }
        return is_punctuation(token) ? 0 : token_flag::start_candidate;
    }

    static void keep_start(Token* token, std::uint64_t share)
    {
        token->flags = (token->flags & ~token_flag::start_bits) | share;
    }

    // The readings after the lookup: a number's correction, an unknown
    // word's readings, a name part's reading. False for a number.
    bool settle(Token* token, bool found)
    {
        if (found) {
            token->properties.erase("nf");
        }
        if (has_pos(token, num_group)) {
            correct_number(token);
            return false;
        }
        if (token->morph_data.empty()) {
            give_unknown_word_readings(token);
        } else if (name_part(token)) {
            add_default_reading(token, "Prop-Std", made_);
        }
        return true;
    }

    // The retry ladder; the readings found replace the token's. True when
    // some lookup answered.
    bool look_up(Token* token)
    {
        std::string const& literal = token->literal;
        if (repeats_last_word(token)) {
            return true;
        }
        bool const capitalised = lower_initial(literal, lowered_);
        Answers answers;
        if (capitalised && initial_lower_casing_ && (memento_.first_word || is_open_quote(token->prev))) {
            if (Readings const* const known = made_ != nullptr ? chain_.initial_readings(literal) : nullptr) {
                assign_shared_readings(token, *known);
                return true;
            }
            answers = chain_.first(literal);
            merge_lower_initial_retry(chain_, literal, lowered_, answers);
            assign_afst_results_token_obj(token, answers, made_);
            if (!answers.empty()) {
                if (Readings const* const shared = made_ != nullptr ? made_->readings(answers) : nullptr) {
                    chain_.keep_initial_readings(literal, *shared);
                }
                return true;
            }
        } else if (core::LookupEntry* const entry = chain_.first_entry(literal);
                   entry != nullptr && !entry->answers().empty()) {
            // Most tokens end here: the readings of the word's cached answers.
            assign_cached_answers(token, *entry);
            if (!capitalised && entry->read) {
                last_word_ = literal;
                last_readings_ = entry->readings;
            }
            return true;
        }
        if (memento_.header && literal.size() > 1 && capitalised) {
            answers = chain_.first(lowered_);
            assign_afst_results_token_obj(token, answers, made_);
            if (!answers.empty()) {
                return true;
            }
        }
        if (all_caps(token) && literal.size() > 1) {
            answers = all_capital_answers(chain_, literal, word_);
            assign_afst_results_token_obj(token, answers, made_);
            if (answers.empty()) {
                answers = chain_.others(word_);
                assign_afst_results_token_obj(token, answers, made_);
            }
        }
        if (answers.empty()) {
            answers = chain_.others(literal);
            assign_afst_results_token_obj(token, answers, made_);
        }
        return !answers.empty();
    }

    // A word of no capital written again in the sentence (a row of quotes)
    // takes the readings its last lookup gave, as the cached answers would.
    bool repeats_last_word(Token* token) const
    {
        if (last_readings_.empty() || token->literal != last_word_) {
            return false;
        }
        assign_shared_readings(token, last_readings_);
        return true;
    }

    // A capitalised word that no lexicon knows names someone or something:
    // inside a sentence always; at its start (or after an opening quote) only
    // when its lower-case form is unknown too, else it is an ordinary word
    // that the guesser reads. So does a word in capitals ("COBOL") outside a
    // header.
    bool unknown_name(Token* token)
    {
        if (all_caps(token)) {
            return !memento_.header;
        }
        if (!init_cap(token)) {
            return false;
        }
        if (!token->properties.contains("init-token") && !is_open_quote(token->prev)) {
            return true;
        }
        return !lower_initial(token->literal, lowered_) || chain_.lookup(lowered_).empty();
    }

    // A capitalised word inside a sentence that the lexicon knows only as
    // an open-class word may be part of a name ("New York Times", "Dental
    // Association"): it may also be read as one, and the tagger decides.
    bool name_part(Token const* token) const
    {
        if (!init_cap(token) || memento_.header || token->literal.size() < 2 ||
            token->properties.contains("init-token") || is_open_quote(token->prev)) {
            return false;
        }
        for (MorphData const& reading : token->morph_data) {
            std::uint32_t const group = reading.pos_id & open_class_groups;
            if (group == 0 || (reading.pos_id & prop_group) != 0) {
                return false;
            }
        }
        return true;
    }

    void give_unknown_word_readings(Token* token)
    {
        token->properties.insert("nf");
        std::uint32_t cp = 0;
        if (single_code_point(token->literal, cp)) {
            add_default_reading(token, single_code_point_pos(token, cp), made_);
            return;
        }
        if (!guesser_) {
            add_default_reading(token, "Nn-Std", made_);
        } else if (Answers const guessed = chain_.guess(token->literal); !guessed.empty()) {
            assign_afst_results_token_obj(token, guessed, made_);
            if (has_property(*token, "cleanup")) {
                token->properties.erase("nf");
            }
        } else {
            add_default_reading(token, capital_or_noun(token), made_);
        }
        // A name is read as one, not by the guesser's common-noun or
        // adjective endings.
        if (!has_pos(token, prop_group) && unknown_name(token)) {
            token->morph_data.clear();
            add_default_reading(token, "Prop-Std", made_);
        }
    }

    Blackboard& blackboard_;
    core::MorphData const& chain_;
    AddMorphdataMemento memento_;
    bool const guesser_;
    bool const initial_lower_casing_;
    LookupCache* const made_; // the document's readings of answer lists
    // The re-cased forms, built in buffers kept for the whole sentence.
    std::string lowered_;
    std::string word_;
    // The last word without a capital that took its cached answers' shared
    // readings (none yet: empty).
    std::string last_word_;
    Readings last_readings_;
};

void fix_measurement(Token* token)
{
    if (has_flag(token, token_flag::three_part_measurement)) {
        remove_pos_with_morpho_syntax(token, "unit");
        return;
    }
    Token* next = nullptr;
    for (Annotation* annotation = token->next; annotation != nullptr; annotation = annotation->next) {
        if (annotation->type == annotation_token && !has_pos(static_cast<Token*>(annotation), adj_group)) {
            next = static_cast<Token*>(annotation);
            break;
        }
    }
    if (next == nullptr) {
        remove_pos_with_morpho_syntax(token, "value");
    } else if (has_pos(next, std::string("Nn-Pl")) || has_token_property(next, "unit") ||
               has_token_property(next, "currency")) {
        remove_pos_with_morpho_syntax(token, "unit");
    } else if (has_pos(next, std::string("Nn-Sg"))) {
        token->properties.insert("measure");
        remove_pos_with_morpho_syntax(token, "value");
    }
}

// The default reading of the second pass, then "nf".
void add_second_pass_default(Token* token)
{
    std::uint32_t cp = 0;
    add_default_reading(token, single_code_point(token->literal, cp) ? single_code_point_pos(token, cp) : "Nn-Std");
    token->properties.insert("nf");
}

// One sentence of the second pass.
class SecondPass {
public:
    SecondPass(Blackboard& blackboard, core::MorphData const& chain, LookupConditions const& conditions,
               AnnotationCollection const& annotations)
        : chain_(chain), conditions_(conditions), header_(is_header(blackboard, annotations)),
          language_(blackboard.language_module != nullptr ? &blackboard.language_module->name : nullptr)
    {}

    // A token's first lookup gave more than one answer.
    bool retag() const { return retag_; }

    Token* step(AnnotationCollection&, Token* token)
    {
        LookupConditionInterface const* const condition = get_condition(conditions_, token);
        if (condition == nullptr) {
            return token;
        }
        // A copy: the condition's action may drop the reading whose stem it is.
        text_ = condition->text(token);
        Answers answers = chain_.first(text_);
        bool const capitalised = lower_initial(text_, lowered_);
        if (is_open_quote(token->prev) && capitalised) {
            merge_lower_initial_retry(chain_, text_, lowered_, answers);
        }
        append_afst_results_token_obj(token, answers, *condition);
        retag_ = retag_ || answers.size() > 1;
        if (answers.empty()) {
            answers = retry(token, *condition, capitalised);
            if (answers.empty()) {
                if (token->morph_data.empty()) {
                    add_second_pass_default(token);
                }
                return token;
            }
        }
        token->properties.erase("nf");
        if (language_ != nullptr) {
            token->properties.insert(*language_);
        }
        if (token->morph_data.empty()) {
            add_second_pass_default(token);
        }
        return token;
    }

private:
    Answers retry(Token* token, LookupConditionInterface const& condition, bool capitalised)
    {
        Answers answers;
        if (header_ && text_.size() > 1 && capitalised) {
            answers = chain_.first(lowered_);
            assign_afst_results_token_obj(token, answers);
            if (!answers.empty()) {
                return answers;
            }
        }
        if (all_caps(token) && token->literal.size() > 1) {
            answers = all_capital_answers(chain_, text_, word_);
            append_afst_results_token_obj(token, answers, condition);
            if (answers.empty()) {
                answers = chain_.others(word_);
                append_afst_results_token_obj(token, answers, condition);
            }
        }
        if (answers.empty()) {
            answers = chain_.others(text_);
            append_afst_results_token_obj(token, answers, condition);
        }
        return answers;
    }

    core::MorphData const& chain_;
    LookupConditions const& conditions_;
    bool const header_;
    std::string const* const language_;
    bool retag_ = false;
    std::string text_;
    std::string lowered_;
    std::string word_;
};

} // namespace

namespace {

bool guesser_of(Blackboard const& blackboard)
{
    return blackboard.options.get_bool("guesser", true);
}

// add_morphdata with the document's chain and its option "guesser" at hand
// (read once per document rather than once per sentence).
void add_morphdata(Blackboard& blackboard, Sentence& sentence, core::MorphData const& chain, bool guesser)
{
    AnnotationCollection& annotations = sentence.annotations;
    FirstPass pass(blackboard, chain, keep_header_shares(blackboard, annotations), guesser);
    if (pass.header() && annotations.head != nullptr && annotations.head->type == annotation_concept) {
        static_cast<Concept*>(annotations.head)->add("header", "true", ConceptAttributeStoreType::automatic);
    }
    fix_apostrophes(blackboard, sentence);
    walk_tokens(annotations, [&pass](AnnotationCollection& list, Token* token) { return pass.step(list, token); });
    fix_measurements(blackboard, sentence);
}

} // namespace

void add_dictionary_lookup_information(Blackboard& blackboard)
{
    core::MorphData const* const chain = chain_of(blackboard);
    if (chain == nullptr) {
        return;
    }
    bool const guesser = guesser_of(blackboard);
    for (Annotation* annotation : *blackboard.annotations) {
        if (annotation->type == annotation_sentence) {
            add_morphdata(blackboard, *static_cast<Sentence*>(annotation), *chain, guesser);
        }
    }
}

void add_morphdata(Blackboard& blackboard, Sentence& sentence)
{
    if (core::MorphData const* const chain = chain_of(blackboard)) {
        add_morphdata(blackboard, sentence, *chain, guesser_of(blackboard));
    }
}

namespace {

// The first-word status of `token` in its sentence as the sentence now is,
// `start` the sentence start so far, told as the first pass told it from the
// tokens as they stood then. True when the status differs from the one the
// first pass gave the token, which then carries "init-token" exactly when it
// is the first word.
bool settle_start(AddMorphdataMemento& start, Token* token)
{
    bool const first = start.sentence_start && has_flag(token, token_flag::start_candidate);
    if (first) {
        start.sentence_start = false;
    }
    fix_sentence_with_invalid_start_token(start, token);
    if (first == has_flag(token, token_flag::start_word)) {
        return false;
    }
    token->flags ^= token_flag::start_word;
    if (first) {
        token->properties.insert("init-token");
    } else {
        token->properties.erase("init-token");
    }
    return true;
}

} // namespace

void settle_cut_sentence(Blackboard& blackboard, Sentence& sentence)
{
    core::MorphData const* const chain = chain_of(blackboard);
    if (chain == nullptr) {
        return;
    }
    AnnotationCollection& annotations = sentence.annotations;
    bool const header = is_header_as_kept(blackboard, annotations);
    if (annotations.head != nullptr && annotations.head->type == annotation_concept) {
        auto* const whole = static_cast<Concept*>(annotations.head);
        if (header && !whole->has_attribute("header")) {
            whole->add("header", "true", ConceptAttributeStoreType::automatic);
        } else if (!header && whole->has_attribute("header")) {
            whole->remove_attributes("header");
        }
    }
    std::uint64_t const verdict = header ? token_flag::header_word : 0;
    AddMorphdataMemento start;
    std::optional<FirstPass> pass; // made for the first word looked up again
    walk_tokens(annotations, [&](AnnotationCollection&, Token* token) {
        bool const moved = settle_start(start, token);
        if (has_flag(token, token_flag::looked_up) && (moved || (token->flags & token_flag::header_word) != verdict)) {
            if (!pass) {
                pass.emplace(blackboard, *chain, header, guesser_of(blackboard));
            }
            pass->look_up_again(token);
        }
        return token;
    });
}

void additional_dictionary_lookup_information(Blackboard& blackboard)
{
    if (chain_of(blackboard) == nullptr) {
        return;
    }
    if (blackboard.lookup_cache != nullptr) {
        blackboard.lookup_cache->clear();
    }
    for (Annotation* annotation : *blackboard.annotations) {
        if (annotation->type == annotation_sentence) {
            additional_morphdata(blackboard, *static_cast<Sentence*>(annotation));
        }
    }
}

void additional_morphdata(Blackboard& blackboard, Sentence& sentence)
{
    core::MorphData const* const chain = chain_of(blackboard);
    LanguageModule const* const module = blackboard.language_module.get();
    if (chain == nullptr || module == nullptr || module->data == nullptr) {
        return;
    }
    SecondPass pass(blackboard, *chain, module->data->conditions, sentence.annotations);
    walk_tokens(sentence.annotations,
                [&pass](AnnotationCollection& list, Token* token) { return pass.step(list, token); });
    if (pass.retag()) {
        core::hmm::sentence(blackboard, sentence);
    }
}

void fix_measurements(Blackboard& blackboard, Sentence& sentence)
{
    if ((sentence.flags & sentence_flag::measurement) == 0 || chain_of(blackboard) == nullptr) {
        return;
    }
    walk_tokens(sentence.annotations, [](AnnotationCollection&, Token* token) {
        if (has_flag(token, token_flag::measurement)) {
            fix_measurement(token);
        }
        return token;
    });
}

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
    // A view: compared inline, not by the library's out-of-line compare.
    if (std::string_view(token->literal) == ":") {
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
    assign_afst_results_token_obj(token, answers, blackboard.lookup_cache.get());
}

} // namespace nox
