#include "runtime/add_concept.hpp"

#include "analysis/profiler_interface.hpp"
#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "document/concept_placement.hpp"
#include "document/formatted_attributes.hpp"
#include "document/printers.hpp"
#include "foundation/exception.hpp"
#include "foundation/path.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/annotation_navigation.hpp"
#include "runtime/attribute_parser.hpp"
#include "runtime/concept_list.hpp"
#include "runtime/concept_rules.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/id_stream.hpp"
#include "runtime/insertion_attributes.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace nox {

namespace {

std::string const canonical_key = "canonical";
std::string const domain_key = "_domain";

void add_once(Attributes& attributes, std::string const& key, std::string const& value)
{
    for (auto const& entry : attributes) {
        if (entry.first == key && to_string(entry.second) == value) {
            return;
        }
    }
    attributes.entries.emplace_back(key, value);
}

// "<a>+<b>+<name>": the pieces before the last '+' become values of
// "canonical". "qel::filter" gets the hash of its whole attribute text, so
// that calls with other arguments (or the same in another order) at one
// place stay apart. Answers the name made, in `made`.
[[gnu::noinline]] std::string const& remake_uri(std::string const& uri, std::string const& text, Attributes& attributes,
                                                std::string& made)
{
    auto const last_plus = uri.rfind('+');
    if (last_plus != std::string::npos) {
        std::size_t start = 0;
        while (start <= last_plus) {
            auto const plus = uri.find('+', start);
            add_once(attributes, canonical_key, uri.substr(start, plus - start));
            start = plus + 1;
        }
        made = uri.substr(last_plus + 1);
        return made;
    }
    made = uri + std::to_string(attributes.empty() ? std::size_t{0} : std::hash<std::string>()(text));
    return made;
}

// Whether the preparation leaves the name as it is (most names).
inline bool keeps_name(std::string const& uri)
{
    return std::memchr(uri.data(), '+', uri.size()) == nullptr && uri != function_names::filter;
}

// `uri` itself when it stays as it is (asked inline, as every lexicon
// concept asks), else remake_uri's name.
inline std::string const& prepare_uri(std::string const& uri, std::string const& text, Attributes& attributes,
                                      std::string& made)
{
    if (keeps_name(uri)) {
        return uri;
    }
    return remake_uri(uri, text, attributes, made);
}

// is_function, answered at the first byte for most names.
bool names_function(std::string const& uri)
{
    return !uri.empty() && (uri.front() == 'q' || uri.front() == ':') && is_function(uri);
}

// The end of the nearest token before `last`; else of the sentence's first
// token; else of the sentence.
std::uint32_t match_end(SentenceInfo const& sentence, AnnotationPosition last)
{
    AnnotationCollection const& list = *sentence.annotations;
    if (last == AnnotationPosition()) {
        last = AnnotationPosition(list.tail);
    }
    if (Token const* token = find_previous_token(last, 1)) {
        return token->end;
    }
    if (Token const* token = find_next_token(AnnotationPosition(list.head), 1)) {
        return token->end;
    }
    return sentence.sentence->end;
}

// A run of more concepts than this before one place gets an index (see
// CrowdedRun): shorter ones are walked, as most are.
constexpr std::size_t crowded_run_length = 32;

// The decision of insertion_point_before for a crowded run, every concept
// of which begins where the new one does: the first of the name there
// decides; else the new concept goes before the first concept no longer
// than itself. Tells whether the run holds the name.
InsertionPoint run_point(AddConceptToCollection::CrowdedRun const& run, Annotation* place, std::uint32_t end,
                         std::string const& uri, bool& has_name)
{
    Concept* const same = run.first_named(uri);
    has_name = same != nullptr;
    if (has_name) {
        if (same->end == end) {
            return {InsertionPoint::existing, same};
        }
        if (same->end > end) {
            return {InsertionPoint::ignore, nullptr};
        }
        Annotation* earliest = same;
        while (earliest != run.front && earliest->prev->end == same->end) {
            earliest = earliest->prev;
        }
        return {InsertionPoint::add_new, earliest};
    }
    for (Annotation* at = run.front; at != place; at = at->next) {
        if (at->end <= end) {
            return {InsertionPoint::add_new, at};
        }
    }
    return {InsertionPoint::add_new, place};
}

// The first concept named `uri` beginning at `begin` in the run of concepts
// at `place`: the one that decided the insertion there.
Concept* first_named_at(Annotation* place, AnnotationCollection const& list, std::uint32_t begin,
                        std::string const& uri)
{
    AnnotationRange const range = find_range(place, list);
    for (Annotation* at = range.first; at != nullptr && at != range.stop; at = at->next) {
        if (at->type == annotation_concept && at->begin == begin && static_cast<Concept*>(at)->uri == uri) {
            return static_cast<Concept*>(at);
        }
    }
    return nullptr;
}

// Whether a concept named `uri` stands in [from, stop).
bool names_inside(Annotation const* from, Annotation const* stop, std::string const& uri)
{
    for (Annotation const* at = from; at != nullptr && at != stop; at = at->next) {
        if (at->type == annotation_concept && static_cast<Concept const*>(at)->uri == uri) {
            return true;
        }
    }
    return false;
}

// Insertions nest when a function or a concept definition adds concepts in
// turn; a chain this deep is rule text adding concepts without end.
constexpr unsigned max_insertion_depth = max_nesting_depth;

// Counts one level of nesting while an insertion runs.
class Nesting {
public:
    explicit Nesting(unsigned& depth) : depth_(depth) { ++depth_; }
    ~Nesting() { --depth_; }
    Nesting(Nesting const&) = delete;
    Nesting& operator=(Nesting const&) = delete;

private:
    unsigned& depth_;
};

} // namespace

