/*
 * Builds the tokens of one sentence from ranges of its UTF-16 text and wraps the finished list in
 * its markers. For each range, make() forms the UTF-8 literal, works out the document byte
 * offsets, appends the token and gives it its case properties before classify() adds what the rule
 * status calls for: a measurement split, a web reading, or the tags of the language's token map.
 * The sentence's annotation list is the shared state, and its tail tells classify() whether a
 * token was split. Tokens must be made in text order and before close_sentence(), which moves the
 * sentence's begin that byte offsets are counted from.
 */
#include "segmentation/sentence_tokenizer.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "document/lookup_cache.hpp"
#include "foundation/character_class.hpp"
#include "foundation/logger.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/measurement.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"
#include "segmentation/token_text.hpp"
#include "segmentation/tokenizer.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace nox {

namespace {

// The statuses whose tokens may be measurements.
bool measurement_status(std::int32_t status)
{
    // 511 has to stay in this list: classify() fixes the readings of such a token inside the
    // branch this test opens.
    return status == 100 || status == 200 || status == 511 || status == 514 || status == 700;
}

// UTF-16 units as UTF-8 (a lone surrogate as U+FFFD), made in one piece.
std::string utf8_of(char16_t const* units, std::int32_t length)
{
    std::int32_t ascii = 0;
    while (ascii < length && units[ascii] < 0x80) {
        ++ascii;
    }
    if (ascii == length) {
        // Most words: one byte a unit, narrowed on the stack and made at
        // once (the construction is inlined; a resize would first fill the
        // text with zeros).
        constexpr std::int32_t short_word = 64;
        if (length <= short_word) {
            char narrow[short_word];
            for (std::int32_t k = 0; k < length; ++k) {
                narrow[k] = static_cast<char>(units[k]);
            }
            return std::string(narrow, static_cast<std::size_t>(length));
        }
        std::string out(static_cast<std::size_t>(length), '\0');
        for (std::int32_t k = 0; k < length; ++k) {
            out[static_cast<std::size_t>(k)] = static_cast<char>(units[k]);
        }
        return out;
    }
    std::size_t bytes = static_cast<std::size_t>(ascii);
    for (std::int32_t i = ascii; i < length; ++i) {
        char16_t const unit = units[i];
        // The sum is just a size to reserve. In a surrogate pair the lead counts 1 and the trail
        // falls through to 3, together the four bytes of the code point; "aé€" gives 1 + 2 + 3 =
        // 6.
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : U16_IS_LEAD(unit) ? 1 : 3; // a pair: 1 + 3
    }
    std::string out;
    out.reserve(bytes);
    std::int32_t i = 0;
    while (i < length) {
        UChar32 cp = 0;
        U16_NEXT(units, i, length, cp);
        // U16_NEXT steps over a whole pair but hands back a lone surrogate as it is, and UTF-8 has
        // no form for one.
        if (U_IS_SURROGATE(cp)) {
            cp = 0xFFFD;
        }
        string::append_utf8(out, static_cast<std::uint32_t>(cp));
    }
    return out;
}

// The stem of a web address: up to, not including, the third '/' after its
// first character; the whole address when it has fewer.
std::string web_stem(std::string const& literal)
{
    // Taking substr(1) of an empty view would throw std::out_of_range.
    if (literal.empty()) {
        return literal;
    }
    std::size_t const third = 1 + string::findn(std::string_view(literal).substr(1), '/', 3);
    return literal.substr(0, third);
}

bool starts_with_ascii_letter(std::string const& text)
{
    if (text.empty()) {
        return false;
    }
    auto const first = static_cast<unsigned char>(text.front());
    return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
}

} // namespace

// Everything but the sentence's tokens is held by reference or pointer, so the text, table,
// classifier and queue must outlive the maker.
TokenMaker::TokenMaker(Sentence& sentence, icu::UnicodeString const& text, OffsetTable16 const* table,
                       TokenClassifier const& classifier, std::queue<JoinedWord>* joined)
    : sentence_(sentence), text_(text), table_(table), classifier_(classifier), joined_(joined)
{}

