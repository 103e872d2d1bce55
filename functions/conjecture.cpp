#include "functions/conjecture.hpp"

#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "document/printers.hpp"
#include "document/text_stream.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/regex.hpp"
#include "foundation/regex_cache.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unicode.hpp"
#include "functions/rule_functions.hpp"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nox {

namespace {

constexpr string::unicode::EscapeSet special_characters{"(){}:.[]*+"};
std::string const ending_key = "_ending";
std::string const replace_key = "_replace";
std::string const conjecture_rule_id = "conjecture";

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

// The document's literal text as the literal stream has it: each token's
// literal, validated as there (a code point that is no Unicode scalar value
// ends it), then a space. Read in place through the tokens rather than
// copied, and taken token by token as the walks reach them: a walk mostly
// reads its own token and the next one or two, which are then still at hand
// for their own walks.
class LiteralText {
public:
    struct Unit {
        Token* token;
        std::uint32_t length; // bytes of its text (document offsets, and so texts, are 32-bit)
        // The first unit with the token's begin offset: where the walks of
        // its occurrences start, as the stream's begin map finds it.
        std::uint32_t start;
    };

    // A place in the text: within a unit's text, on the space after it
    // (offset == length) or, past the last unit, at the end.
    class Cursor {
    public:
        Cursor(LiteralText& text, std::size_t unit) : text_(&text), unit_(unit) { enter(); }

        bool at_end() const { return bytes_ == nullptr; }
        // At a space or at the end: where a text may end.
        bool at_word_end() const { return bytes_ == nullptr || offset_ == length_ || bytes_[offset_] == ' '; }
        // The unit whose text ends here; no_unit inside a text or at the end.
        std::size_t text_end() const { return bytes_ != nullptr && offset_ == length_ ? unit_ : no_unit; }
        // The code point here, moving past it (not at the end).
        std::uint32_t next()
        {
            if (offset_ == length_) {
                ++unit_;
                enter();
                return ' ';
            }
            auto const byte = static_cast<unsigned char>(bytes_[offset_]);
            if (byte < 0x80) {
                ++offset_;
                return byte;
            }
            std::uint32_t point = 0;
            char const* const at = bytes_ + offset_;
            char const* after = at;
            if (string::unicode::detail::decode_sequence(at, bytes_ + length_, point, after) !=
                string::unicode::detail::Utf8Status::ok) {
                // Cannot happen in a validated text; matches no text.
                bytes_ = nullptr;
                return no_point;
            }
            offset_ += static_cast<std::size_t>(after - at);
            return point;
        }

        static constexpr std::uint32_t no_point = 0xFFFFFFFFu;

    private:
        void enter()
        {
            offset_ = 0;
            if (Unit const* unit = text_->unit(unit_)) {
                bytes_ = unit->token->literal.data();
                length_ = unit->length;
            } else {
                bytes_ = nullptr;
            }
        }

        LiteralText* text_;
        std::size_t unit_;
        char const* bytes_ = nullptr; // null at the end
        std::size_t length_ = 0;
        std::size_t offset_ = 0;
    };

    static constexpr std::size_t no_unit = static_cast<std::size_t>(-1);

    // Over the tokens in the literal stream's order: those of each sentence,
    // and those at the top level of the list. The list may gain concepts
    // meanwhile, not tokens.
    explicit LiteralText(AnnotationCollection const& annotations) : top_(annotations.head)
    {
        // A token and its space take three bytes of a sentence or more; a
        // larger reserve only takes address space.
        std::size_t bytes = 0;
        for (Annotation const* top = annotations.head; top != nullptr; top = top->next) {
            bytes += top->end - top->begin;
        }
        units_.reserve(bytes / 3 + 16);
    }

    // Unit `index`, taking tokens up to it; null past the last token. The
    // pointer holds until the next call.
    Unit const* unit(std::size_t index)
    {
        while (units_.size() <= index) {
            if (!take_next()) {
                return nullptr;
            }
        }
        return &units_[index];
    }