AddConceptToCollection::AddConceptToCollection(Blackboard& blackboard)
    : document_(blackboard), debug_insertion_(blackboard.dbg_options["insertion"]),
      rule_info_(blackboard.options.rule_info), debug_overlap_(blackboard.dbg_options["overlap"])
{}

Concept* AddConceptToCollection::operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                                            std::string const& attributes, Concept* capture, std::string const& rule_id)
{
    return insert_text(first, last, uri, attributes, capture, rule_id, nullptr);
}

Concept* AddConceptToCollection::add_known(Annotation* first, Annotation* last, std::string const& uri,
                                           std::string const& attributes, Concept* capture, std::string const& rule_id,
                                           KnownId const& known)
{
    return insert_text(AnnotationPosition(first), AnnotationPosition(last), uri, attributes, capture, rule_id, &known);
}

Concept* AddConceptToCollection::insert_text(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                                             std::string const& attributes, Concept* capture,
                                             std::string const& rule_id, KnownId const* known)
{
    bool const with_id = !std::exchange(leave_unencoded_, false);
    try {
        // Most names come without attributes (every lexicon entry of most
        // domains).
        Attributes list = attributes.empty() ? Attributes() : parse_attributes(attributes);
        std::string made;
        // A name the preparation leaves alone is the caller's, which no step
        // of the insertion changes: the concept made copies it before any
        // call leaves the collector. A rewritten name is not the one `known`
        // was given for.
        std::string const& name = prepare_uri(uri, attributes, list, made);
        return insert(first, last, name, list, true, with_id, capture, rule_id, &name == &uri ? known : nullptr);
    } catch (...) {
        next_input_ = 0; // the text refused before the insertion took it
        rethrow_with_rule_id(rule_id);
    }
}

Concept* AddConceptToCollection::add_unencoded(Annotation* first, Annotation* last, std::string const& uri,
                                               std::string const& attributes, std::string const& rule_id)
{
    if (!attributes.empty() || !keeps_name(uri)) {
        leave_unencoded_ = true;
        return insert_text(AnnotationPosition(first), AnnotationPosition(last), uri, attributes, nullptr, rule_id,
                           nullptr);
    }
    // Most lexicon entries: no attribute text to parse and a name kept as
    // it is, so the text form's steps come down to the insertion itself.
    leave_unencoded_ = false;
    try {
        Attributes none;
        return insert(AnnotationPosition(first), AnnotationPosition(last), uri, none, true, false, nullptr, rule_id);
    } catch (...) {
        rethrow_with_rule_id(rule_id);
    }
}