std::uint32_t TokenMaker::byte_offset(std::int32_t index) const
{
    auto const i = static_cast<std::uint32_t>(index);
    // An index at or past the table's end counts as bytes, as it does without a table.
    bool const mapped = table_ != nullptr && i < table_->size();
    return sentence_.begin + (mapped ? (*table_)[i] : i);
}

void TokenMaker::make(std::int32_t begin, std::int32_t end, std::uint32_t span_kind, std::int32_t status)
{
    // Most words are short and ASCII: narrowed on the stack in the pass that
    // tells so, and neither normalised (no unit reaches the combining marks)
    // nor decoded.
    char16_t const* const units = text_.getBuffer() + begin;
    std::int32_t const length = end - begin;
    constexpr std::int32_t short_word = 64;
    char narrow[short_word];
    // A longer range never fits the buffer, so it takes the general path below even when it is all
    // ASCII.
    bool ascii = length <= short_word;
    for (std::int32_t k = 0; ascii && k < length; ++k) {
        ascii = units[k] < 0x80;
        narrow[k] = static_cast<char>(units[k]);
    }
    bool const normalised = !ascii && normalise_token_text(text_, begin, length, normal_);
    std::string literal = ascii        ? std::string(narrow, static_cast<std::size_t>(length))
                          : normalised ? utf8_of(normal_.getBuffer(), normal_.length())
                                       : utf8_of(units, length);
    // Offsets come from the indexes of the text, not from the literal, whose length normalising
    // may have changed.
    std::uint32_t token_begin = byte_offset(begin);
    std::uint32_t token_end = byte_offset(end);
    if (joined_ != nullptr && !joined_->empty()) {
        map_joined(token_begin, token_end);
    }
    auto* const token = new Token(std::move(literal), token_begin, token_end);
    if ((span_kind & span_abbreviation) != 0) {
        token->flags |= token_flag::abbreviation;
    }
    if ((span_kind & span_header_prefix) != 0) {
        token->flags |= token_flag::header_prefix;
    }
    sentence_.annotations.push_back(token);
    // Case properties go in before the classification, because a web address takes back the "nf"
    // that a capital or a mix of letters and digits may have set here.
    add_properties(token);
    if (status != 0) {
        classify(token, status, begin, end, normalised);
    }
}

// Looks at the front record alone, which is why tokens must come in text order. With dash 10,
// joined_end 15 and end 17 the shift is 2: a token [5, 15) becomes [5, 17), and one beginning at
// 11 begins at 13. An end may equal joined_end because it is exclusive; a begin may not.
void TokenMaker::map_joined(std::uint32_t& begin, std::uint32_t& end)
{
    std::queue<JoinedWord>& joined = *joined_;
    // A token at or after a word's joined end has passed it (white space
    // follows every joined word in the text read here).
    while (!joined.empty() && joined.front().joined_end <= begin) {
        joined.pop();
    }
    if (joined.empty()) {
        return;
    }
    JoinedWord const& word = joined.front();
    std::uint32_t const shift = word.end - word.joined_end;
    if (begin > word.dash && begin < word.joined_end) {
        begin += shift;
    }
    if (end > word.dash && end <= word.joined_end) {
        end += shift;
    }
}

bool TokenMaker::is_measurement(std::string const& literal)
{
    try {
        return classifier_.measures.regex_match(literal, match_);
    } catch (std::runtime_error const& error) {
        // The expression compiled, so a failed match ran out of resources: a
        // token it cannot finish (a very long dotted number runs it out of
        // its stack) is no measurement, and does not fail the document.
        NOX_LOG(wlog::runtime_logger_id, wlog::debug,
                "[Tokenizer] No measurement test for a token of " << literal.size() << " bytes: " << error.what());
        match_.clear();
        return false;
    }
}