    Cursor at(std::size_t unit) { return Cursor(*this, unit); }

private:
    bool take_next()
    {
        for (;;) {
            if (inner_ != nullptr) {
                Annotation* const at = inner_;
                inner_ = at->next;
                if (at->type == annotation_token) {
                    add(static_cast<Token*>(at));
                    return true;
                }
                continue;
            }
            if (top_ == nullptr) {
                return false;
            }
            Annotation* const top = top_;
            top_ = top->next;
            if (top->type == annotation_sentence) {
                inner_ = static_cast<Sentence*>(top)->annotations.head;
            } else if (top->type == annotation_token) {
                add(static_cast<Token*>(top));
                return true;
            }
        }
    }

    void add(Token* token)
    {
        auto const index = static_cast<std::uint32_t>(units_.size());
        std::uint32_t start = index;
        if (!first_units_.empty()) {
            start = first_units_.emplace(token->begin, index).first->second;
        } else if (!units_.empty()) {
            Unit const& previous = units_.back();
            if (previous.token->begin == token->begin) {
                start = previous.start;
            } else if (previous.token->begin > token->begin) {
                // Out of order: from here on the first unit of each offset
                // is looked up.
                for (Unit const& unit : units_) {
                    first_units_.emplace(unit.token->begin, unit.start);
                }
                start = first_units_.emplace(token->begin, index).first->second;
            }
        }
        std::string const& literal = token->literal;
        unsigned char high = 0;
        for (char const c : literal) {
            high |= static_cast<unsigned char>(c);
        }
        auto const length = static_cast<std::uint32_t>(high < 0x80 ? literal.size() : validated_length(literal));
        units_.push_back(Unit{token, length, start});
    }

    // The bytes the literal stream keeps of a literal that is not all ASCII,
    // with its warning or error, as there.
    std::size_t validated_length(std::string const& literal)
    {
        scratch_.text.clear();
        append_stream_text<DefaultCharTraits>(literal, scratch_);
        return scratch_.text.size();
    }

    Annotation* top_;             // the next annotation of the top level
    Annotation* inner_ = nullptr; // the next annotation of the current sentence
    std::vector<Unit> units_;
    // Once begin offsets came out of order: the first unit of each.
    std::unordered_map<std::uint32_t, std::uint32_t> first_units_;
    annotation_stream_info scratch_;
};

// The live entries as a trie of code points: a node per prefix of the texts,
// with the entry whose text ends there, and its children in ascending order
// of their code point. An entry whose text holds a special character (an
// "_ending" or "_replace" variant) is left out: the lexicon could only read
// it stripped, which is not its key, and that stripped text may be another
// entry's with another URI. So is a text that is no valid UTF-8: the literal
// text never holds one.
//
// A search answers as the range walk of a lexicon network does
// (lookup/network_walk.hpp) over this trie written as a network (each node a
// state; its arcs: an input-less one to a final state where a text ends, then
// one per child in order): the texts ending at a space or at the end, shortest
// first, at most 21 of them, and none found once the walk has taken 10,000
// steps. Steps are counted as that walk takes them: at a node, one for the
// arc ending a text and one for leaving its final state, then one per child
// arc tried up to the one that matches.
class EntryTrie {
public:
    static constexpr std::size_t max_results = 21;
    static constexpr std::size_t max_steps = 10000;

    struct Found {
        conjecture::ConceptData* entry;
        std::size_t unit; // the unit whose text ends the occurrence; LiteralText::no_unit if none
    };

    explicit EntryTrie(conjecture::Conjector const& collector)
    {
        std::vector<Text> texts;
        std::size_t bytes = 0;
        for (auto const& [key, entry] : collector.entries) {
            if (take(key, *entry)) {
                texts.push_back(Text{key, entry.get()});
                bytes += key.size();
            }
        }
        build(texts, bytes);
    }

    bool empty() const { return nodes_[0].count == 0; }

