#include "functions/conjecture.hpp"

#include "core-afst/src/network.hpp"
#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "document/printers.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/regex.hpp"
#include "foundation/regex_cache.hpp"
#include "foundation/string_utils.hpp"
#include "functions/rule_functions.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/stream_collection.hpp"

#include <ostream>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nox {

namespace {

constexpr std::string_view special_characters = "(){}:.[]*+";
std::string const ending_key = "_ending";
std::string const replace_key = "_replace";
std::string const conjecture_rule_id = "conjecture";
std::string const lexicon_name = "conjecture";

// The bytes of the code point starting at `text[at]` (1 for a byte that
// starts none).
std::size_t code_point_length(std::string const& text, std::size_t at)
{
    auto const lead = static_cast<unsigned char>(text[at]);
    std::size_t const length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, text.size() - at);
}

// The text of a "/pattern/replacement/" value applied to `text`; false for a
// value of another form.
bool replaced(std::string const& text, std::string const& value, std::string& out)
{
    std::vector<std::string> const pieces = string::split_vector(value, '/', false);
    if (pieces.size() != 4) {
        return false;
    }
    Regex pattern;
    try {
        pattern = qel_regex(pieces[1]);
    } catch (std::exception const& error) {
        raise("Conjecture attribute _replace holds an invalid regular expression \"" + pieces[1] +
              "\": " + error.what());
    }
    out = RegexReplace(text, pattern, pieces[2]);
    return true;
}

// The annotation after the last token of an occurrence ending at `end`,
// walking on from `token` in its list; null when the occurrence leaves the
// sentence or the list ends first.
Annotation* occurrence_end(Annotation* token, std::uint64_t end)
{
    for (Annotation* at = token; at != nullptr; at = at->next) {
        if (at->type == annotation_token && at->end >= end) {
            return at->next;
        }
        if (at->type == annotation_end_of_stream) {
            return nullptr;
        }
    }
    return nullptr;
}

// The text before the first space.
std::string_view first_word(std::string_view text)
{
    return text.substr(0, text.find(' '));
}

// The text before the second space (all of it when it holds fewer).
std::string_view first_two_words(std::string_view text)
{
    std::size_t const space = text.find(' ');
    return space == std::string_view::npos ? text : text.substr(0, text.find(' ', space + 1));
}

// What a position must begin with for some text of the lexicon to start
// there. An occurrence starts at a token and ends at a space or the end of
// the stream (the literal stream puts a space after every token), so a text
// without a space is the position's first word, a text with one space its
// first two words, and a longer text begins with them. Kept as bits indexed
// by a hash of those pieces: most tokens start no text and are turned away
// by one or two bit tests, without a look-up; a collision only costs the
// look-up, which stays exact.
class TextStarts {
public:
    // Each text's part before its first space, tested on the token's own
    // literal before the position is looked up, and its part before its
    // second space.
    void add(std::string_view text)
    {
        set(first_words_, first_word(text));
        set(heads_, first_two_words(text));
        empty_ = false;
    }

    bool empty() const { return empty_; }

    bool may_start_with(std::string_view literal) const { return test(first_words_, first_word(literal)); }

    // Whether a text may start at the stream text `at`: its first word or
    // first two words must be a text's part before its second space.
    bool may_start(std::string_view at) const
    {
        std::string_view const word = first_word(at);
        return test(heads_, word) || (word.size() < at.size() && test(heads_, first_two_words(at)));
    }

private:
    static constexpr std::size_t bit_count = std::size_t{1} << 16;
    using Bits = std::bitset<bit_count>;

    // FNV-1a: short pieces, hashed in a few steps.
    static std::size_t slot(std::string_view piece)
    {
        std::uint32_t hash = 2166136261u;
        for (char const c : piece) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        return (hash ^ (hash >> 16)) & (bit_count - 1);
    }
    static void set(Bits& bits, std::string_view piece) { bits.set(slot(piece)); }
    static bool test(Bits const& bits, std::string_view piece) { return bits.test(slot(piece)); }

    Bits first_words_;
    Bits heads_;
    bool empty_ = true;
};

// The code points of a text, as views into it.
std::vector<std::string_view> code_points(std::string const& text)
{
    std::vector<std::string_view> points;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t const length = code_point_length(text, at);
        points.emplace_back(text.data() + at, length);
        at += length;
    }
    return points;
}

