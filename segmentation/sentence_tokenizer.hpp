#pragma once
// The working parts of the tokenizer (tokenizer.hpp), apart from the
// document that holds their inputs: the segment loop over a break iterator,
// the making and classifying of one token, and the closing of a sentence.

#include "foundation/break_status.hpp"
#include "foundation/character_class.hpp"
#include "foundation/regex.hpp"
#include "segmentation/break_table.hpp"
#include "segmentation/offset_mappings.hpp"

#include <unicode/brkiter.h>
#include <unicode/rbbi.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <queue>
#include <string>
#include <utility>

namespace nox {

class LookupCache;
class Sentence;
class Token;
struct JoinedWord;

// Kinds of the spans the sentence splitter queues (bits).
inline constexpr std::uint32_t span_abbreviation = 1;
inline constexpr std::uint32_t span_header_prefix = 2;

// What classifying a token reads of its language and document.
struct TokenClassifier {
    icu_detail::TokenMap const& token_map;
    Regex const& measures; // empty: no measurement split
    // The document's shared readings, or null (each token then gets its own).
    LookupCache* made = nullptr;
};

// The segments of a text from a break iterator, with the rule status of the
// segment given last (at the end of the text too).
class IteratorSegments {
public:
    // `rules` is the iterator when it is built from rules, else null.
    IteratorSegments(icu::BreakIterator& iterator, icu::RuleBasedBreakIterator const* rules,
                     icu::UnicodeString const& text)
        : iterator_(iterator), rules_(rules)
    {
        iterator_.setText(text);
    }
    std::int32_t first() { return iterator_.first(); }
    std::int32_t next() { return iterator_.next(); }
    // Without rules: 621 for a web address, else 0.
    std::int32_t status(bool web_address) const
    {
        return rules_ != nullptr ? rules_->getRuleStatus() : (web_address ? 621 : 0);
    }

private:
    icu::BreakIterator& iterator_;
    icu::RuleBasedBreakIterator const* rules_;
};

// The same segments and statuses from the walk of the rules' tables.
class TableSegments {
public:
    // The text must be one the table walks().
    TableSegments(BreakTable const& table, icu::UnicodeString const& text)
        : table_(table), text_(text.getBuffer()), length_(text.length())
    {}
    std::int32_t first()
    {
        at_ = 0;
        return 0;
    }
    std::int32_t next()
    {
        if (at_ >= length_) {
            return icu::BreakIterator::DONE;
        }
        at_ = table_.next(text_, length_, at_, status_);
        return at_;
    }
    std::int32_t status(bool /*web_address*/) const { return status_; }

private:
    BreakTable const& table_;
    char16_t const* text_;
    std::int32_t length_;
    std::int32_t at_ = 0;
    std::int32_t status_ = 0;
};

// Makes the tokens of one sentence from ranges of its UTF-16 text.
class TokenMaker {
public:
    // `table` may be null: UTF-16 indexes then count as bytes. `joined` (may
    // be null) holds the words the sentence splitter joined across a line
    // end, in text order: a token in such a word gets the word's document
    // offsets, and the records it has passed go.
    TokenMaker(Sentence& sentence, icu::UnicodeString const& text, OffsetTable16 const* table,
               TokenClassifier const& classifier, std::queue<JoinedWord>* joined = nullptr);

    // The document byte offset of a UTF-16 index of the text.
    std::uint32_t byte_offset(std::int32_t index) const;

    // Appends the token [begin, end) to the sentence: normalised literal,
    // flags of the span kind, capitalisation properties, then the
    // classification by the rule status (none for 0).
    void make(std::int32_t begin, std::int32_t end, std::uint32_t span_kind, std::int32_t status);

private:
    // Moves the ends of a token inside a joined word's moved letters to where
    // those letters lie in the document.
    void map_joined(std::uint32_t& begin, std::uint32_t& end);
    void classify(Token* token, std::int32_t status, std::int32_t begin, std::int32_t end, bool normalised);
    using TagRange = std::pair<icu_detail::TokenMap::const_iterator, icu_detail::TokenMap::const_iterator>;
    // The token map's entries of a status, kept for the statuses met last
    // (a sentence's tokens have few).
    TagRange const& tags_of(std::int32_t status);
    // Whether the measurement expression matches the whole literal (its parts
    // then in match_); false when the expression runs out of resources.
    bool is_measurement(std::string const& literal);