    // The texts found from `at` on, in `found` (room for max_results); their
    // number.
    std::size_t match(LiteralText::Cursor at, Found* found) const
    {
        std::size_t results = 0;
        std::size_t steps = 0;
        std::uint32_t node_index = 0;
        for (;;) {
            Node const& node = nodes_[node_index];
            if (node.entry != nullptr) {
                if (++steps > max_steps) {
                    return results;
                }
                if (at.at_word_end()) {
                    found[results++] = Found{node.entry, at.text_end()};
                    if (results == max_results) {
                        return results;
                    }
                }
                ++steps;
            }
            if (node.count == 0 || at.at_end()) {
                return results;
            }
            std::size_t const index = child_place(node_index, at.next());
            if (index == no_child) {
                return results;
            }
            steps += index + 1;
            node_index = children_[node.first + index];
            // The node's tail: one step per code point, as over a chain of
            // nodes with one child each.
            Node const& child = nodes_[node_index];
            for (std::uint32_t const *point = tail_.data() + child.tail, *end = point + child.tail_count; point != end;
                 ++point) {
                if (at.at_end() || at.next() != *point) {
                    return results;
                }
            }
            steps += child.tail_count;
        }
    }

private:
    struct Text {
        std::string_view text;
        conjecture::ConceptData* entry;
    };
    // A node stands for a chain of trie nodes: the one its arc leads to,
    // then those of its tail, each without a text ending there and with one
    // child. Its text and children are the last one's.
    struct Node {
        conjecture::ConceptData* entry = nullptr; // the entry whose text ends here
        std::uint32_t first = 0;                  // its children in labels_ and children_
        std::uint32_t count = 0;
        std::uint32_t tail = 0; // its tail's code points in tail_
        std::uint32_t tail_count = 0;
    };

    static bool take(std::string const& key, conjecture::ConceptData const& entry)
    {
        if (entry.deleted) {
            NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                    "[CONJECTURE]: ignore: " << key << '=' << entry.uri << ' ' << print_verbose{&entry.attributes});
            return false;
        }
        if (key.empty() || std::any_of(key.begin(), key.end(), [](char c) { return special_characters.contains(c); }) ||
            !string::unicode::is_utf8(key)) {
            return false;
        }
        NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                "[CONJECTURE]: adding: " << key << '=' << entry.uri << ' ' << print_verbose{&entry.attributes});
        return true;
    }

    // The texts are distinct and in byte order, so the texts below a node
    // are a run of them (the one ending at the node, if any, first) and
    // those below each child a run within it; the run's common beginning
    // (that of its first and last text) is the child's tail. Made without
    // recursion: a text may be as long as a sentence.
    void build(std::vector<Text> const& texts, std::size_t bytes)
    {
        struct Run {
            std::uint32_t node;
            std::size_t begin;
            std::size_t end;
            std::size_t depth; // bytes of the node's prefix
        };
        nodes_.reserve(texts.size() * 2 + 1);
        labels_.reserve(texts.size() * 2);
        children_.reserve(texts.size() * 2);
        tail_.reserve(bytes);
        nodes_.emplace_back();
        std::vector<Run> runs{Run{0, 0, texts.size(), 0}};
        while (!runs.empty()) {
            Run run = runs.back();
            runs.pop_back();
            if (run.begin < run.end && texts[run.begin].text.size() == run.depth) {
                nodes_[run.node].entry = texts[run.begin].entry;
                ++run.begin;
            }
            auto const first = static_cast<std::uint32_t>(labels_.size());
            for (std::size_t i = run.begin; i < run.end;) {
                std::string_view const text = texts[i].text;
                std::uint32_t point = 0;
                char const* after = nullptr;
                string::unicode::detail::decode_sequence(text.data() + run.depth, text.data() + text.size(), point,
                                                         after);
                auto const length = static_cast<std::size_t>(after - (text.data() + run.depth));
                std::size_t j = i + 1;
                while (j < run.end && texts[j].text.compare(run.depth, length, text, run.depth, length) == 0) {
                    ++j;
                }
                auto const child = static_cast<std::uint32_t>(nodes_.size());
                nodes_.emplace_back();
                labels_.push_back(point);
                children_.push_back(child);
                std::size_t const depth = run.depth + length;
                std::size_t const end = common_end(text, texts[j - 1].text, depth);
                Node& made = nodes_.back();
                made.tail = static_cast<std::uint32_t>(tail_.size());
                for (char const* at = text.data() + depth; at != text.data() + end;) {
                    std::uint32_t tail_point = 0;
                    string::unicode::detail::decode_sequence(at, text.data() + end, tail_point, at);
                    tail_.push_back(tail_point);
                }
                made.tail_count = static_cast<std::uint32_t>(tail_.size()) - made.tail;
                runs.push_back(Run{child, i, j, end});
                i = j;
            }
            nodes_[run.node].first = first;
            nodes_[run.node].count = static_cast<std::uint32_t>(labels_.size()) - first;
        }
        for (std::uint32_t i = 0; i < nodes_[0].count && labels_[i] < ascii_; ++i) {
            root_[labels_[i]] = i + 1;
        }
    }

    // Where the common beginning of two texts (the first and last of a run)
    // ends, from `from` on, at the start of a code point.
    static std::size_t common_end(std::string_view first, std::string_view last, std::size_t from)
    {
        std::size_t end = from;
        std::size_t const most = std::min(first.size(), last.size());
        while (end < most && first[end] == last[end]) {
            ++end;
        }
        while (end > from && end < first.size() && (static_cast<unsigned char>(first[end]) & 0xC0u) == 0x80u) {
            --end;
        }
        return end;
    }

    static constexpr std::uint32_t ascii_ = 0x80;
    static constexpr std::size_t no_child = static_cast<std::size_t>(-1);

    // The place of the node's child for `point` among its children; no_child
    // when it has none.
    std::size_t child_place(std::uint32_t node_index, std::uint32_t point) const
    {
        if (node_index == 0 && point < ascii_) {
            return root_[point] == 0 ? no_child : root_[point] - 1;
        }
        Node const& node = nodes_[node_index];
        std::uint32_t const* const first = labels_.data() + node.first;
        std::uint32_t const* const last = first + node.count;
        std::uint32_t const* const child =
            node.count <= 8 ? std::find(first, last, point) : std::lower_bound(first, last, point);
        return child == last || *child != point ? no_child : static_cast<std::size_t>(child - first);
    }

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> labels_;
    std::vector<std::uint32_t> children_;
    std::vector<std::uint32_t> tail_;
    // The root's child of each ASCII code point, plus one (0: none): most
    // walks end there.
    std::uint32_t root_[ascii_] = {};
};