// The lexicon of the live entries as a trie made directly, without the line
// syntax of the network builder (the texts may hold any character) and
// without determinising: one path of code points per text, the entries
// taken in text order so that a path shares the states of the common prefix
// with the one before, then an input-less arc writing "text+URI" into a
// final state. An entry whose text holds a special character (an "_ending"
// or "_replace" variant) is left out: the lexicon could only read it
// stripped, which is not its key, and that stripped text may be another
// entry's with another URI. `starts` gets every text taken.
std::shared_ptr<afst::Network> build_lexicon(conjecture::Conjector const& collector, TextStarts& starts)
{
    auto network = std::make_shared<afst::Network>();
    fst::SymbolTable input("lower");
    fst::SymbolTable output("upper");
    input.AddSymbol("eps");
    output.AddSymbol("eps");
    network->SetStart(network->AddState());
    auto const one = afst::Arc::Weight::One();
    std::vector<afst::StateId> path{network->Start()};
    std::vector<std::string_view> previous;
    for (auto const& item : collector.entries) {
        // Named references: the log macro's lambda cannot capture structured bindings in C++17.
        auto const& key = item.first;
        auto const& entry = item.second;
        if (entry->deleted) {
            NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                    "[CONJECTURE]: ignore: " << key << '=' << entry->uri << ' ' << print_verbose{&entry->attributes});
            continue;
        }
        if (key.empty() || conjecture::strip_special_characters(key) != key) {
            continue;
        }
        NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                "[CONJECTURE]: adding: " << key << '=' << entry->uri << ' ' << print_verbose{&entry->attributes});
        std::vector<std::string_view> points = code_points(key);
        std::size_t common = 0;
        while (common < points.size() && common < previous.size() && points[common] == previous[common]) {
            ++common;
        }
        path.resize(common + 1);
        for (std::size_t i = common; i < points.size(); ++i) {
            afst::StateId const next = network->AddState();
            network->AddArc(path.back(), afst::Arc(input.AddSymbol(std::string(points[i])), 0, one, next));
            path.push_back(next);
        }
        afst::StateId const last = network->AddState();
        network->AddArc(path.back(), afst::Arc(0, output.AddSymbol(key + '+' + entry->uri), one, last));
        network->SetFinal(last, one);
        previous = std::move(points);
        starts.add(key);
    }
    network->SetInputSymbols(&input);
    network->SetOutputSymbols(&output);
    return network;
}

class Lexicon {
public:
    Lexicon(Blackboard& document, conjecture::Conjector& collector, core::LexiconFacade const& lexicon,
            TextStarts const& starts, annotation_stream_info const& stream)
        : document_(document), collector_(collector), lexicon_(lexicon), starts_(starts), stream_(stream)
    {}

    void mark(Token* token)
    {
        if (!starts_.may_start_with(token->literal)) {
            return;
        }
        auto const start = stream_.begin_map.find(token->begin);
        if (start == stream_.begin_map.end()) {
            return;
        }
        std::uint64_t const position = start->second;
        char const* text = stream_.text.data();
        if (!starts_.may_start(std::string_view(stream_.text).substr(position))) {
            return;
        }
        lexicon_.up(text + position, text + stream_.text.size(), walk_);
        for (auto const& [length, output] : walk_) {
            auto const stop = stream_.end_map.find(position + static_cast<std::uint64_t>(length));
            if (stop == stream_.end_map.end()) {
                continue;
            }
            std::size_t const plus = output.find('+');
            if (plus == std::string::npos) {
                continue;
            }
            auto const entry = collector_.entries.find(std::string_view(output).substr(0, plus));
            if (entry == collector_.entries.end()) {
                continue;
            }
            Annotation* const last = occurrence_end(token, stop->second);
            if (last == nullptr) {
                continue;
            }
            // The output's URI is the entry's own: its text need not be copied.
            Concept* made = (*document_.concept_collector)(token, last, entry->second->uri, std::string(), nullptr,
                                                           conjecture_rule_id);
            if (made == nullptr) {
                continue;
            }
            entry->second->attributes.share_from_this_uniq(made->attributes);
            NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                    "[CONJECTURE]: inplace: " << made->uri << made->begin << ':' << print_verbose{&made->attributes});
        }
    }

private:
    Blackboard& document_;
    conjecture::Conjector& collector_;
    core::LexiconFacade const& lexicon_;
    TextStarts const& starts_;
    annotation_stream_info const& stream_;
    // Kept from token to token: the walks allocate nothing once it has grown.
    core::LexiconFacade::RangeMemory walk_;
};

} // namespace

namespace conjecture {

std::string strip_special_characters(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (char const c : text) {
        if (special_characters.find(c) == std::string_view::npos) {
            out.push_back(c);
        }
    }
    return out;
}

Conjector::Conjector(Blackboard* document) : blackboard(document) {}

Concept* Conjector::operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                               std::string const& attributes, Concept* capture, std::string const& rule_id)
{
    IAddConcept& self = *this;
    return self(static_cast<Annotation const*>(*first), static_cast<Annotation const*>(*last), uri, attributes, capture,
                rule_id);
}

