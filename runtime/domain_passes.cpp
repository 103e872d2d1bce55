#include "runtime/domain_passes.hpp"

#include "document/blackboard.hpp"
#include "document/output_filter.hpp"
#include "runtime/name_cache.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox {

namespace {

bool is_intermediate_name(std::string const& uri)
{
    return !uri.empty() && uri.front() == '$';
}

// Calls `visit(concept)` for every concept of every sentence's list and
// every concept standing directly in the document's list.
template <typename Visit>
void for_each_concept(Blackboard& document, Visit&& visit)
{
    if (document.annotations == nullptr) {
        return;
    }
    for (Annotation* item = document.annotations->head; item != nullptr; item = item->next) {
        if (item->type == annotation_concept) {
            visit(static_cast<Concept&>(*item));
        } else if (item->type == annotation_sentence) {
            for (Annotation* a = static_cast<Sentence*>(item)->annotations.head; a != nullptr; a = a->next) {
                if (a->type == annotation_concept) {
                    visit(static_cast<Concept&>(*a));
                }
            }
        }
    }
}

// Takes `concept_` off `marker`'s list (first occurrence); true when it was
// there.
bool unlist(EndAnnotation& marker, Annotation const* concept_)
{
    auto const found = std::find(marker.concepts.begin(), marker.concepts.end(), concept_);
    if (found == marker.concepts.end()) {
        return false;
    }
    marker.concepts.erase(found);
    return true;
}

// Marks the sentence's intermediate concepts and takes them out of the
// parent lists and end markers that follow them; `visit(concept)` is called
// for every concept of the list (after its own parent list lost the
// intermediates open at it).
template <typename Visit>
void remove_intermediates(Sentence& sentence, std::vector<Concept*>& open, Visit&& visit)
{
    open.clear();
    AnnotationCollection& list = sentence.annotations;
    Annotation* next = nullptr;
    for (Annotation* a = list.head; a != nullptr; a = next) {
        next = a->next;
        if (a->type == annotation_concept) {
            auto& concept_ = static_cast<Concept&>(*a);
            if (is_intermediate_name(concept_.uri)) {
                open.push_back(&concept_);
                concept_.flags.set(concept_intermediate);
            } else if (concept_.parents) {
                for (Concept const* intermediate : open) {
                    remove_parent(&concept_, intermediate);
                }
            }
            visit(concept_);
        } else if (a->type == annotation_end) {
            auto& marker = static_cast<EndAnnotation&>(*a);
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [&](Concept* intermediate) {
                                          if (!unlist(marker, intermediate)) {
                                              return false;
                                          }
                                          intermediate->end_marker = nullptr;
                                          return true;
                                      }),
                       open.end());
            if (marker.concepts.empty()) {
                list.unlink(a);
                delete a;
            }
        }
    }
}

} // namespace

