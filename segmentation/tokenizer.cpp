/*
 * Fills the document's last sentence with tokens. The byte version of tokenize converts to UTF-16
 * with an offset table and hands on to the other version, which checks its preconditions, sets up
 * a classifier and a maker, and lets run_segments feed the maker from one of two segment sources.
 * The token map picked for the classifier also answers is_punctuation.
 */
#include "segmentation/tokenizer.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/exception.hpp"
#include "lookup/language_module.hpp"
#include "segmentation/token_flags.hpp"

#include <algorithm>
#include <sstream>

namespace nox {

namespace {

// The language's token map: the tokenizer's language, else the document's,
// else the default map.
icu_detail::TokenMap const& token_map_of(Blackboard const& blackboard)
{
    if (blackboard.tokenizer != nullptr && blackboard.tokenizer->data != nullptr) {
        return blackboard.tokenizer->data->token_map;
    }
    if (blackboard.language_module != nullptr && blackboard.language_module->data != nullptr) {
        return blackboard.language_module->data->token_map;
    }
    return icu_detail::init_token_map();
}

[[noreturn]] void cannot_tokenize(char const* why)
{
    std::ostringstream message;
    message << "Cannot tokenize: " << why;
    throw Exception(message);
}

} // namespace

bool tokenize(Blackboard& blackboard, char const* begin, char const* end)
{
    icu::UnicodeString text;
    std::shared_ptr<OffsetTable16> const table = get_offset_mapping_table(begin, end, text);
    return tokenize(blackboard, text, table);
}

bool tokenize(Blackboard& blackboard, icu::UnicodeString const& text, std::shared_ptr<OffsetTable16> table)
{
    // The type has to be checked before the cast to Sentence below; an empty list, a missing one
    // and a last annotation of another type all end in the same exception.
    Annotation* const last = blackboard.annotations == nullptr ? nullptr : blackboard.annotations->tail;
    if (last == nullptr || last->type != annotation_sentence) {
        cannot_tokenize("the document has no sentence to fill");
    }
    // The iterator is required even when the table ends up cutting the text, since whether the
    // table accepts a text is known only later.
    if (blackboard.tokenizer == nullptr || blackboard.tokenizer->iterator == nullptr) {
        cannot_tokenize("the document has no tokenizer (no language module)");
    }
    auto& sentence = static_cast<Sentence&>(*last);
    TokenClassifier const classifier{token_map_of(blackboard), blackboard.measures, blackboard.lookup_cache.get()};
    TokenMaker maker(sentence, text, table.get(), classifier, &blackboard.joined_words);
    TokenizerFacade const& tokenizer = *blackboard.tokenizer;
    // Segments come from the table when there is one and it accepts this text, otherwise from the
    // ICU iterator; the maker and the marked spans are the same either way.
    if (tokenizer.table != nullptr && tokenizer.table->walks(text.getBuffer(), text.length())) {
        TableSegments segments(*tokenizer.table, text);
        run_segments(segments, text, maker, blackboard.marked_spans);
    } else {
        IteratorSegments segments(*tokenizer.iterator, tokenizer.rules_iterator, text);
        run_segments(segments, text, maker, blackboard.marked_spans);
    }
    // A sentence without tokens is left unclosed, so the caller that gets false still has an open
    // sentence at the end of the document.
    if (sentence.annotations.empty()) {
        return false;
    }
    close_sentence(sentence);
    return true;
}

void set_property_lookup_flag(Sentence* sentence, Token* token, unsigned long status)
{
    // Bits are only added, so flags set earlier survive. The ranges include both ends and the
    // tests are independent: 503 gets no_lookup and plain_punctuation, 505 only no_lookup, while
    // 512 and 513 lie outside 500 to 509 and keep their lookup.
    if (status >= 2000 && status <= 2999) {
        token->flags |= token_flag::property_lookup;
    }
    if ((status >= 500 && status <= 509) || (status >= 3000 && status <= 4000)) {
        token->flags |= token_flag::no_lookup;
        if (status == 500 || status == 503) {
            token->flags |= token_flag::plain_punctuation;
        }
    }
    if (status == 513) {
        token->flags |= token_flag::apostrophe;
        sentence->flags |= sentence_flag::apostrophe;
    }
    if (status == 512) {
        token->flags |= token_flag::markup;
    }
}

bool remove_token_property(Token* token, std::string const& name)
{
    return token->properties.erase(name) > 0;
}

bool is_punctuation(Blackboard& blackboard, icu::RuleBasedBreakIterator* iterator)
{
    auto const [first, last] = token_map_of(blackboard).equal_range(iterator->getRuleStatus());
    // One status may have several tags, and one match is enough; a status the map lacks gives an
    // empty range and false. A tag shorter than six characters simply compares unequal.
    return std::any_of(first, last, [](auto const& entry) { return entry.second.compare(0, 6, "+Punct") == 0; });
}

} // namespace nox