    Sentence& sentence_;
    icu::UnicodeString const& text_;
    OffsetTable16 const* table_;
    TokenClassifier const& classifier_;
    std::queue<JoinedWord>* joined_;
    icu::UnicodeString normal_; // reused for every normalised literal
    SMatch match_;
    struct KnownTags {
        std::int32_t status = -1; // -1: none (rule statuses are not negative)
        TagRange tags;
    };
    std::array<KnownTags, 4> known_tags_{};
    std::size_t next_known_ = 0;
};

// True when every unit of [begin, end) is white space (an index outside the
// text is not); an empty range is.
// (Inline: asked of every segment.)
inline bool is_space_section(int begin, int end, icu::UnicodeString const& text)
{
    char16_t const* const units = text.getBuffer();
    int const length = text.length();
    for (int i = begin; i < end; ++i) {
        if (i < 0 || i >= length || !string::withespace(units[i])) {
            return false;
        }
    }
    return true;
}

// A segment "http" or "https" (case-sensitive) starts a web address.
bool is_web_prefix(icu::UnicodeString const& text, std::int32_t begin, std::int32_t end);

// The segment loop: white space is skipped, a web address runs from "http"
// to the next white space, and a queued span becomes one token. `Spans` is a
// first-in first-out queue of {begin, end, kind} byte spans, consumed as the
// loop passes them. `Segments` gives the text's segments (IteratorSegments,
// TableSegments).
template <typename Segments, typename Spans>
void run_segments(Segments& segments, icu::UnicodeString const& text, TokenMaker& maker, Spans& spans)
{
    std::int32_t token_start = segments.first();
    std::int32_t segment_start = token_start;
    std::int32_t segment_end = segments.next();
    bool web_pending = false;
    bool extending = false;
    std::uint32_t span_kind = 0;
    // What a running span covered so far becomes one token with its kind.
    auto end_extension = [&](std::int32_t end) {
        std::uint32_t const kind = spans.front().kind;
        spans.pop();
        extending = false;
        if (token_start < end) {
            maker.make(token_start, end, kind, segments.status(false));
        }
    };
    while (segment_end != icu::BreakIterator::DONE) {
        if (is_space_section(segment_start, segment_end, text)) {
            if (web_pending) {
                maker.make(token_start, segment_start, span_kind, segments.status(true));
                web_pending = false;
                span_kind = 0;
            } else if (extending) {
                end_extension(segment_start);
            }
            token_start = segment_end;
        } else if (!web_pending) {
            bool defer = false;
            std::uint32_t const start_byte = maker.byte_offset(segment_start);
            if (!extending) {
                while (!spans.empty() && spans.front().begin < start_byte) {
                    spans.pop();
                }
            }
            if (!spans.empty() && (extending || spans.front().begin == start_byte)) {
                if (spans.front().end > maker.byte_offset(segment_end)) {
                    extending = true;
                    defer = true;
                } else {
                    span_kind = spans.front().kind;
                    spans.pop();
                    extending = false;
                }
            }
            if (!defer) {
                if (is_web_prefix(text, segment_start, segment_end)) {
                    web_pending = true;
                } else {
                    maker.make(token_start, segment_end, span_kind, segments.status(false));
                    span_kind = 0;
                    token_start = segment_end;
                }
            }
        }
        segment_start = segment_end;
        segment_end = segments.next();
    }
    if (web_pending) {
        maker.make(token_start, segment_start, span_kind, segments.status(true));
    } else if (extending) {
        end_extension(segment_start);
    }
}

// Closes a sentence that has tokens: its bounds become those of its first
// and last token, the concept "Sentence" goes in front, an end marker
// listing it and the end of stream go last.
void close_sentence(Sentence& sentence);

} // namespace nox
