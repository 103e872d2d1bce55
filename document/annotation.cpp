#include "document/annotation.hpp"

#include "foundation/regex_cache.hpp"

#include <algorithm>
#include <string_view>

namespace nox {

// Pooled annotation blocks are aligned to 8 bytes (annotation_memory.cpp).
static_assert(alignof(Sentence) <= 8 && alignof(Token) <= 8 && alignof(Concept) <= 8 && alignof(EndAnnotation) <= 8 &&
                  alignof(EndOfStream) <= 8,
              "an annotation type needs more alignment than pooled blocks have");

void IIsEncodable::push(std::uint32_t const& /*id*/) {}

bool IIsEncodable::has(std::uint32_t const& /*id*/) const
{
    return false;
}

bool IIsEncodable::requires_match() const
{
    return false;
}

bool IIsEncodable::requires_match(bool const& /*value*/)
{
    return false;
}

Sentence::Sentence(std::uint32_t begin_, std::uint32_t end_) : Annotation(annotation_sentence, begin_, end_) {}

Sentence::~Sentence()
{
    destroy_annotations(annotations);
}

Token::Token(std::string literal_, std::uint32_t begin_, std::uint32_t end_)
    : Annotation(annotation_token, begin_, end_), literal(std::move(literal_))
{}

void Token::push(std::uint32_t const& id_)
{
    ids.insert(id_);
}

Concept::Concept(std::string const& uri_, std::uint32_t begin_, std::uint32_t end_)
    : Annotation(annotation_concept, begin_, end_), uri(uri_)
{}

Concept::Concept(std::string&& uri_, std::uint32_t begin_, std::uint32_t end_)
    : Annotation(annotation_concept, begin_, end_), uri(std::move(uri_))
{}

void Concept::push(std::uint32_t const& id_)
{
    id = id_;
}

namespace {

// Whether `accept` holds for some value of the key in the list.
template <typename Accept>
bool any_value(Attributes const& attributes, std::string const& key, Accept const& accept)
{
    auto const range = attributes.values(key);
    return std::any_of(range.first, range.second,
                       [&](AttributeEntry const& entry) { return accept(to_string(entry.second)); });
}

} // namespace

bool Concept::match(AttributeEntry const& condition) const
{
    std::string const& text = to_string(condition.second);
    if (!attributes.has_attribute(condition.first)) {
        return false;
    }
    auto const test = [&](auto const& accept) {
        return any_value(attributes.own, condition.first, accept) ||
               (attributes.shared && any_value(*attributes.shared, condition.first, accept));
    };
    if (!text.empty() && text.front() == '"') {
        // Compared in place: conditions are tested for every candidate match.
        std::string_view const wanted = std::string_view(text).substr(1);
        return test([&](std::string const& value) { return value == wanted; });
    }
    // Conditions come from compiled rules, a bounded set: the process-wide
    // cache compiles each once, and the look-up takes the text in place.
    std::string_view const pattern = text.empty() ? std::string_view() : std::string_view(text).substr(1);
    Regex const& expression = RegexFactory::cached_regex(pattern, false);
    return test([&](std::string const& value) { return expression.regex_match(value); });
}

namespace {

// The room of an end marker's first block of concepts.
constexpr std::size_t end_marker_block = 4;

} // namespace

EndAnnotation::EndAnnotation(std::uint32_t offset) : Annotation(annotation_end, offset, offset) {}

void EndAnnotation::add(Annotation* concept_)
{
    if (concepts.empty()) {
        concepts.push_back(concept_); // a new marker
        return;
    }
    if (!concepts.holds_block()) {
        // The list leaves its inline element: a marker listing two concepts
        // often lists a third, and a block of four spares that growth.
        concepts.reserve(end_marker_block);
    }
    // Concepts inserted left to right begin at or after the ones listed.
    if (concepts.front()->begin <= concept_->begin) {
        concepts.insert(concepts.begin(), concept_);
        return;
    }
    // First element whose begin is not greater than the new one's.
    auto const position = std::partition_point(
        concepts.begin(), concepts.end(), [&](Annotation const* present) { return present->begin > concept_->begin; });
    concepts.insert(position, concept_);
}

EndOfStream::EndOfStream(std::uint32_t offset) : Annotation(annotation_end_of_stream, offset, offset) {}

SentenceInfo::SentenceInfo(Sentence* sentence_) : sentence(sentence_), annotations(&sentence_->annotations) {}

namespace {

// The n-th token from `position` following one link (`next` or `prev`).
Token* nth_token(AnnotationPosition const& position, int n, Annotation* velmor::common::BaseHook<Annotation>::*step)
{
    if (position.current == nullptr || n < 1) {
        return nullptr;
    }
    for (Annotation* a = position.current->*step; a != nullptr; a = a->*step) {
        if (a->type == annotation_token && --n == 0) {
            return static_cast<Token*>(a);
        }
    }
    return nullptr;
}

} // namespace

Token* find_previous_token(AnnotationPosition const& position, int n)
{
    return nth_token(position, n, &Annotation::prev);
}

Token* find_next_token(AnnotationPosition const& position, int n)
{
    return nth_token(position, n, &Annotation::next);
}

bool has_parent(Concept const* concept_, Concept const* candidate)
{
    if (candidate == nullptr || !concept_->parents) {
        return false;
    }
    return std::find(concept_->parents->begin(), concept_->parents->end(), candidate) != concept_->parents->end();
}

void remove_parent(Concept* concept_, Concept const* parent)
{
    if (!concept_->parents) {
        return;
    }
    auto const found = std::find(concept_->parents->begin(), concept_->parents->end(), parent);
    if (found != concept_->parents->end()) {
        concept_->parents->erase(found);
    }
}

void add_parent(Concept* concept_, Concept* parent)
{
    if (parent == nullptr || parent == concept_) {
        return;
    }
    if (!concept_->parents) {
        concept_->parents.push_back(parent); // inline: no heap block for the only parent
        return;
    }
    if (std::find(concept_->parents->begin(), concept_->parents->end(), parent) == concept_->parents->end()) {
        concept_->parents->push_back(parent);
    }
}

bool has_property(Token const& token, std::string const& property)
{
    if (token.properties.contains(property)) {
        return true;
    }
    return std::any_of(token.morph_data.begin(), token.morph_data.end(), [&](MorphData const& reading) {
        return std::find(reading.properties.begin(), reading.properties.end(), property) != reading.properties.end();
    });
}

bool has_pos(Token const* token, std::uint32_t const& id)
{
    std::uint32_t const group = id & 0xFFFF0000u;
    return std::any_of(token->morph_data.begin(), token->morph_data.end(),
                       [&](MorphData const& reading) { return (reading.pos_id & 0xFFFF0000u) == group; });
}

bool has_pos(Token const* token, std::string const& prefix)
{
    return std::any_of(token->morph_data.begin(), token->morph_data.end(),
                       [&](MorphData const& reading) { return reading.pos.compare(0, prefix.size(), prefix) == 0; });
}

namespace {

// True when `test` holds for a reading or a direct component of one.
template <typename Test>
bool any_reading_or_component(Token const* token, Test const& test)
{
    return std::any_of(token->morph_data.begin(), token->morph_data.end(), [&](MorphData const& reading) {
        return test(reading) || std::any_of(reading.components.begin(), reading.components.end(), test);
    });
}

} // namespace

bool has_pos_components(Token const* token, std::uint32_t const& id)
{
    return any_reading_or_component(token,
                                    [&](MorphData const& reading) { return (reading.pos_id & 0xFFFF0000u) == id; });
}

bool has_pos_components(Token const* token, std::string const& prefix)
{
    return any_reading_or_component(
        token, [&](MorphData const& reading) { return reading.pos.compare(0, prefix.size(), prefix) == 0; });
}

bool has_token_property(Token const* token, std::string const& property)
{
    return has_property(*token, property);
}

void destroy_annotations(AnnotationCollection& annotations)
{
    // The whole list goes: it is emptied at once and its elements destroyed
    // head first, their links left as they are (unlinking each would write
    // into the next one, memory about to be given back). The next element is
    // fetched while this one is destroyed: a released document's annotations
    // have mostly left the cache.
    Annotation* item = annotations.head;
    annotations.head = nullptr;
    annotations.tail = nullptr;
    while (item != nullptr) {
        Annotation* const next = item->next;
        __builtin_prefetch(next);
        delete item;
        item = next;
    }
}

std::shared_ptr<AnnotationCollection> make_annotation_collection()
{
    return std::shared_ptr<AnnotationCollection>(new AnnotationCollection(), [](AnnotationCollection* annotations) {
        destroy_annotations(*annotations);
        delete annotations;
    });
}

} // namespace nox
