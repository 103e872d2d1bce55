#include "runtime/lexicon_lookup.hpp"

#include "analysis/profiler_interface.hpp"
#include "document/blackboard.hpp"
#include "document/text_stream.hpp"
#include "foundation/exception.hpp"
#include "foundation/case_folding.hpp"
#include "functions/rule_functions.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/lexicon_logger.hpp"
#include "runtime/lexicon_walk_memo.hpp"
#include "runtime/stream_collection.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iostream>
#include <tuple>
#include <typeinfo>

namespace nox {

namespace {

using log::inline_logger::CodeNotThere;
using log::inline_logger::writes_records;

char const* const lexicon_rule_prefix = "lexicon:";

bool has_lexicons(DomainCollection const& run_list)
{
    for (auto const& entry : run_list) {
        if (entry.second != nullptr && !entry.second->lexicons.empty()) {
            return true;
        }
    }
    return false;
}

// The token that ends at `end` and the annotation after it, searched from
// `start` within its sentence's list; null when the walk leaves the list
// first, passes `end`, or nothing follows that token.
Annotation* annotation_after_token_ending_at(Annotation* start, std::uint32_t end)
{
    for (Annotation* a = start; a != nullptr; a = a->next) {
        if (a->type == annotation_token && a->end >= end) {
            return a->end == end ? a->next : nullptr;
        }
    }
    return nullptr;
}

// The entry of a sorted stream map where a search for `key` lands (the
// first not below it: what the map's lower_bound answers), looked for from
// the entry at `from` on. The pass asks for ascending keys (its tokens, and
// the ends after one position, come in text order), so each search starts
// where an earlier one landed and steps forward a few entries, doubling its
// stride, instead of searching the whole map; a key below the entry before
// `from` is searched in the whole map.
template <typename Map>
std::size_t search_from(Map const& map, typename Map::key_type key, std::size_t from)
{
    auto const first = map.begin();
    std::size_t const size = map.size();
    if (from > size || (from > 0 && !((*(first + static_cast<std::ptrdiff_t>(from) - 1)).first < key))) {
        return static_cast<std::size_t>(map.lower_bound(key) - first);
    }
    // Most searches land at `from` or on the entry after it.
    auto const below = [&](std::size_t at) {
        return at < size && (*(first + static_cast<std::ptrdiff_t>(at))).first < key;
    };
    if (!below(from)) {
        return from;
    }
    if (!below(from + 1)) {
        return from + 1;
    }
    // Every entry before `low` is below the key.
    std::size_t low = from + 2;
    std::size_t high = size;
    for (std::size_t stride = 1;; stride *= 2) {
        std::size_t const probe = low + stride - 1;
        if (probe >= size) {
            break;
        }
        if (!((*(first + static_cast<std::ptrdiff_t>(probe))).first < key)) {
            high = probe;
            break;
        }
        low = probe + 1;
    }
    return static_cast<std::size_t>(std::lower_bound(first + static_cast<std::ptrdiff_t>(low),
                                                     first + static_cast<std::ptrdiff_t>(high), key,
                                                     [](auto const& entry, auto const& k) { return entry.first < k; }) -
                                    first);
}

// What one pass keeps from position to position: the walk's memory, the
// thread's memo of walks (null when an outer pass of the thread holds it),
// and the outputs of a walk without the memo.
struct PassMemory {
    explicit PassMemory(Blackboard& document)
        : memo(take_thread_lexicon_memo()), held(document.concept_collector),
          collector(dynamic_cast<AddConceptToCollection*>(held.get())),
          direct(held != nullptr && typeid(*held) == typeid(AddConceptToCollection) ? collector : nullptr)
    {}
    PassMemory(PassMemory const&) = delete;
    PassMemory& operator=(PassMemory const&) = delete;
    ~PassMemory() { release_thread_lexicon_memo(memo); }

    // `next` (null if none): the position asked after this one, whose first
    // line the memo starts loading while this one's outputs are inserted.
    LexiconWalkMemo::Outputs up(core::LexiconFacade const& lexicon, char const* first, char const* last,
                                char const* next)
    {
        if (memo != nullptr) {
            LexiconWalkMemo::Outputs const outputs = memo->up(lexicon, first, last, walk);
            if (next != nullptr) {
                memo->prefetch(next, last);
            }
            return outputs;
        }
        lexicon.up(first, last, walk);
        LexiconWalkMemo::split(walk, outputs);
        return outputs.outputs();
    }

