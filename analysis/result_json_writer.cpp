/*
 * Writes a document as the result JSON that the reader takes back: id and language go straight to
 * the stream, then a formatter walks the sentences and lets a json_object_printer append their
 * concepts and tokens. The printer gathers text in its JsonOutput, so that must be flushed before
 * anything else is written to the same stream. Offsets pass through the printer's mapper, and the
 * text of readings shared between tokens is kept for reuse. Concept filters answer true for a
 * concept to leave out.
 */
#include "analysis/result_json_writer.hpp"

#include "document/blackboard.hpp"
#include "document/printers.hpp"
#include "foundation/regex.hpp"
#include "foundation/string_utils.hpp"
#include "functions/instance_store.hpp"
#include "segmentation/offset_table.hpp"

#include <algorithm>

namespace nox {

char const* const annotation_filter_option = "annotation_filter";
char const* const unicode_offset_option = "unicode_offset";

// Adds the quotes only; a quote or backslash inside the text goes out as it is. Text that may hold
// such characters needs encoded_quoted_string.
std::ostream& operator<<(std::ostream& out, quoted_string const& text)
{
    return out << '"' << text.text << '"';
}

std::ostream& operator<<(std::ostream& out, encoded_quoted_string const& text)
{
    out << '"';
    json::write_escaped(out, text.text);
    return out << '"';
}

void stream_json_api_format(Blackboard& document, std::ostream& out)
{
    v2::stream_json_api_format(document, out);
}

namespace v2 {
namespace {

Regex const json_encode("\"");

// An empty uri counts as not internal; the test also keeps uri[0] from being read as a prefix when
// there is none.
bool is_internal(std::string const& uri)
{
    return !uri.empty() && (uri[0] == '$' || uri[0] == ':');
}

// A built-in function's call ("qel::..."): rule machinery, never a result,
// whether its function deleted it or not.
bool is_function_call(std::string const& uri)
{
    return uri.compare(0, 5, "qel::") == 0;
}

// compare cuts its count to the text's length, so a text shorter than the prefix simply compares
// unequal and needs no length test of its own.
bool starts_with(std::string const& text, char const* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

void write_escaped_string(std::ostream& out, std::string const& text)
{
    out << encoded_quoted_string{text};
}

// The set flag bits as an attribute object with the value "true", keys in
// ascending order.
void write_flag_object(JsonOutput& out, Concept const& concept_)
{
    struct Name {
        std::size_t bit;
        char const* key;
    };
    // The numbers are positions in the concept's flag set and must stay in step with the concept
    // flag constants. A new flag belongs where its key sorts, not where its bit falls.
    static Name const names[] = {{0, "deleted"},       {3, "filtered"},  {2, "import"},
                                 {1, "shorted_match"}, {5, "to_delete"}, {4, "to_resolve"}};
    out.put('{');
    bool first = true;
    // The closing bracket of a value is held back until the next key or the end of the loop. With
    // bits 0 and 2 set the pieces are "deleted":["true" then ], then "import":["true" and a last
    // ], giving two complete arrays; with no bit set the result is {}.
    for (Name const& name : names) {
        if (!concept_.flags.test(name.bit)) {
            continue;
        }
        if (!first) {
            out.put("],");
        }
        first = false;
        out.put('"');
        out.put(std::string_view(name.key));
        out.put("\":[\"true\"");
    }
    if (!first) {
        out.put(']');
    }
    out.put('}');
}

void add_instance(Blackboard& document, Concept& concept_, std::shared_ptr<instances::IStore> const& store)
{
    if (store == nullptr) {
        return;
    }
    if (auto const attributes = store->get_instance(document, &concept_); attributes != nullptr) {
        concept_.add(*attributes, ConceptAttributeStoreType::automatic);
    }
}

// Walks from the concept to its end marker, or to the end of the list when it has none. `write`
// returns the text for a token, or null to leave the token out.
template <typename Write>
void token_stream(Concept const& concept_, std::stringstream& out, Write write)
{
    bool first = true;
    std::int32_t previous_end = 0;
    for (Annotation const* at = &concept_; at != nullptr && at != concept_.end_marker; at = at->next) {
        if (at->type != annotation_token) {
            continue;
        }
        auto const& token = static_cast<Token const&>(*at);
        std::string const* text = write(token);
        if (text == nullptr) {
            continue;
        }
        // A space stands for a gap in the offsets, however wide: tokens 0-3 and 4-7 are parted,
        // 3-4 directly after 0-3 is not. A token left out does not move previous_end, so it counts
        // as a gap too.
        if (!first && previous_end < static_cast<std::int32_t>(token.begin)) {
            out << ' ';
        }
        out << *text;
        first = false;
        previous_end = static_cast<std::int32_t>(token.end);
    }
}

// A sentence's concepts and tokens in their order, comma-separated; the
// concepts `skip` names are left out.
template <typename Skip>
void append_annotations(json_object_printer& printer, Sentence const& sentence, Skip const& skip)
{
    JsonOutput& out = printer.output;
    bool separator = false;
    for (Annotation const* annotation : sentence.annotations) {
        if (annotation->type == annotation_concept) {
            auto const& concept_ = static_cast<Concept const&>(*annotation);
            if (skip(concept_)) {
                continue;
            }
            if (separator) {
                out.put(',');
            }
            printer.append(concept_);
        } else if (annotation->type == annotation_token) {
            if (separator) {
                out.put(',');
            }
            printer.append(static_cast<Token const&>(*annotation));
        } else {
            continue;
        }
        // Reached only after something was written. Filtered concepts and other annotation types,
        // such as end markers, skip it, so they cause no stray comma.
        separator = true;
    }
}

// "[1,begin,end,[" of a sentence.
void append_sentence_head(json_object_printer& printer, Sentence const& sentence)
{
    JsonOutput& out = printer.output;
    // The reader requires a number in this first place but ignores its value. The annotation array
    // is left open for the caller to close.
    out.put("[1,");
    out.put_number(printer.mapper(sentence.begin));
    out.put(',');
    out.put_number(printer.mapper(sentence.end));
    out.put(",[");
}

} // namespace

// Keeps a concept only if it is flagged as import, is not deleted and has neither an internal nor
// a "qel::" uri. The reader does not flag the "Sentence" concept it makes, so that one is normally
// left out here and its attributes travel in the sentence's fifth element instead.
bool ImportOnlyFilter::operator()(Concept const& concept_) const
{
    return !concept_.flags.test(concept_import) || concept_.flags.test(concept_deleted) || is_internal(concept_.uri) ||
           is_function_call(concept_.uri);
}

bool WocFilter::operator()(Concept const& concept_) const
{
    // Deletion is tested first, so a deleted import is dropped as well; only deleted "qel::filter"
    // calls stay. Among live concepts an import is kept even when its uri is internal.
    if (concept_.flags.test(concept_deleted)) {
        return !starts_with(concept_.uri, "qel::filter");
    }
    if (concept_.flags.test(concept_import)) {
        return false;
    }
    return is_internal(concept_.uri);
}

bool FilterNothing::operator()(Concept const& /*concept_*/) const
{
    return false;
}

// False for keys that begin with '_' or "inherit". The empty() test comes before key[0], so an
// empty key gives true.
bool json_printer_attribute_filter(std::string const& key)
{
    return !(!key.empty() && key[0] == '_') && !starts_with(key, "inherit");
}

bool json_printer_attribute_filter_dbg(std::string const& key)
{
    return !starts_with(key, "inherit");
}

bool json_printer_attribute_filter_none(std::string const& /*key*/)
{
    return true;
}

// The two choices differ only in keys beginning with '_', which pass when rule_info is on.
AttributeFilter get_filter(Blackboard& document)
{
    if (document.options.rule_info) {
        return json_printer_attribute_filter_dbg;
    }
    return json_printer_attribute_filter;
}

bool is_valid(Annotation const& annotation)
{
    return annotation.type == annotation_concept || annotation.type == annotation_token;
}

// The call operators flush after appending, so the caller can go on writing to the returned
// stream. The append methods leave their text in `output` and rely on a later flush.
std::ostream& json_object_printer::operator()(Concept const& concept_)
{
    append(concept_);
    output.flush();
    return out;
}

std::ostream& json_object_printer::operator()(Token const& token)
{
    append(token);
    output.flush();
    return out;
}

std::ostream& json_object_printer::reading(MorphData const& reading_)
{
    append_reading(reading_);
    output.flush();
    return out;
}

void json_object_printer::write_flags_object(Concept const& concept_)
{
    append_flags_object(concept_);
    output.flush();
}

void json_object_printer::append(Concept const& concept_)
{
    if (concept_.did || concept_.lid) {
        // Instance attributes join the concept itself: the list refuses pairs
        // it holds, so writing again adds nothing.
        auto& target = const_cast<Concept&>(concept_);
        // Must run before the attributes are written below, or the instance's attributes would be
        // missing from the output. The document's own store is asked first, then the analyzer's
        // long-term store.
        add_instance(document, target, document.instance_store);
        auto const& analyzer = document.analyzer != nullptr ? document.analyzer : document.analyzer_guard->analyzer;
        if (analyzer != nullptr) {
            add_instance(document, target, analyzer->long_term_store);
        }
    }
    // The element is [type,begin,end,"uri",{attributes}], in the places where add_sentence looks
    // for them. With write_flags a sixth element follows, which add_sentence does not read.
    output.put('[');
    output.put_number(concept_.type);
    output.put(',');
    output.put_number(mapper(concept_.begin));
    output.put(',');
    output.put_number(mapper(concept_.end));
    output.put(',');
    output.put_string(concept_.uri);
    output.put(',');
    output.put_made([&](std::string& text) { to_json(text, concept_.attributes, attribute_filter); });
    if (write_flags) {
        output.put(',');
        append_flags_object(concept_);
    }
    output.put(']');
}

void json_object_printer::append_flags_object(Concept const& concept_)
{
    write_flag_object(output, concept_);
}

void json_object_printer::append(Token const& token)
{
    // '[', three numbers of at most ten digits and their commas.
    char* out = output.room(34);
    *out++ = '[';
    // The room asked for is 1 + 3 * 10 + 3 = 34 characters, and the pointer runs through all of it
    // before advance hands it back. Another number with its comma here would need 11 more.
    out = JsonOutput::write_decimal(out, token.type);
    *out++ = ',';
    out = JsonOutput::write_decimal(out, mapper(token.begin));
    *out++ = ',';
    out = JsonOutput::write_decimal(out, mapper(token.end));
    *out++ = ',';
    output.advance(out);
    output.put_string(token.literal);
    // Gives the same text as the other branch does when no tag qualifies. Both end with the array
    // of readings already open.
    if (token.properties.empty()) {
        output.put(",[],[");
    } else {
        output.put(",[");
        bool first = true;
        for (std::string const& tag : token.properties) {
            // Skipped before `first` changes, so a left-out tag brings no comma. Empty tags are
            // dropped here, whereas append_reading writes empty properties.
            if (tag.empty() || tag[0] == '_') {
                continue;
            }
            if (!first) {
                output.put(',');
            }
            first = false;
            output.put_string(tag);
        }
        output.put("],[");
    }
    // Tokens can share one list of readings, and its address is the key to the kept text. The list
    // must therefore stay alive and unchanged while this printer is in use. Empty text means not
    // known, so a shared list without readings just takes the long way each time.
    Readings const& readings = token.morph_data;
    if (readings.shared()) {
        if (std::string_view const known = shared_text(&readings.items()); !known.empty()) {
            output.put(known);
        } else {
            append_shared_readings(readings);
        }
    } else {
        append_readings(readings);
    }
    output.put("]]");
}

// Writes the readings in the normal way first, then copies the text back out of the output. Each
// early return below thus gives up only the reuse, never the token's own output.
void json_object_printer::append_shared_readings(Readings const& readings)
{
    void const* const list = &readings.items();
    JsonOutput::Mark const mark = output.mark();
    append_readings(readings);
    std::string_view const text = output.since(mark);
    // Kept unless written in two runs, or the table is half full.
    if (text.empty() || shared_text_.size() + text.size() > UINT32_MAX) {
        return;
    }
    // The first call finds a table of size 0 and makes one of 64 slots. Those take 32 entries; the
    // 33rd gives 2 * 33 > 64 and grows the table. At the largest size new lists are no longer
    // kept, while known ones are still found.
    if (2 * (shared_count_ + 1) > shared_texts_.size()) {
        if (shared_texts_.size() >= max_shared_texts) {
            return;
        }
        grow_shared_texts();
    }
    // The slot is looked up after any growth, since growing replaces the table. The entry holds an
    // offset and a length, not a pointer, because appending may move shared_text_; the offset is
    // its size before the append.
    shared_text_slot(list) = {list, static_cast<std::uint32_t>(shared_text_.size()),
                              static_cast<std::uint32_t>(text.size())};
    shared_text_.append(text);
    ++shared_count_;
}

// Sizes go 64, 256, 1024 and on by fours up to max_shared_texts. Entries are placed again through
// shared_text_slot in the new table; the texts they point into stay where they are. A null list
// marks an unused slot.
void json_object_printer::grow_shared_texts()
{
    std::vector<SharedText> old = std::move(shared_texts_);
    shared_texts_.assign(std::clamp<std::size_t>(4 * old.size(), 64, max_shared_texts), SharedText{});
    for (SharedText const& entry : old) {
        if (entry.list != nullptr) {
            shared_text_slot(entry.list) = entry;
        }
    }
}

// Writes no brackets around the list; the caller has already opened the array and closes it.
void json_object_printer::append_readings(Readings const& readings)
{
    bool first = true;
    for (MorphData const& reading_ : readings) {
        if (!first) {
            output.put(',');
        }
        first = false;
        append_reading(reading_);
    }
}

// Mirrors add_readings: stem first, then pos, then properties as strings and components as one
// nested array, as in ["ab", "N","p",[["a", "X"],["b", "Y"]]]. The reader tells properties from
// components by their JSON type alone. Calls itself once per level of components.
void json_object_printer::append_reading(MorphData const& reading_)
{
    output.put('[');
    output.put_string(reading_.stem);
    output.put(", ");
    output.put_string(reading_.pos);
    for (std::string const& part : reading_.properties) {
        if (!part.empty() && part[0] == '_') {
            continue;
        }
        output.put(',');
        output.put_string(part);
    }
    if (!reading_.components.empty()) {
        output.put(",[");
        bool first = true;
        for (MorphData const& component : reading_.components) {
            if (!first) {
                output.put(',');
            }
            first = false;
            append_reading(component);
        }
        output.put(']');
    }
    output.put(']');
}

void DefaultJSONFormatter::operator()(Sentence const& sentence)
{
    JsonOutput& output = printer.output;
    if (!first) {
        output.put(',');
    }
    first = false;
    append_sentence_head(printer, sentence);
    append_annotations(printer, sentence, [this](Concept const& concept_) { return (*concept_filter)(concept_); });
    output.put(']');
    // Looks at the first annotation itself, whether or not the filter let it through above. Its
    // attributes become the sentence's fifth element, which the reader gives back to the
    // sentence's first concept.
    Annotation const* head = sentence.annotations.empty() ? nullptr : *sentence.annotations.begin();
    if (head != nullptr && head->type == annotation_concept) {
        auto const& concept_ = static_cast<Concept const&>(*head);
        if (!concept_.attributes.own.empty()) {
            output.put(',');
            output.put_made([&](std::string& text) { to_json(text, concept_.attributes, sentence_filter); });
        }
    }
    output.put(']');
}

// Does not consult concept_filter: deleted and internal concepts are written too. No fifth element
// is needed, since the sentence's first concept appears in the list with its attributes.
void DebugJSONFormatter::operator()(Sentence const& sentence)
{
    JsonOutput& output = printer.output;
    if (!first) {
        output.put(',');
    }
    first = false;
    append_sentence_head(printer, sentence);
    append_annotations(printer, sentence, [](Concept const&) { return false; });
    output.put("]]");
}

// The result tells the caller whether a member was written and so whether a comma must follow.
bool jsonDocumentId(Blackboard& document, std::ostream& out)
{
    if (!document.document_options->has(id_option)) {
        return false;
    }
    out << "\"id\":";
    write_escaped_string(out, document.document_options->get(id_option));
    return true;
}

void jsonLanguage(Blackboard& document, std::ostream& out)
{
    out << "\"language\":";
    write_escaped_string(out, document.language);
}

template <typename Formatter>
void jsonSentences(Blackboard& document, std::ostream& out, std::shared_ptr<FilterConceptInterface> concept_filter,
                   AttributeFilter const& sentence_filter)
{
    out << "\"sentences\":[ ";
    OffsetMapper mapper;
    std::string const input_type = document.option_view->get(input_type_option);
    // Mapped offsets need all three: plain text input (also assumed when no type is given), the
    // option switched on, and a table in the document. The mapper only borrows the table, so the
    // document must outlive the formatter.
    if ((input_type.empty() || input_type == "text") && document.option_view->get_bool(unicode_offset_option, false) &&
        document.offset_table != nullptr) {
        mapper.table = document.offset_table.get();
    }
    Formatter formatter(document, out, std::move(concept_filter),
                        json_object_printer(document, out, std::move(mapper), get_filter(document), false),
                        sentence_filter);
    // Decided by the formatter's type, so only the debug layout carries the flags object after a
    // concept's attributes.
    formatter.printer.write_flags = std::is_same<Formatter, DebugJSONFormatter>::value;
    for (Annotation const* annotation : *document.annotations) {
        if (annotation->type == annotation_sentence) {
            formatter(static_cast<Sentence const&>(*annotation));
        }
    }
    // Must come before the bracket, which goes directly to the stream and could otherwise overtake
    // text still held by the printer.
    formatter.flush();
    out << ']';
}

// The template's body is visible only in this source file, so callers elsewhere link against these
// instantiations. A further formatter needs its own line here.
template void jsonSentences<DefaultJSONFormatter>(Blackboard&, std::ostream&, std::shared_ptr<FilterConceptInterface>,
                                                  AttributeFilter const&);
template void jsonSentences<DebugJSONFormatter>(Blackboard&, std::ostream&, std::shared_ptr<FilterConceptInterface>,
                                                AttributeFilter const&);

void stream_json_api_format(Blackboard& document, std::ostream& out)
{
    std::shared_ptr<FilterConceptInterface> concept_filter;
    std::string const choice =
        document.option_view->has(annotation_filter_option) ? document.option_view->get(annotation_filter_option) : "";
    // The option changes only which concepts are kept; the default layout is used in each case, so
    // "__debug__" adds no flags objects. An unset or unknown value means imports only.
    if (choice == "__debug__") {
        concept_filter = std::make_shared<FilterNothing>();
    } else if (choice == "__compiler__") {
        concept_filter = std::make_shared<WocFilter>();
    } else {
        concept_filter = std::make_shared<ImportOnlyFilter>();
    }
    out << '{';
    if (jsonDocumentId(document, out)) {
        out << ',';
    }
    jsonLanguage(document, out);
    out << ',';
    AttributeFilter const sentence_filter = get_filter(document);
    jsonSentences<DefaultJSONFormatter>(document, out, std::move(concept_filter), sentence_filter);
    out << '}';
}

// The pattern matches double quotes only; backslashes and control characters are not touched,
// unlike with encoded_quoted_string.
std::string json_encode_text(std::string text)
{
    return RegexReplace(text, json_encode, "\\\\\"");
}

void get_token_literal_stream(Concept const& concept_, std::stringstream& out)
{
    token_stream(concept_, out, [](Token const& token) { return &token.literal; });
}

// Uses the stem of a token's first reading. A token without readings is left out, yet still leaves
// a space: with 3-4 skipped between 0-3 and 4-8, the last end is 3 and 3 < 4.
void get_token_stem_stream(Concept const& concept_, std::stringstream& out)
{
    token_stream(concept_, out, [](Token const& token) -> std::string const* {
        return token.morph_data.empty() ? nullptr : &token.morph_data.front().stem;
    });
}

} // namespace v2
} // namespace nox
