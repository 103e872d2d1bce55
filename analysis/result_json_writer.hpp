#pragma once
// The public result JSON of an analysed document: its id, language and, per
// sentence, the tokens with their readings and the concepts the concept
// filter lets through, each annotation a positional array. The result reader
// reads this layout back, so it is a contract in both directions.
//
// Every text is written as an escaped JSON string, URIs, the language,
// part-of-speech texts and property tags included: they come from hosts and
// rule sources, and a quote or control byte in them must not break the JSON.

#include "analysis/json_output.hpp"
#include "document/annotation.hpp"
#include "segmentation/offset_table.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace nox {

class Blackboard;

// Predicate over a concept: true leaves the concept out of an output.
class FilterConceptInterface {
public:
    virtual bool operator()(Concept const& concept_) const = 0;
    virtual ~FilterConceptInterface() = default;
};

// Writes the text between double quotes as it is.
struct quoted_string {
    std::string const& text;
};
// Writes the text between double quotes, JSON-escaped.
struct encoded_quoted_string {
    std::string const& text;
};
std::ostream& operator<<(std::ostream& out, quoted_string const& text);
std::ostream& operator<<(std::ostream& out, encoded_quoted_string const& text);

// Option keys the writer reads.
extern char const* const annotation_filter_option;
extern char const* const unicode_offset_option;

// The public result of the document.
void stream_json_api_format(Blackboard& document, std::ostream& out);

namespace v2 {

using AttributeFilter = std::function<bool(std::string const&)>;

// Writes every concept with the import flag that is neither deleted nor
// internal (URI beginning with '$' or ':') nor a function call ("qel::").
class ImportOnlyFilter : public FilterConceptInterface {
public:
    bool operator()(Concept const& concept_) const override;
};
// The rule compiler's test runner: deleted "qel::filter" concepts too, and
// every concept that is not internal.
class WocFilter : public FilterConceptInterface {
public:
    bool operator()(Concept const& concept_) const override;
};
class FilterNothing : public FilterConceptInterface {
public:
    bool operator()(Concept const& concept_) const override;
};

// Attribute key filters: true writes the key.
bool json_printer_attribute_filter(std::string const& key);     // no '_' or "inherit" prefix
bool json_printer_attribute_filter_dbg(std::string const& key); // no "inherit" prefix
bool json_printer_attribute_filter_none(std::string const& key);

// The debug filter when the document's analyzer has rule_info (or
// rule_info_short) on, the default one otherwise.
AttributeFilter get_filter(Blackboard& document);

bool is_valid(Annotation const& annotation);

// Offsets as stored (UTF-8 bytes) without a table; with one, in code points
// through the document's byte-to-code-point table, where an offset past the
// table is written unchanged. A plain test rather than a std::function: the
// writer maps two offsets per token.
struct OffsetMapper {
    OffsetTable const* table = nullptr;
    unsigned int operator()(unsigned int offset) const
    {
        return table == nullptr || offset >= table->size() ? offset : table->utf8_to_unicode(offset);
    }
};

// Writes one annotation. The operators write to `out` at once; the append
// operations add to `output`, which reaches `out` at its next flush.
class json_object_printer {
public:
    json_object_printer(Blackboard& document_, std::ostream& out_, OffsetMapper mapper_, AttributeFilter filter_,
                        bool write_flags_)
        : document(document_), out(out_), mapper(std::move(mapper_)), attribute_filter(std::move(filter_)),
          flag_filter(json_printer_attribute_filter_none), write_flags(write_flags_), output(out_)
    {}

    // Merges the concept's instance attributes into it first.
    std::ostream& operator()(Concept const& concept_);
    std::ostream& operator()(Token const& token);
    std::ostream& reading(MorphData const& reading);
    void write_flags_object(Concept const& concept_);

    void append(Concept const& concept_);
    void append(Token const& token);
    void append_reading(MorphData const& reading);
    void append_flags_object(Concept const& concept_);

    Blackboard& document;
    // Written only while `output` holds no unflushed pieces: written in
    // place, those wait past the end of the text this stream appends to.
    std::ostream& out;
    OffsetMapper mapper;
    AttributeFilter attribute_filter;
    AttributeFilter flag_filter;
    bool write_flags;
    JsonOutput output;

private:
    void append_readings(Readings const& readings);
    // The text kept for a shared list (empty when none is kept yet): the
    // common case, tested inline for each token.
    std::string_view shared_text(void const* list) const
    {
        if (shared_texts_.empty()) {
            return {};
        }
        SharedText const& slot = shared_texts_[shared_text_place(list)];
        return slot.list == nullptr ? std::string_view()
                                    : std::string_view(shared_text_.data() + slot.begin, slot.size);
    }
    // A shared list's first writing in the result, its text kept.
    void append_shared_readings(Readings const& readings);