Concept* Conjector::operator()(Annotation const* first, Annotation const* last, std::string const& uri,
                               std::string const& attributes, Concept* capture, std::string const& rule_id)
{
    std::string const text = get_annotation_string(AnnotationPosition(const_cast<Annotation*>(first)),
                                                   AnnotationPosition(const_cast<Annotation*>(last)));
    Concept* const added = (*blackboard->concept_collector)(first, last, uri, attributes, capture, rule_id);
    if (added == nullptr || (!uri.empty() && uri.front() == '$') || is_function(uri)) {
        return added;
    }
    std::string const key = strip_special_characters(text);
    if (!add_entry(added, uri, key)) {
        return added;
    }
    Attributes const& own = added->attributes.own;
    for (auto [at, stop] = own.values(ending_key); at != stop; ++at) {
        add_entry(added, uri, key + to_string(at->second));
    }
    std::string rewritten;
    for (auto [at, stop] = own.values(replace_key); at != stop; ++at) {
        if (replaced(key, to_string(at->second), rewritten)) {
            add_entry(added, uri, rewritten);
        }
    }
    return added;
}

bool Conjector::add_entry(Concept* concept, std::string const& uri, std::string const& text)
{
    auto const found = entries.find(text);
    if (found != entries.end()) {
        ConceptData& entry = *found->second;
        if (entry.deleted) {
            return false;
        }
        if (entry.uri != uri || entry.source_concept != concept) {
            NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                    "[CONJECTURE]: ! Cannot merge types  : " << text << " as " << entry.uri << " and " << uri);
            return false;
        }
        for (AttributeEntry const& pair : concept->attributes.own) {
            entry.attributes.add(pair, ConceptAttributeStoreType::automatic);
        }
        NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                "[CONJECTURE]:      -- store: " << print_verbose{&entry.attributes});
        return true;
    }
    NOX_LOG(wlog::runtime_logger_id, wlog::trace,
            "[CONJECTURE]:      --  " << text << '=' << uri << '@' << print_verbose{&concept->attributes});
    auto entry = std::make_shared<ConceptData>();
    entry->uri = uri;
    entry->source_concept = concept;
    entry->attributes.share_from_this(concept->attributes, ConceptAttributes::CAFT_None);
    entries.emplace(text, entry);
    NOX_LOG(wlog::runtime_logger_id, wlog::trace, "[CONJECTURE]:      -- store: " << print_verbose{&entry->attributes});
    NOX_LOG(wlog::runtime_logger_id, wlog::trace,
            "[CONJECTURE]:      -- concept:" << text << '=' << uri << '@' << print_verbose{&concept->attributes});
    return true;
}

void Conjector::mark_as_deleted(Concept const* concept, std::string const& uri)
{
    std::string const text = get_annotation_string(AnnotationPosition(const_cast<Concept*>(concept)),
                                                   AnnotationPosition(concept->end_marker));
    NOX_LOG(wlog::runtime_logger_id, wlog::trace, "[CONJECTURE]: remove:" << uri << ':' << text);
    // Stripped as when it was recorded: "U.S. Steel" withdraws "US Steel".
    auto const found = entries.find(strip_special_characters(text));
    if (found != entries.end() && found->second->uri == uri) {
        found->second->deleted = true;
    }
}

} // namespace conjecture

std::shared_ptr<conjecture::Conjector> create_conjecture_collector(Blackboard& document)
{
    return std::make_shared<conjecture::Conjector>(&document);
}

void apply_conjecture(Blackboard& document)
{
    auto const collector = document.conjecture_collector;
    if (collector == nullptr || collector->entries.empty() || document.annotations == nullptr) {
        return;
    }
    TextStarts starts;
    auto const network = build_lexicon(*collector, starts);
    if (starts.empty()) {
        return;
    }
    core::LexiconFacade const lexicon(network, lexicon_name, std::string());

    auto const streams = get_stream_collection(document);
    annotation_stream_info& stream = (*streams)[static_cast<std::size_t>(text_stream_type::literal)];
    if (stream.begin_map.empty()) {
        stream = get_annotation_buffer(*document.annotations, text_stream_type::literal);
        stream.type = text_stream_type::literal;
    }

    Lexicon walk(document, *collector, lexicon, starts, stream);
    for (Annotation* top = document.annotations->head; top != nullptr; top = top->next) {
        if (top->type == annotation_sentence) {
            for (Annotation* at = static_cast<Sentence*>(top)->annotations.head; at != nullptr; at = at->next) {
                if (at->type == annotation_token) {
                    walk.mark(static_cast<Token*>(at));
                }
            }
        } else if (top->type == annotation_token) {
            walk.mark(static_cast<Token*>(top));
        }
    }
}

void delete_conjecture(Blackboard& document, Concept const* concept, std::string const& uri)
{
    auto const& collector = document.conjecture_collector;
    if (collector == nullptr || collector->entries.empty()) {
        return;
    }
    collector->mark_as_deleted(concept, uri);
}

std::ostream& add_to_stream(std::ostream& out, Attributes const& attributes)
{
    out << '@';
    bool first = true;
    for (AttributeEntry const& pair : attributes) {
        if (!first) {
            out << ';';
        }
        first = false;
        out << pair.first << "=\"" << to_string(pair.second) << '"';
    }
    return out;
}

} // namespace nox