Concept* AddConceptToCollection::operator()(Annotation const* first, Annotation const* last, std::string const& uri,
                                            std::string const& attributes, Concept* capture, std::string const& rule_id)
{
    IAddConcept& sink = *this;
    return sink(AnnotationPosition(const_cast<Annotation*>(first)), AnnotationPosition(const_cast<Annotation*>(last)),
                uri, attributes, capture, rule_id);
}

Concept* AddConceptToCollection::operator()(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                                            Attributes& attributes, Concept* capture, std::string const& rule_id)
{
    return insert(first, last, uri, attributes, false, true, capture, rule_id);
}

Concept* AddConceptToCollection::insert(AnnotationPosition first, AnnotationPosition last, std::string const& uri,
                                        Attributes& attributes, bool owned, bool with_id, Concept* capture,
                                        std::string const& rule_id, KnownId const* known)
{
    std::uint32_t const input = std::exchange(next_input_, 0);
    AnnotationPosition const start = align_begin(first);
    if (start == AnnotationPosition()) {
        return nullptr;
    }
    if (depth_ >= max_insertion_depth) {
        std::ostringstream message;
        message << "Concepts added in turn nest deeper than " << max_insertion_depth << " insertions (at '" << uri
                << "'): a rule's functions or definitions keep adding concepts";
        throw Exception(message);
    }
    Nesting const nesting(depth_);
    if (runs_removed_ != document_.concepts_removed) {
        // Annotations were unlinked or freed since the last insertion: the
        // places kept (the runs' indexes, the list measured last, which a
        // new list may now stand where it stood) may be gone.
        runs_removed_ = document_.concepts_removed;
        runs_.clear();
        last_list_ = nullptr;
    }
    std::uint32_t const begin = start->begin;
    // Most insertions fall in the sentence of the one before.
    auto* const info = const_cast<SentenceInfo*>(get_sentence(document_.sentence_index, begin, last_sentence_));
    if (info == nullptr || info->annotations == nullptr) {
        return nullptr;
    }
    AnnotationCollection& list = *info->annotations;
    Sentence* const sentence = info->sentence;
    std::uint32_t const end = match_end(*info, last);
    bool const shortest = is_shortest(attributes);

    if (debug_insertion_) {
        std::cout << "add concept:" << uri << ':' << begin << ':' << end;
        if (!attributes.empty()) {
            std::cout << '@' << attributes;
        }
        std::cout << " [" << get_annotation_string(start, last) << ']' << std::endl;
    }
    if (rule_info_ && document_.current_domain != nullptr) {
        attributes.add(domain_key, std::filesystem::chop_filename(document_.current_domain->name(), 3));
    }

    if (names_function(uri)) {
        return insert_call(start, last, info, end, uri, attributes, owned, with_id, capture, rule_id, input);
    }

    std::size_t const name_class = span_class(uri);
    measure(list);
    // A place no concept stands before yet (most of a left-to-right pass's
    // first concepts at a token) takes the concept in front of it; a long
    // run of concepts before it is found through its index.
    Annotation* const place = *start;
    bool const fresh_place =
        place->type != annotation_concept && place->prev != nullptr && place->prev->type != annotation_concept;
    CrowdedRun* run = !fresh_place && !runs_.empty() && place->type != annotation_concept && place != list.head
                          ? indexed_run(place, list, begin)
                          : nullptr;
    // No concept of the name's class beginning before `begin` ends after it:
    // only the head may still contain it (never when its name is of another
    // class). The concepts of a crowded run all begin at `begin`: none of
    // them contains it.
    Concept* const bigger =
        last_bounds_.furthest_before(name_class, begin) > begin
            ? has_bigger_concepts(run != nullptr ? AnnotationPosition(run->front) : start, begin, uri, list,
                                  last_bounds_.longest(name_class))
            : (list.head == last_head_ && name_class != last_head_class_ ? nullptr : head_containing(list, begin, uri));
    if (bigger != nullptr) {
        if (bigger->end < end) {
            if (!debug_overlap_) {
                if (explain_drops_) {
                    drop_ = Drop{bigger, true};
                }
                return nullptr;
            }
            std::cout << "! we have a overlapping issue. for " << begin << ':' << end << ':' << uri << std::endl;
        } else if (shortest) {
            bigger->flags.set(concept_deleted);
        } else {
            if (explain_drops_) {
                drop_ = Drop{bigger, false};
            }
            return nullptr;
        }
    }

    bool run_had_name = false;
    InsertionPoint point;
    if (fresh_place) {
        point = InsertionPoint{InsertionPoint::add_new, place};
    } else if (run != nullptr) {
        point = run_point(*run, place, end, uri, run_had_name);
    } else {
        std::size_t walked = 0;
        point = insertion_point_before(place, list, begin, end, uri, walked);
        if (walked > crowded_run_length && place->type != annotation_concept) {
            // Long enough to index: the insertions after this one find their
            // way through the index, which takes this one in below.
            run = index_run(place, list, begin);
            run_had_name = run != nullptr && run->first_named(uri) != nullptr;
        }
    }

    if (point.code == InsertionPoint::ignore) {
        if (debug_insertion_) {
            std::cout << " - ignore:" << uri << std::endl;
        }
        if (explain_drops_) {
            drop_ = Drop{run != nullptr ? run->first_named(uri) : first_named_at(place, list, begin, uri), false};
        }
        return nullptr;
    }

    if (point.code == InsertionPoint::existing) {
        auto* const existing = static_cast<Concept*>(point.annotation);
        if (existing->flags.test(concept_deleted_by_function)) {
            if (debug_insertion_) {
                std::cout << " ! has been filtered (sorry):" << uri << '@' << existing->attributes << std::endl;
            }
            existing->flags.set(concept_deleted);
            return nullptr;
        }
        if (debug_insertion_) {
            std::cout << (existing->is_deleted() ? 'x' : ' ') << " - update:" << uri << '@'
                      << print_verbose{&existing->attributes} << std::endl;
        }
        add_parent(existing, capture);
        existing->flags.reset(concept_deleted);
        runtime::Context context(&document_, info, existing, get_top_level_capture_group(capture));
        context.rule_id = rule_id;
        resolve_attributes(document_, attributes, context);
        add_attributes(existing, attributes, owned);
        if (!apply_pos_filter(list, existing)) {
            return existing;
        }
        apply_inheritance(list, existing);
        if (existing->id != 0) {
            add_sentence_id(*sentence, existing->id | concept_id_flag);
        }
        sentence->changed = true;
        return existing;
    }

    if (debug_insertion_) {
        std::cout << " - add new:" << uri << std::endl;
    }
    auto const& domain = document_.current_domain;
    if (domain != nullptr && !domain->no_crlf.empty() && domain->no_crlf.count(uri) != 0 &&
        has_crlf(document_, begin, end)) {
        return nullptr;
    }
    auto* const added = new Concept(uri, begin, end);
    // No concept of the name's class begins at or after the new one: none
    // stands inside its span after it.
    bool const first_of_class = last_list_ == &list && !last_bounds_.any_from(name_class, begin);
    if (last_list_ == &list) {
        last_bounds_.add(name_class, begin, end);
    }
    add_attributes(added, attributes, owned);
    if (shortest) {
        added->flags.set(concept_shortest_match);
    }
    if (capture != nullptr) {
        add_parent(added, capture); // lexicon concepts have none
    }
    if (with_id) {
        if (known == nullptr) {
            encode(added, sentence);
        } else if (known->found) {
            give_concept_id(*added, sentence, known->id);
        }
    }

    Annotation* const at = point.annotation;
    if (capture != nullptr && at != nullptr && at == capture && capture->begin == begin && capture->end == end) {
        // A concept made from a capture with the capture's span follows it.
        if (capture->next == nullptr) {
            list.insert_before(capture, added);
        } else {
            list.insert_after(capture, added);
        }
        if (run != nullptr) {
            // Placed after the capture: the first of its name when the run
            // held none; else the run is indexed anew when next met.
            if (run_had_name) {
                runs_.erase(place);
            } else {
                run->set_first(added, false);
            }
            run = nullptr;
        }
    } else {
        list.insert_before(at, added);
    }
    add_end_annotation(list, first, last, added);
    // The run's index follows: a new concept stands before the first of its
    // name there (or is the first).
    bool nested_free = false;
    if (run != nullptr) {
        if (at == run->front) {
            run->front = added;
        }
        run->set_first(added, true);
        // No concept of its name stands in the run: only the rest of its span
        // can hold one to mark.
        nested_free = !run_had_name && !names_inside(place, added->end_marker, added->uri);
    }

    // Most concepts come without attributes, function or definition: the
    // steps for these pass over them.
    if (!added->attributes.own.empty() || added->attributes.shared != nullptr) {
        if (!apply_pos_filter(list, added)) {
            return added;
        }
        apply_inheritance(list, added);
    }
    // A new concept is no one's parent: when no concept of its name stands
    // inside its span, the marking finds nothing to mark and answers whether
    // the span holds anything.
    if (first_of_class || nested_free ? added->next == added->end_marker
                                      : !mark_childeren_as_deleted(list, added, concept_deleted)) {
        added->flags.set(concept_deleted);
    }
    if (added->attributes.own.empty() && (domain == nullptr || domain->concept_definitions.empty() ||
                                          domain->concept_definitions.count(added->uri) == 0)) {
        return added; // nothing to resolve or define, and no condition
    }
    runtime::Context context(&document_, info, added, get_top_level_capture_group(capture));
    context.rule_id = rule_id;
    resolve_attributes(document_, added->attributes.own, context);
    apply_domain_steps(added, context);
    return added;
}

