// The collector's insertion of a function call (AddConceptToCollection::
// insert_call): every call is a concept of its own, found again at its span
// by its hash and confirmed by its whole key.

#include "document/annotation_text.hpp"
#include "document/blackboard.hpp"
#include "document/concept_placement.hpp"
#include "document/formatted_attributes.hpp"
#include "foundation/lexicon_call_mark.hpp"
#include "functions/rule_functions.hpp"
#include "runtime/add_concept.hpp"
#include "runtime/concept_list.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/insertion_attributes.hpp"

#include <functional>
#include <iostream>
#include <string>

namespace nox {

namespace {

// What tells one call from another at a span: the domain, the rule, the
// lexicon input and the arguments as given. The domain by its name, not its
// address: a domain loaded after an earlier one was freed may stand where it
// stood.
std::size_t call_hash(std::string const& domain, std::string const& rule_id, std::uint32_t input,
                      Attributes const& attributes)
{
    std::hash<std::string> const hash;
    std::size_t key = hash(domain) ^ (hash(rule_id) * 31) ^ (std::size_t{input} * 0x9E3779B97F4A7C15ULL);
    for (auto const& entry : attributes) {
        key = key * 1000003 ^ hash(entry.first);
        key = key * 1000003 ^ hash(to_string(entry.second));
    }
    return key;
}

std::string const& domain_name(DomainFacade const* domain)
{
    static std::string const none;
    return domain != nullptr ? domain->name() : none;
}

// Takes the statement marks (foundation/lexicon_call_mark.hpp) out of a
// lexicon call's arguments; with one, `marked` is the rule name followed by
// the marks, the name its call is kept apart by.
bool take_statement_mark(Attributes& attributes, std::string const& rule_id, std::string& marked)
{
    bool found = false;
    for (auto entry = attributes.begin(); entry != attributes.end();) {
        std::string const& value = to_string(entry->second);
        if (!lexicon_call_mark::is_mark(entry->first, value)) {
            ++entry;
            continue;
        }
        if (!found) {
            marked = rule_id;
            found = true;
        }
        marked += ' ';
        marked += value;
        entry = attributes.erase(entry);
    }
    return found;
}

bool same_span(Annotation const* annotation, std::uint32_t begin, std::uint32_t end)
{
    return annotation != nullptr && annotation->type == annotation_concept && annotation->begin == begin &&
           annotation->end == end;
}

} // namespace

Concept* AddConceptToCollection::insert_call(AnnotationPosition start, AnnotationPosition last, SentenceInfo* info,
                                             std::uint32_t end, std::string const& uri, Attributes& attributes,
                                             bool owned, bool with_id, Concept* capture, std::string const& rule_id,
                                             std::uint32_t input)
{
    AnnotationCollection& list = *info->annotations;
    Sentence* const sentence = info->sentence;
    std::uint32_t const begin = start->begin;
    std::string const& domain = domain_name(document_.current_domain.get());
    // A lexicon statement's call is told from another statement's by its
    // mark, which the function does not get.
    std::string marked_rule;
    std::string const& key_rule =
        input != 0 && take_statement_mark(attributes, rule_id, marked_rule) ? marked_rule : rule_id;
    std::size_t const hash = call_hash(domain, key_rule, input, attributes);
    // The run of concepts at the place: the same call already there is the
    // concept to answer; a new one goes before the first concept that lies
    // within its span (the longer ones stay before it).
    AnnotationRange const run = find_range(*start, list);
    Annotation* at = run.stop;
    for (Annotation* scan = run.first; scan != nullptr && scan != run.stop; scan = scan->next) {
        if (scan->type != annotation_concept) {
            continue;
        }
        if (same_span(scan, begin, end) && static_cast<Concept*>(scan)->uri == uri) {
            auto const found = calls_.find(static_cast<Concept const*>(scan));
            if (found != calls_.end() && found->second.is(hash, domain, key_rule, input, attributes)) {
                if (debug_insertion_) {
                    std::cout << " - same call:" << uri << std::endl;
                }
                return static_cast<Concept*>(scan);
            }
        }
        if (at == run.stop && scan->begin >= begin && scan->end <= end) {
            at = scan;
        }
    }
    if (debug_insertion_) {
        std::cout << " - add new:" << uri << std::endl;
    }

    bool const shortest = is_shortest(attributes);
    CallKey key(hash, domain, key_rule, input, attributes);
    auto* const added = new Concept(uri, begin, end);
    if (last_list_ == &list) {
        last_bounds_.add(span_class(uri), begin, end);
    }
    add_attributes(added, attributes, owned);
    if (shortest) {
        added->flags.set(concept_shortest_match);
    }
    if (capture != nullptr) {
        add_parent(added, capture);
    }
    if (with_id) {
        encode(added, sentence);
    }
    if (capture != nullptr && at != nullptr && at == capture && capture->begin == begin && capture->end == end) {
        if (capture->next == nullptr) {
            list.insert_before(capture, added);
        } else {
            list.insert_after(capture, added);
        }
    } else {
        list.insert_before(at, added);
    }
    add_end_annotation(list, start, last, added);
    calls_.erase(added); // a destroyed concept's address, made again

    if (!added->attributes.own.empty() || added->attributes.shared != nullptr) {
        if (!apply_pos_filter(list, added)) {
            return added;
        }
        apply_inheritance(list, added);
    }
    runtime::Context context(&document_, info, added, get_top_level_capture_group(capture));
    context.rule_id = rule_id;
    resolve_attributes(document_, added->attributes.own, context);
    // The call counts as made while it runs: the same call that its function
    // makes again at this span, in turn (through a concept it adds and that
    // concept's definitions), is this one, found above, and does not run a
    // second time; a cycle of calls through concepts already at the span ends
    // there. Only a call that went through stays made: a failed one fails
    // again when its rule matches again.
    calls_[added] = std::move(key);
    try {
        apply_function(document_, context);
    } catch (...) {
        calls_.erase(added);
        throw;
    }
    apply_domain_steps(added, context);
    return added;
}

AddConceptToCollection::CallKey::CallKey(std::size_t hash, std::string const& domain, std::string const& rule,
                                         std::uint32_t input, Attributes const& attributes)
    : hash(hash), domain(domain), rule(rule), input(input)
{
    arguments.reserve(attributes.size());
    for (auto const& entry : attributes) {
        arguments.emplace_back(entry.first, to_string(entry.second));
    }
}

bool AddConceptToCollection::CallKey::is(std::size_t other_hash, std::string const& other_domain,
                                         std::string const& other_rule, std::uint32_t other_input,
                                         Attributes const& attributes) const
{
    if (hash != other_hash || input != other_input || arguments.size() != attributes.size() || rule != other_rule ||
        domain != other_domain) {
        return false;
    }
    auto argument = arguments.begin();
    for (auto const& entry : attributes) {
        if (argument->first != entry.first || argument->second != to_string(entry.second)) {
            return false;
        }
        ++argument;
    }
    return true;
}

} // namespace nox
