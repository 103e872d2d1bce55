/*
 * Cuts UTF-8 text into sentences with ICU's break iterator and records them in the document. The
 * iterator works on a UTF-16 copy, so boundaries are found and joined in UTF-16 units and then
 * mapped to byte offsets through the document's offset table, which must be built beforehand. Each
 * finished span is tokenised from the original bytes, and only a sentence that received tokens
 * stays in the annotation list and enters the sentence index.
 */
#include "analysis/icu_sentence_splitter.hpp"

#include "analysis/document_text.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "segmentation/offset_table.hpp"
#include "segmentation/tokenizer.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <memory>

namespace nox {

namespace {

// A sentence spans at most this many ICU sentences.
constexpr int most_merged = 5;

std::unique_ptr<icu::BreakIterator> sentence_iterator(std::string const& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale const chosen = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(chosen, status));
    // U_FAILURE is false for ICU's warnings, so falling back to more general locale data is
    // accepted.
    if (U_FAILURE(status) || iterator == nullptr) {
        std::ostringstream message;
        message << "Cannot create the sentence break iterator for locale '" << locale << "': " << u_errorName(status);
        throw Exception(message);
    }
    return iterator;
}

// Whether the boundary `n` (after a line feed) continues the piece that
// started at `p`: the line before ends, apart from spaces and tabs, in a
// connector.
bool is_merged(icu::UnicodeString const& units, std::int32_t p, std::int32_t n, std::string const& connectors)
{
    // The end of the text never merges, which keeps units[n] in range and makes the last boundary
    // close the pending sentence. The piece must also hold at least one unit before its line feed.
    if (connectors.empty() || n >= units.length() || n < 2 || n - 2 < p) {
        return false;
    }
    if (units[n] == u'\n' || units[n - 1] != u'\n' || units[n - 2] == u'\n') {
        return false; // a blank line always splits
    }
    // With connector "," and the text "a,  \nb", n is 5: k starts at 3, steps over both spaces to
    // 1 and finds the comma, so the lines are joined.
    std::int32_t k = n - 2;
    while (k > 0 && (units[k] == u' ' || units[k] == u'\t')) {
        --k;
    }
    char16_t const last = units[k];
    // Each character counts by itself: with ",;" either one joins the lines.
    for (char const connector : connectors) {
        if (static_cast<char16_t>(static_cast<unsigned char>(connector)) == last) {
            return true;
        }
    }
    return false;
}

// One piece of the text as a sentence of the document, unless it gets no
// token.
void add_sentence(Blackboard& document, char const* text, std::uint32_t begin, std::uint32_t end)
{
    // The sentence is listed before tokenising because tokenize is given only the document and the
    // bytes, yet its tokens are expected in this sentence.
    auto* sentence = new Sentence(begin, end);
    document.annotations->push_back(sentence);
    tokenize(document, text + begin, text + end);
    if (sentence->annotations.empty()) {
        // Unlinked before it is freed, so the list keeps no pointer to it.
        document.annotations->unlink(sentence);
        delete sentence;
        return;
    }
    document.sentence_index.emplace_back(begin, SentenceInfo(sentence));
}

} // namespace

void split_icu_sentences(Blackboard& document, char const* text, std::uint64_t length, std::string const& locale,
                         std::string const& connectors)
{
    check_text_length(length);
    if (document.offset_table == nullptr) {
        raise("The ICU sentence splitter needs the document's offset table.");
    }
    OffsetTable const& offsets = *document.offset_table;

    // The one copy of the text: exactly `length` bytes.
    icu::UnicodeString const units =
        length == 0 ? icu::UnicodeString()
                    : icu::UnicodeString::fromUTF8(icu::StringPiece(text, static_cast<std::int32_t>(length)));
    auto iterator = sentence_iterator(locale);
    // ICU keeps a reference to the string instead of copying it, so units must stay unchanged and
    // outlive the iterator.
    iterator->setText(units);

    if (!connectors.empty()) {
        NOX_LOG(wlog::runtime_logger_id, wlog::debug, "Sentence Connectors: [" << connectors << "]");
    }

    std::int32_t start = iterator->first();
    // start is where the pending sentence begins, p where its latest ICU piece begins, and n where
    // that piece ends. Joining moves p and n but leaves start.
    std::int32_t p = start;
    std::int32_t n = iterator->next();
    int merged = 1;
    while (n != icu::BreakIterator::DONE) {
        // After four joins merged is 5, so the fifth piece closes the sentence even if its line
        // ends in a connector.
        if (is_merged(units, p, n, connectors) && merged < most_merged) {
            p = n;
            n = iterator->next();
            ++merged;
            continue;
        }
        // Spans of one or two UTF-16 units, such as a lone line feed or "a\n", are dropped without
        // being tokenised.
        if (n - start > 2) {
            add_sentence(document, text, offsets.utf16_to_utf8(static_cast<std::size_t>(start)),
                         offsets.utf16_to_utf8(static_cast<std::size_t>(n)));
        }
        start = p = n;
        merged = 1;
        n = iterator->next();
    }
}

} // namespace nox