void AddConceptToCollection::apply_domain_steps(Concept* added, runtime::Context& context)
{
    auto const& domain = document_.current_domain;
    if (domain != nullptr) {
        if (!domain->concept_definitions.empty()) {
            // Held: a definition's derived concepts may end the domain's turn.
            auto const keep = domain;
            apply_concept_definitions(*this, keep->concept_definitions, added, context);
        }
        apply_conditions(document_, added);
    }
}

std::size_t AddConceptToCollection::CrowdedRun::slot_of(std::string const& uri) const
{
    std::size_t const mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string>()(uri) & mask;
    while (slots_[slot] != nullptr && slots_[slot]->uri != uri) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

Concept* AddConceptToCollection::CrowdedRun::first_named(std::string const& uri) const
{
    return slots_.empty() ? nullptr : slots_[slot_of(uri)];
}

void AddConceptToCollection::CrowdedRun::set_first(Concept* concept_, bool replace)
{
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Concept*> const kept = std::move(slots_);
        slots_.assign(kept.empty() ? 64 : 2 * kept.size(), nullptr);
        for (Concept* present : kept) {
            if (present != nullptr) {
                slots_[slot_of(present->uri)] = present;
            }
        }
    }
    Concept*& slot = slots_[slot_of(concept_->uri)];
    if (slot == nullptr) {
        ++used_;
        slot = concept_;
    } else if (replace) {
        slot = concept_;
    }
}