void remove_intermediate_and_deleted_concepts(Blackboard& document, std::vector<Concept*>* left)
{
    if (left != nullptr) {
        left->clear();
    }
    if (document.annotations == nullptr) {
        return;
    }
    ++document.concepts_removed;
    // One walk over each sentence's list: its intermediates are marked and
    // taken out of the parent lists and end markers, and each concept's
    // parents filtered as the walk passes it. A parent list holding a '$'
    // concept not yet marked (one standing further on, in its sentence or a
    // later one, or one standing in the document's list, which is never
    // marked) waits for the end of the walk, when every mark is set; the
    // intermediates are destroyed after that, as the waiting lists may still
    // point at them.
    std::vector<Concept*> open;
    std::vector<Concept*> waiting;
    std::vector<std::pair<AnnotationCollection*, Concept*>> intermediates;
    auto const dropped = [](Concept const* parent) {
        return parent->flags.test(concept_deleted) || parent->flags.test(concept_intermediate);
    };
    auto const filter_parents = [&](Concept& concept_) {
        if (!concept_.parents) {
            return;
        }
        auto& parents = *concept_.parents;
        for (Concept const* parent : parents) {
            if (!dropped(parent) && is_intermediate_name(parent->uri)) {
                waiting.push_back(&concept_);
                return;
            }
        }
        parents.erase(std::remove_if(parents.begin(), parents.end(), dropped), parents.end());
    };
    for (Annotation* item = document.annotations->head; item != nullptr; item = item->next) {
        if (item->type == annotation_concept) {
            filter_parents(static_cast<Concept&>(*item));
            if (left != nullptr) {
                left->push_back(static_cast<Concept*>(item));
            }
        } else if (item->type == annotation_sentence) {
            auto& sentence = static_cast<Sentence&>(*item);
            AnnotationCollection& list = sentence.annotations;
            remove_intermediates(sentence, open, [&](Concept& concept_) {
                filter_parents(concept_);
                if (concept_.flags.test(concept_intermediate)) {
                    intermediates.emplace_back(&list, &concept_);
                } else if (left != nullptr) {
                    left->push_back(&concept_);
                }
            });
        }
    }
    for (Concept* concept_ : waiting) {
        auto& parents = *concept_->parents;
        parents.erase(std::remove_if(parents.begin(), parents.end(), dropped), parents.end());
    }
    for (auto const& [list, concept_] : intermediates) {
        // An end marker the intermediate pass did not reach must not keep a
        // pointer to the destroyed concept.
        if (concept_->end_marker != nullptr) {
            unlist(*concept_->end_marker, concept_);
        }
        list->unlink(concept_);
        delete concept_;
    }
}

namespace {

// What a thread's output filter answered, kept from document to document: the
// documents a domain runs over hold concepts of the same few hundred names.
// Emptied for another compiled filter (each build makes a new one) and when
// full.
class FilterAnswers {
public:
    static constexpr std::size_t most = 4096;

    bool has(OutputFilter const& filter, std::string_view name, MatchMemory& memory)
    {
        std::shared_ptr<BaseFilter> const& compiled = filter.filter();
        if (compiled == nullptr) {
            return filter.has(name, memory);
        }
        if (kept_for_.lock() != compiled || answers_.size() >= most) {
            answers_.clear();
            kept_for_ = compiled;
        }
        key_.assign(name);
        auto found = answers_.find(key_);
        if (found == answers_.end()) {
            found = answers_.emplace(key_, filter.has(name, memory)).first;
        }
        return found->second;
    }

private:
    std::weak_ptr<BaseFilter> kept_for_;
    std::string key_;
    std::unordered_map<std::string, bool> answers_;
};

} // namespace

namespace {

// Marks the concepts `each` calls its visit with.
template <typename Each>
void mark_output(Each&& each, std::shared_ptr<OutputFilter> const& filter)
{
    if (filter == nullptr) {
        each([](Concept& concept_) { concept_.flags.set(concept_import); });
        return;
    }
    // A document holds many concepts of few names: each name is matched once,
    // in one working memory. The keys view the concepts' names, which this
    // pass leaves in place.
    std::unordered_map<std::string_view, bool> answers;
    NameCache<bool, std::string_view, 8> recent; // in front of `answers`
    MatchMemory memory;
    thread_local FilterAnswers kept;
    each([&](Concept& concept_) {
        if (concept_.flags.test(concept_import)) {
            return;
        }
        std::string_view const name = concept_.uri;
        bool const* answer = recent.find(name);
        if (answer == nullptr) {
            auto found = answers.find(name);
            if (found == answers.end()) {
                found = answers.emplace(name, kept.has(*filter, name, memory)).first;
            }
            recent.keep(name, found->second);
            answer = &found->second;
        }
        if (*answer) {
            concept_.flags.set(concept_import);
        }
    });
}

} // namespace

void mark_output_concepts_as_import(Blackboard& document, std::shared_ptr<OutputFilter> const& filter)
{
    mark_output([&](auto&& visit) { for_each_concept(document, visit); }, filter);
}

void mark_output_concepts_as_import(std::vector<Concept*> const& left, std::shared_ptr<OutputFilter> const& filter)
{
    mark_output(
        [&](auto&& visit) {
            for (Concept* concept_ : left) {
                visit(*concept_);
            }
        },
        filter);
}

} // namespace nox