    // The texts of readings lists that tokens share, each written once per
    // result (lists do not change while a result is written): an
    // open-addressing table by list, at most half full, over one text. It
    // starts at 64 slots and grows fourfold up to max_shared_texts as a result
    // needs (a short result neither fills nor clears a large table, a long one
    // rehashes twice); a full table keeps what it has.
    struct SharedText {
        void const* list = nullptr;
        std::uint32_t begin = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::size_t max_shared_texts = 1024;
    // The place of `list`'s slot: its entry, or the free slot to fill.
    std::size_t shared_text_place(void const* list) const
    {
        std::size_t const mask = shared_texts_.size() - 1;
        auto const hash = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(list) >> 4) * 0x9E3779B97F4A7C15u;
        std::size_t at = (hash >> 32) & mask;
        while (shared_texts_[at].list != nullptr && shared_texts_[at].list != list) {
            at = (at + 1) & mask;
        }
        return at;
    }
    SharedText& shared_text_slot(void const* list) { return shared_texts_[shared_text_place(list)]; }
    void grow_shared_texts();
    std::vector<SharedText> shared_texts_;
    std::size_t shared_count_ = 0;
    std::string shared_text_;
};

// One sentence of the public result. The formatters hand their text to the
// stream in runs: `flush` completes it.
class DefaultJSONFormatter {
public:
    DefaultJSONFormatter(Blackboard& document_, std::ostream& out_, std::shared_ptr<FilterConceptInterface> filter_,
                         json_object_printer printer_, AttributeFilter const& sentence_filter_)
        : document(document_), out(out_), concept_filter(std::move(filter_)), printer(std::move(printer_)),
          sentence_filter(sentence_filter_)
    {}
    void operator()(Sentence const& sentence);
    void flush() { printer.output.flush(); }

    Blackboard& document;
    std::ostream& out;
    std::shared_ptr<FilterConceptInterface> concept_filter;
    json_object_printer printer;
    AttributeFilter const& sentence_filter;
    bool first = true;
};

// One sentence of the internal result: every token and concept, concepts with
// their flag objects.
class DebugJSONFormatter {
public:
    DebugJSONFormatter(Blackboard& document_, std::ostream& out_, std::shared_ptr<FilterConceptInterface> /*filter*/,
                       json_object_printer printer_, AttributeFilter const& /*sentence_filter*/)
        : document(document_), out(out_), printer(std::move(printer_))
    {}
    void operator()(Sentence const& sentence);
    void flush() { printer.output.flush(); }

    bool first = true;
    Blackboard& document;
    std::ostream& out;
    json_object_printer printer;
};

void stream_json_api_format(Blackboard& document, std::ostream& out);
// The id member (without the following ',') when the document's own options
// hold "id"; answers whether it was written.
bool jsonDocumentId(Blackboard& document, std::ostream& out);
void jsonLanguage(Blackboard& document, std::ostream& out);
// The "sentences" member; the offsets are code points when the input is text
// and the option "unicode_offset" is true.
template <typename Formatter>
void jsonSentences(Blackboard& document, std::ostream& out, std::shared_ptr<FilterConceptInterface> concept_filter,
                   AttributeFilter const& sentence_filter);
extern template void jsonSentences<DefaultJSONFormatter>(Blackboard&, std::ostream&,
                                                         std::shared_ptr<FilterConceptInterface>,
                                                         AttributeFilter const&);
extern template void jsonSentences<DebugJSONFormatter>(Blackboard&, std::ostream&,
                                                       std::shared_ptr<FilterConceptInterface>, AttributeFilter const&);

// The text with a backslash before every double quote.
std::string json_encode_text(std::string text);

// The literals (or the first readings' stems) of the tokens from the concept
// to its end marker; one blank between two tokens with a gap between them.
void get_token_literal_stream(Concept const& concept_, std::stringstream& out);
void get_token_stem_stream(Concept const& concept_, std::stringstream& out);

} // namespace v2
} // namespace nox