    core::LexiconFacade::RangeMemory walk;
    // Per stream: where the last token's starts were found in its token-start
    // map, and where the ends after the last position begin in its token-end
    // map (indices, from which the next searches go on).
    std::array<std::size_t, std::tuple_size<stream_collection_type>::value> starts_at{};
    std::array<std::size_t, std::tuple_size<stream_collection_type>::value> ends_at{};
    LexiconWalkMemo* const memo;
    LexiconWalkMemo::Split outputs;
    // The document's collector when it is the library's own (held, and
    // asked only while it is still the document's): the pass's concepts get
    // their ids from the encoding walk before the rules.
    std::shared_ptr<IAddConcept> const held;
    AddConceptToCollection* const collector;
    // The same when it is the plain collector, whose text form nothing
    // overrides: it is called without the text form's detours.
    AddConceptToCollection* const direct;
};

// Inserts the outputs the lexicon reads at one stream position. `start` is
// the first annotation a concept covers; after each insertion it is taken
// again as what follows its predecessor, since the delayed calls may change
// the list. Without a predecessor the position's remaining outputs are
// dropped.
template <typename Logger>
void insert_outputs(Blackboard& document, annotation_stream_info const& stream, std::size_t stream_index,
                    core::LexiconFacade const& lexicon, std::uint64_t position, std::uint64_t next, Annotation*& start,
                    std::string const& rule_name, bool& found, PassMemory& memory)
{
    char const* const text = stream.text.data();
    if constexpr (writes_records<Logger>) {
        Logger record;
        record("action", static_cast<char const*>("lookup"))("word", stream.text.substr(position))(
            "input", get_stream_name(stream.type));
    }
    char const* const end = text + stream.text.size();
    // The outputs live in the memo (a recent answer's in its slot) until its
    // next `up`: none may run while they are read below (a lexicon pass
    // inside this one, through the delayed calls, walks without the memo).
    LexiconWalkMemo::Outputs const outputs =
        memory.up(lexicon, text + position, end, next < stream.text.size() ? text + next : nullptr);
    if (outputs.empty()) {
        return;
    }
    found = true;
    // Every match ends at or after the position: the token ends are searched
    // from the first one there.
    auto const& ends = stream.end_map;
    std::size_t const ends_from = search_from(ends, position, memory.ends_at[stream_index]);
    memory.ends_at[stream_index] = ends_from;
    for (LexiconWalkMemo::Output const& output : outputs) {
        std::uint64_t const match_end = position + static_cast<std::uint64_t>(output.length);
        if constexpr (writes_records<Logger>) {
            Logger record;
            record("action", static_cast<char const*>("result"))("end_match_offset", static_cast<int>(output.length))(
                "uri", output.uri + output.attributes)("total", static_cast<unsigned long>(match_end));
        }
        std::size_t const at = search_from(ends, match_end, ends_from);
        if (at == ends.size() || (*(ends.begin() + static_cast<std::ptrdiff_t>(at))).first != match_end) {
            continue; // the match ends inside a token's text
        }
        auto const token_end = (*(ends.begin() + static_cast<std::ptrdiff_t>(at))).second;
        Annotation* const last = annotation_after_token_ending_at(start, static_cast<std::uint32_t>(token_end));
        if (last == nullptr) {
            continue;
        }
        // Each input's statements make calls of their own.
        auto const input = static_cast<std::uint32_t>(stream_index + 1);
        if (memory.direct != nullptr && memory.direct == document.concept_collector.get()) {
            memory.direct->next_from_input(input);
            memory.direct->add_unencoded(start, last, output.uri, output.attributes, rule_name);
        } else {
            if (memory.collector != nullptr && memory.collector == document.concept_collector.get()) {
                memory.collector->leave_next_unencoded();
                memory.collector->next_from_input(input);
            }
            (*document.concept_collector)(start, last, output.uri, output.attributes, nullptr, rule_name);
        }
        Annotation* const before = start->prev;
        apply_delayed_functions(document);
        if (before == nullptr) {
            return;
        }
        start = before->next;
    }
}

// Runs the facade's lexicons at one token; answers the annotation the walk
// continues after.
template <typename Logger>
Annotation* token_pass(Blackboard& document, stream_collection_type const& streams, DomainFacade const& facade,
                       Token* token, std::string const& rule_name, PassMemory& memory)
{
    bool found = false;
    Annotation* start = token;
    for (auto const& [type, lexicon] : facade.lexicons) {
        auto const index = static_cast<std::size_t>(type);
        if (index >= streams.size()) {
            continue;
        }
        annotation_stream_info const& stream = streams[index];
        auto const& starts = stream.begin_map;
        // The token's starts in the stream: the entries of its begin, which
        // follow those of the tokens before.
        std::size_t const first = search_from(starts, token->begin, memory.starts_at[index]);
        memory.starts_at[index] = first;
        for (std::size_t n = first; n < starts.size(); ++n) {
            auto const entry = *(starts.begin() + static_cast<std::ptrdiff_t>(n));
            if (entry.first != token->begin) {
                break;
            }
            // The stream's next start, most often the next token's.
            std::uint64_t const next = n + 1 < starts.size()
                                           ? (*(starts.begin() + static_cast<std::ptrdiff_t>(n + 1))).second
                                           : ~std::uint64_t{0};
            insert_outputs<Logger>(document, stream, index, *lexicon, entry.second, next, start, rule_name, found,
                                   memory);
        }
    }
    if (found) {
        token->properties.erase("nf-lex");
    } else if (token->properties.contains("nf")) {
        token->properties.insert("nf-lex");
    }
    return start;
}

template <typename Logger>
void run_facade_lexicons(Blackboard& document, stream_collection_type const& streams, DomainFacade const& facade,
                         std::string const& rule_name)
{
    PassMemory memory(document);
    for (Annotation* item = document.annotations->head; item != nullptr; item = item->next) {
        if (item->type != annotation_sentence) {
            continue;
        }
        auto& sentence = static_cast<Sentence&>(*item);
        for (Annotation* a = sentence.annotations.head; a != nullptr; a = a->next) {
            if (a->type == annotation_token) {
                a = token_pass<Logger>(document, streams, facade, static_cast<Token*>(a), rule_name, memory);
            }
        }
    }
}

void dump_stream(std::ostream& out, annotation_stream_info const& stream)
{
    out << "input= " << get_stream_name(stream.type) << "\n[" << stream.text << ']' << std::endl;
}

} // namespace

bool all_domains_lexicon_lookup(Blackboard& document)
{
    if (document.dbg_options["stream_lookup"]) {
        return all_lexicon_lookup_logger<LexiconLogger>(document);
    }
    return all_lexicon_lookup_logger<CodeNotThere>(document);
}

template <typename Logger>
bool all_lexicon_lookup_logger(Blackboard& document)
{
    if constexpr (writes_records<Logger>) {
        Logger record;
        record("msg", std::string("[Stream Lookup]"))("endl", true);
    }
    DomainCollection const& run_list = document.domains;
    if (!has_lexicons(run_list) || document.annotations == nullptr) {
        return false;
    }
    if (document.concept_collector == nullptr) {
        raise("The document has no concept collector.");
    }
    std::shared_ptr<stream_collection_type> const streams = get_stream_collection(document);
    for (annotation_stream_info& stream : *streams) {
        stream.text.clear();
        stream.begin_map.clear();
        stream.end_map.clear();
    }
    for (auto const& entry : run_list) {
        document.set_current_domain(entry.second);
        create_lookup_stream(document, entry.second);
    }
    for (auto const& entry : run_list) {
        DomainFacade const* const facade = entry.second.get();
        document.set_current_domain(entry.second);
        std::string const rule_name = lexicon_rule_prefix + facade->get_sqlite_filename();
        auto* const profiler = document.profiler.get();
        if (profiler != nullptr) {
            profiler->start(rule_name);
        }
        // Keyed by the file: one file reached under two names runs once.
        if (document.can_run_lexicon(facade->file_identity())) {
            run_facade_lexicons<Logger>(document, *streams, *facade, rule_name);
        }
        if (profiler != nullptr) {
            profiler->stop(rule_name);
        }
    }
    return true;
}

template bool all_lexicon_lookup_logger<LexiconLogger>(Blackboard& document);
template bool all_lexicon_lookup_logger<CodeNotThere>(Blackboard& document);

void create_lookup_stream(Blackboard& document, std::shared_ptr<DomainFacade> const& facade)
{
    bool const dump = document.dbg_options["streams"] || document.dbg_options["stream_lookup"];
    if (dump) {
        std::cout << "Display Lexicon Streams" << std::endl;
    }
    std::shared_ptr<stream_collection_type> const streams = get_stream_collection(document);
    for (auto const& entry : facade->lexicons) {
        text_stream_type const type = entry.second->stream_type();
        auto const index = static_cast<std::size_t>(type);
        if (index >= streams->size() || !(*streams)[index].begin_map.empty()) {
            continue;
        }
        annotation_stream_info& stream = (*streams)[index];
        stream = get_annotation_buffer(*document.annotations, type);
        stream.type = type;
        if (dump) {
            dump_stream(std::cout, stream);
        }
    }
}

std::vector<std::string> lexicon_lookup(Blackboard& document, Token* token)
{
    for (auto const& entry : document.domains) {
        for (auto const& lexicon : entry.second->lexicons) {
            std::vector<std::string> found = lexicon.second->up(token->literal);
            if (found.empty()) {
                found = lexicon.second->up(string::normalize_word(token->literal));
            }
            for (auto reading = token->morph_data.begin(); found.empty() && reading != token->morph_data.end();
                 ++reading) {
                found = lexicon.second->up(reading->stem);
            }
            if (!found.empty()) {
                return found;
            }
        }
    }
    return {};
}

} // namespace nox
