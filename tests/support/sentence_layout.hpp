#pragma once
// Lays out sentences the way segmentation does, so tests (and benchmarks) of
// everything that reads sentence lists start from the real layout instead of
// hand-linked lists:
//   1. the sentence (range bounds, `changed`, no flags) appended to the document,
//   2. its tokens appended in text order,
//   3. a sentence without tokens unlinked and destroyed,
//   4. the sentence's bounds reset to its first and last token,
//   5. the concept "Sentence" over it inserted before the first token,
//   6. an end marker listing "Sentence" (its end_marker) appended,
//   7. the end-of-stream marker appended,
//   8. the sentence recorded in the sentence index.
// Header-only: the benchmarks include it without the test-support library.

#include "document/annotation.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor_test {

struct PlacedToken {
    std::string literal;
    std::uint32_t begin;
    std::uint32_t end;
};

// The tokens of a text cut at spaces, with byte offsets from `base`.
inline std::vector<PlacedToken> tokens_of(std::string_view text, std::uint32_t base = 0)
{
    std::vector<PlacedToken> tokens;
    std::size_t position = 0;
    while (position < text.size()) {
        if (text[position] == ' ') {
            ++position;
            continue;
        }
        std::size_t const stop = std::min(text.find(' ', position), text.size());
        tokens.push_back({std::string(text.substr(position, stop - position)),
                          base + static_cast<std::uint32_t>(position), base + static_cast<std::uint32_t>(stop)});
        position = stop;
    }
    return tokens;
}

// One sentence over the tokens, laid out as described above; null (and
// nothing left in the document) when there are no tokens. `range_begin` and
// `range_end` are the bounds of the text range the sentence was cut from.
inline nox::Sentence* lay_out_sentence(nox::AnnotationCollection& document, std::vector<PlacedToken> const& tokens,
                                       nox::SentenceIndex* index = nullptr, std::uint32_t range_begin = 0,
                                       std::uint32_t range_end = 0)
{
    auto* const sentence = new nox::Sentence(range_begin, range_end);
    document.push_back(sentence);
    nox::AnnotationCollection& list = sentence->annotations;
    for (PlacedToken const& placed : tokens) {
        list.push_back(new nox::Token(placed.literal, placed.begin, placed.end));
    }
    if (list.empty()) {
        document.unlink(sentence);
        delete sentence;
        return nullptr;
    }
    sentence->begin = list.head->begin;
    sentence->end = list.tail->end;
    auto* const whole = new nox::Concept("Sentence", sentence->begin, sentence->end);
    list.insert_before(list.head, whole);
    auto* const end_marker = new nox::EndAnnotation(sentence->end);
    end_marker->add(whole);
    whole->end_marker = end_marker;
    list.push_back(end_marker);
    list.push_back(new nox::EndOfStream(sentence->end));
    if (index != nullptr) {
        index->emplace_back(sentence->begin, nox::SentenceInfo(sentence));
    }
    return sentence;
}

inline nox::Sentence* lay_out_sentence(nox::AnnotationCollection& document, std::string_view text,
                                       std::uint32_t base = 0, nox::SentenceIndex* index = nullptr)
{
    return lay_out_sentence(document, tokens_of(text, base), index, base,
                            base + static_cast<std::uint32_t>(text.size()));
}

// The sentence's tokens in order.
inline std::vector<nox::Token*> tokens_in(nox::Sentence const& sentence)
{
    std::vector<nox::Token*> tokens;
    for (nox::Annotation* a : sentence.annotations) {
        if (a->type == nox::annotation_token) {
            tokens.push_back(static_cast<nox::Token*>(a));
        }
    }
    return tokens;
}

// Marks a concept over the annotations `first` to `last` (inclusive) the way
// the concept collector places one: inserted directly before `first`, its
// end listed by the end marker directly after `last` (created there when
// none stands there yet).
inline nox::Concept* mark_concept(nox::Sentence& sentence, nox::Annotation* first, nox::Annotation* last,
                                  std::string const& uri)
{
    auto* const concept_ = new nox::Concept(uri, first->begin, last->end);
    nox::AnnotationCollection& list = sentence.annotations;
    list.insert_before(first, concept_);
    nox::Annotation* const after = last->next;
    nox::EndAnnotation* end_marker = nullptr;
    if (after != nullptr && after->type == nox::annotation_end) {
        end_marker = static_cast<nox::EndAnnotation*>(after);
    } else {
        end_marker = new nox::EndAnnotation(concept_->end);
        list.insert_before(after, end_marker);
    }
    end_marker->add(concept_);
    concept_->end_marker = end_marker;
    return concept_;
}

// A sentence "aa bb cc dd" (tokens at [0,2) [3,5) [6,8) [9,11)) in a
// document list of its own, for tests of list operations.
struct SmallSentence {
    std::shared_ptr<nox::AnnotationCollection> document = nox::make_annotation_collection();
    nox::Sentence* sentence = lay_out_sentence(*document, "aa bb cc dd");
    std::vector<nox::Token*> tokens = tokens_in(*sentence);
    nox::AnnotationCollection& list = sentence->annotations;

    // mark_concept over tokens[first] to tokens[last].
    nox::Concept* mark(int first, int last, std::string const& uri)
    {
        return mark_concept(*sentence, tokens[first], tokens[last], uri);
    }
};

} // namespace velmor_test