void TokenMaker::classify(Token* token, std::int32_t status, std::int32_t begin, std::int32_t end, bool normalised)
{
    if (!classifier_.measures.empty() && measurement_status(status)) {
        bool cut = false;
        // A cheap test that spares words the expression: a token that starts with an ASCII letter
        // is never tried as a measurement.
        if (!starts_with_ascii_letter(token->literal)) {
            match_.clear();
            if (is_measurement(token->literal)) {
                // The parts map back to the document through the text the
                // literal was normalised from.
                std::string source;
                if (normalised) {
                    source = utf8_of(text_.getBuffer() + begin, end - begin);
                }
                // A split shows as a new tail, since the token itself was the last annotation
                // until now. A 511 token left whole gets its readings fixed below; one that was
                // split does not.
                Annotation const* const last = sentence_.annotations.tail;
                apply_measurement(&sentence_, token, match_, source);
                cut = sentence_.annotations.tail != last;
            }
        }
        if (!cut && status == 511) {
            token->flags |= token_flag::readings_fixed;
        }
    }
    // Returns before the token map is read, so map entries for 621 have no effect. The single
    // "Url" reading stands in for a dictionary lookup.
    if (status == 621) {
        token->morph_data.emplace_back("Url", web_stem(token->literal), 1.0).weight = 100.0;
        token->flags |= token_flag::readings_fixed;
        token->properties.insert("internet");
        token->properties.erase("nf");
        return;
    }
    // A status may have several entries, applied in map order. "+X" adds the reading X, "-X"
    // removes the first reading whose tag is exactly X, and other text becomes a property. A "-X"
    // therefore finds just the readings added before it, but sets "nf" even when it finds none.
    auto const [first, last] = tags_of(status);
    for (auto entry = first; entry != last; ++entry) {
        set_property_lookup_flag(&sentence_, token, static_cast<unsigned long>(status));
        std::string const& tag = entry->second;
        if (!tag.empty() && tag.front() == '+') {
            add_default_reading(token, tag.substr(1), classifier_.made);
        } else if (!tag.empty() && tag.front() == '-') {
            auto& readings = token->morph_data;
            auto const found = std::find_if(readings.begin(), readings.end(), [&](MorphData const& reading) {
                return reading.pos.compare(0, std::string::npos, tag, 1, std::string::npos) == 0;
            });
            if (found != readings.end()) {
                readings.erase(found);
            }
            token->properties.insert("nf");
        } else {
            token->properties.insert(tag);
        }
    }
    // The map has nothing for this status, so a built-in property is used if there is one.
    if (first == last) {
        std::string property = icu_detail::unmapped_status_property(status);
        if (!property.empty()) {
            token->properties.insert(std::move(property));
        }
    }
}

// Four slots are filled in turn, so a fifth new status replaces the oldest. The reference holds
// until its slot is refilled, and the kept iterators need a token map that does not change
// meanwhile. A status without entries is remembered too, as an empty range.
TokenMaker::TagRange const& TokenMaker::tags_of(std::int32_t status)
{
    for (KnownTags const& known : known_tags_) {
        if (known.status == status) {
            return known.tags;
        }
    }
    KnownTags& slot = known_tags_[next_known_];
    next_known_ = (next_known_ + 1) % known_tags_.size();
    slot.status = status;
    slot.tags = classifier_.token_map.equal_range(status);
    return slot.tags;
}

bool is_web_prefix(icu::UnicodeString const& text, std::int32_t begin, std::int32_t end)
{
    std::int32_t const length = end - begin;
    return (length == 4 && text.compare(begin, 4, u"http", 0, 4) == 0) ||
           (length == 5 && text.compare(begin, 5, u"https", 0, 5) == 0);
}

// The list must hold a token, as head and tail are read unchecked. Bounds are taken before the
// markers go in, while head and tail are still tokens. Concept and end marker point to each other,
// and both closing annotations sit at the sentence's end offset.
void close_sentence(Sentence& sentence)
{
    AnnotationCollection& list = sentence.annotations;
    sentence.begin = list.head->begin;
    sentence.end = list.tail->end;
    auto* const whole = new Concept("Sentence", sentence.begin, sentence.end);
    list.insert_before(list.head, whole);
    auto* const end_marker = new EndAnnotation(sentence.end);
    end_marker->add(whole);
    whole->end_marker = end_marker;
    list.push_back(end_marker);
    list.push_back(new EndOfStream(sentence.end));
}

} // namespace nox