AddConceptToCollection::CrowdedRun* AddConceptToCollection::indexed_run(Annotation* place,
                                                                        AnnotationCollection const& list,
                                                                        std::uint32_t begin)
{
    auto const found = runs_.find(place);
    if (found == runs_.end()) {
        return nullptr;
    }
    Annotation const* const front = found->second.front;
    // Concepts placed there by hand (not through here): indexed anew.
    if (front->type == annotation_concept && front->begin == begin &&
        (front->prev == nullptr || front->prev == list.head || front->prev->type != annotation_concept)) {
        return &found->second;
    }
    runs_.erase(found);
    return index_run(place, list, begin);
}

AddConceptToCollection::CrowdedRun* AddConceptToCollection::index_run(Annotation* place,
                                                                      AnnotationCollection const& list,
                                                                      std::uint32_t begin)
{
    CrowdedRun made;
    std::size_t length = 0;
    for (Annotation* at = place->prev; at != nullptr && at != list.head && at->type == annotation_concept;
         at = at->prev) {
        if (at->begin != begin) {
            return nullptr; // not the layout the index stands for
        }
        auto* const concept_ = static_cast<Concept*>(at);
        made.set_first(concept_, true); // walking back: the first of each name is met last
        made.front = at;
        ++length;
    }
    if (length <= crowded_run_length) {
        return nullptr;
    }
    return &runs_.insert_or_assign(place, std::move(made)).first->second;
}