// Inserts a concept at every occurrence of a trie's text in the literal
// text that starts and ends at a token of one sentence.
void mark_occurrences(Blackboard& document, EntryTrie const& trie, LiteralText& literal)
{
    EntryTrie::Found found[EntryTrie::max_results];
    for (std::size_t index = 0;; ++index) {
        LiteralText::Unit const* unit = literal.unit(index);
        if (unit == nullptr) {
            return;
        }
        Token* const token = unit->token;
        std::size_t const count = trie.match(literal.at(unit->start), found);
        for (std::size_t n = 0; n < count; ++n) {
            if (found[n].unit == LiteralText::no_unit) {
                continue;
            }
            Annotation* const last = occurrence_end(token, literal.unit(found[n].unit)->token->end);
            if (last == nullptr) {
                continue;
            }
            conjecture::ConceptData& entry = *found[n].entry;
            Concept* made =
                (*document.concept_collector)(token, last, entry.uri, std::string(), nullptr, conjecture_rule_id);
            if (made == nullptr) {
                continue;
            }
            entry.attributes.share_from_this_uniq(made->attributes);
            NOX_LOG(wlog::runtime_logger_id, wlog::trace,
                    "[CONJECTURE]: inplace: " << made->uri << made->begin << ':' << print_verbose{&made->attributes});
        }
    }
}

} // namespace

namespace conjecture {

std::string strip_special_characters(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (char const c : text) {
        if (!special_characters.contains(c)) {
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
    EntryTrie const trie(*collector);
    if (trie.empty()) {
        return;
    }
    LiteralText literal(*document.annotations);
    mark_occurrences(document, trie, literal);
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