void AddConceptToCollection::measure(AnnotationCollection const& list)
{
    if (last_list_ != &list) {
        runs_.clear();
        last_list_ = &list;
        longest_concepts(list, last_bounds_);
        last_head_ = list.head;
        last_head_class_ = list.head != nullptr && list.head->type == annotation_concept
                               ? span_class(static_cast<Concept const*>(list.head)->uri)
                               : span_classes;
    }
}

void AddConceptToCollection::encode(Concept* concept_, Sentence* sentence)
{
    std::shared_ptr<DomainFacade> const& current = document_.current_domain;
    DomainFacade const* const domain = current.get();
    if (domain == nullptr) {
        return;
    }
    if (ids_ == nullptr || domain != ids_domain_ || ids_owner_.owner_before(current) ||
        current.owner_before(ids_owner_) || domain->concept_to_id.size() != ids_count_) {
        if (ids_ == nullptr) {
            ids_ = std::make_unique<IdCache>();
        } else {
            ids_->clear();
        }
        ids_domain_ = domain;
        ids_owner_ = current;
        ids_count_ = domain->concept_to_id.size();
    }
    KnownId const* known = ids_->find(concept_->uri);
    if (known == nullptr) {
        auto const found = domain->concept_to_id.find(concept_->uri);
        known =
            &ids_->keep(concept_->uri, found != domain->concept_to_id.end() ? KnownId{found->second, true} : KnownId{});
    }
    if (known->found) {
        give_concept_id(*concept_, sentence, known->id);
    }
}

Concept* AddConceptToCollectionProfiler::operator()(AnnotationPosition first, AnnotationPosition last,
                                                    std::string const& uri, std::string const& attributes,
                                                    Concept* capture, std::string const& rule_id)
{
    Concept* const added = AddConceptToCollection::operator()(first, last, uri, attributes, capture, rule_id);
    if (added != nullptr && document().profiler != nullptr) {
        document().profiler->hit(rule_id, added);
    }
    return added;
}

std::shared_ptr<IAddConcept> create_collector(Blackboard& blackboard)
{
    if (blackboard.profiler != nullptr) {
        return std::make_shared<AddConceptToCollectionProfiler>(blackboard);
    }
    return std::make_shared<AddConceptToCollection>(blackboard);
}

void rethrow_with_rule_id(std::string const& rule_id)
{
    std::string const suffix = " [rule " + rule_id + "]";
    auto const extended = [&](char const* message) -> std::string {
        std::string const text = message;
        return text.find(" [rule ") == std::string::npos ? text + suffix : text;
    };
    try {
        throw;
    } catch (JSONThrowException const&) {
        throw;
    } catch (Exception const& error) {
        std::ostringstream message;
        message << extended(error.what());
        throw Exception(message);
    } catch (std::runtime_error const& error) {
        throw std::runtime_error(extended(error.what()));
    } catch (std::logic_error const& error) {
        throw std::logic_error(extended(error.what()));
    }
}

} // namespace nox
