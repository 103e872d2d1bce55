#include "runtime/id_stream.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "foundation/exception.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/name_cache.hpp"
#include "runtime/token_encoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nox {

namespace {

// Nested sentences are walked with an explicit list of lists, so no document
// nests deep enough to overflow the stack.
void clear_list(AnnotationCollection& top)
{
    std::vector<AnnotationCollection*> lists{&top};
    while (!lists.empty()) {
        AnnotationCollection* const list = lists.back();
        lists.pop_back();
        for (Annotation* a = list->head; a != nullptr; a = a->next) {
            switch (a->type) {
            case annotation_concept:
                static_cast<Concept*>(a)->id = 0;
                break;
            case annotation_token:
                static_cast<Token*>(a)->ids.clear();
                break;
            case annotation_sentence: {
                auto* const sentence = static_cast<Sentence*>(a);
                sentence->ids.clear();
                sentence->secondary_ids.clear();
                lists.push_back(&sentence->annotations);
                break;
            }
            default:
                break;
            }
        }
    }
}

} // namespace

void clear_encoded_stream(Blackboard& blackboard)
{
    if (blackboard.annotations != nullptr) {
        clear_list(*blackboard.annotations);
    }
}

void clear_encoded_stream(AnnotationCollection& annotations)
{
    clear_list(annotations);
}

bool encode_stream(Blackboard& blackboard, std::shared_ptr<DomainFacade> const& domain)
{
    if (blackboard.annotations != nullptr && domain != nullptr) {
        encode_stream(*blackboard.annotations, *domain);
    }
    return true;
}

void give_concept_id(Concept& concept_, Sentence* sentence, std::uint32_t id)
{
    concept_.push(id);
    if (sentence != nullptr) {
        add_sentence_id(*sentence, id | concept_id_flag);
    }
}

namespace {

// Kept from document to document: a thread encoding many documents for one
// domain meets the same words again and again.
idstrm::EncodingMemo& thread_memo()
{
    thread_local idstrm::EncodingMemo memo;
    return memo;
}

// The sentences' sets during one walk. A sentence meets the same ids again
// and again (every "the", every concept of one lexicon): an id the same
// visit of a sentence added before, found in a small table by the id, costs
// a comparison. The table's slots name the visit that filed them (visits
// are counted from 1 in the thread and never numbered again, so the table
// is kept from walk to walk without being emptied, and an empty slot names
// none); a slot taken over by another id only costs that id another look.
// The ids new to a visit wait on a stack and go into the sentence's set,
// sorted, when the walk leaves the sentence: one copy into a set emptied
// before instead of a search and a move per id. A nested sentence's ids lie
// above its outer one's and go first.
class SentenceIds {
public:
    // The ids of the thread's walks wait on one stack: a walk started while
    // another waits takes the stack from its top on, and leaves it as found.
    explicit SentenceIds(std::vector<std::uint32_t>& waiting)
        : waiting_(waiting), base_(waiting.size()), visits_(visits()), slots_(slots())
    {}
    SentenceIds(SentenceIds const&) = delete;
    SentenceIds& operator=(SentenceIds const&) = delete;
    ~SentenceIds() { waiting_.resize(base_); }

    // Starts a visit of a sentence; answers its number.
    std::uint64_t enter() { return ++visits_; }
    // Where the ids of a visit entered now begin to wait.
    std::size_t waiting() const { return waiting_.size(); }
    // What add_sentence_id(sentence, flagged_id) does, for the sentence of
    // the visit entered last and not left.
    void add(Sentence& sentence, std::uint64_t visit, std::uint32_t flagged_id)
    {
        sentence.changed = true;
        Slot& slot = slots_[(flagged_id * 0x9E3779B1u) >> (32 - slot_bits)];
        if (slot.visit == visit && slot.id == flagged_id) {
            return;
        }
        waiting_.push_back(flagged_id);
        slot = {visit, flagged_id};
    }
    // Ends the visit entered last, whose ids wait from `from` on: they go
    // into the sentence's set.
    void leave(Sentence& sentence, std::size_t from)
    {
        std::uint32_t* const first = waiting_.data() + from;
        std::uint32_t* const end = waiting_.data() + waiting_.size();
        std::sort(first, end);
        sentence.ids.insert_ascending(first, std::unique(first, end));
        waiting_.resize(from);
    }

private:
    static constexpr unsigned slot_bits = 10;
    struct Slot {
        std::uint64_t visit;
        std::uint32_t id;
    };
    using Slots = std::array<Slot, std::size_t{1} << slot_bits>;
    static std::uint64_t& visits()
    {
        thread_local std::uint64_t count = 0;
        return count;
    }
    static Slots& slots()
    {
        thread_local Slots table{};
        return table;
    }

    std::vector<std::uint32_t>& waiting_;
    std::size_t const base_;
    std::uint64_t& visits_; // the thread's
    Slots& slots_;          // the thread's
};

// The encoding walk; `afresh` clears each id holder before it is encoded
// (a sentence before anything in its list).
void encode_walk(AnnotationCollection& annotations, DomainFacade const& domain, bool afresh)
{
    constexpr std::size_t sentence_ids = 128;
    idstrm::EncoderNetwork const* const network = domain.encoder != nullptr ? domain.encoder->prepared() : nullptr;
    std::optional<idstrm::TokenEncoder> encoder;
    if (network != nullptr) {
        encoder.emplace(*network, &thread_memo());
    }
    // The tokens encoded last by the address of their readings: the tokens
    // of one word in a document share one list of readings, and one of
    // them with the same literal and properties as the one encoded before
    // takes its ids without the key of its content being written and
    // looked up. Nothing but this walk changes the document meanwhile, so
    // a list's address stands for the same readings throughout.
    // The table is the thread's, kept from walk to walk so that it is not
    // cleared each time: a slot counts only when the walk's number (never
    // reused in the thread) is in it.
    struct Encoded {
        std::uint64_t walk = 0;
        void const* readings = nullptr;
        Token const* token = nullptr;
        Sentence const* sentence = nullptr;
        std::uint32_t checks = 0;
        bool stopped = false;
    };
    constexpr unsigned encoded_bits = 10;
    thread_local std::array<Encoded, std::size_t{1} << encoded_bits> encoded{};
    thread_local std::uint64_t walks = 0;
    std::uint64_t const walk = ++walks;
    thread_local std::vector<std::uint32_t> waiting;
    SentenceIds sentence_ids_added(waiting);
    bool const concepts = !domain.concept_to_id.empty();
    // The map's entries (null: a name without id) by name; the map and the
    // concepts' names stay as they are during the walk.
    NameCache<ConceptIds::value_type const*> concept_ids;
    // Each list with the sentence whose set receives its ids (and that
    // sentence's visit and where its new ids wait); a nested sentence's ids
    // go to that sentence, and the rest of the outer list's to the outer one
    // again.
    struct Level {
        Annotation* next;
        Sentence* sentence;
        std::uint64_t visit;
        std::size_t waiting_from; // where the sentence's new ids wait
    };
    std::vector<Level> levels{{annotations.head, nullptr, 0, 0}};
    while (!levels.empty()) {
        Level& level = levels.back();
        Annotation* const a = level.next;
        if (a == nullptr) {
            if (level.sentence != nullptr) {
                sentence_ids_added.leave(*level.sentence, level.waiting_from);
            }
            levels.pop_back();
            continue;
        }
        level.next = a->next;
        switch (a->type) {
        case annotation_sentence: {
            auto* const sentence = static_cast<Sentence*>(a);
            if (afresh) {
                sentence->ids.clear();
                sentence->secondary_ids.clear();
            }
            // A sentence's set grows to some dozens of ids, one insertion at
            // a time: room for them at once instead of doubling from one.
            sentence->ids.reserve(sentence_ids);
            levels.push_back(
                {sentence->annotations.head, sentence, sentence_ids_added.enter(), sentence_ids_added.waiting()});
            break;
        }
        case annotation_token:
            if (encoder) {
                auto& token = *static_cast<Token*>(a);
                void const* const readings = token.morph_data.identity();
                Encoded* const slot =
                    readings == nullptr
                        ? nullptr
                        : &encoded[(reinterpret_cast<std::uintptr_t>(readings) * 0x9E3779B97F4A7C15ULL) >>
                                   (64 - encoded_bits)];
                // The sentence's set gets the ids below, past the encoder.
                bool sentence_holds = false;
                if (slot != nullptr && slot->walk == walk && slot->readings == readings &&
                    slot->token->literal == token.literal && slot->token->properties == token.properties) {
                    sentence_holds = slot->sentence == level.sentence;
                    encoder->repeat(token, *slot->token, slot->checks, slot->stopped);
                } else {
                    encoder->encode(token, nullptr); // clears the token's ids first
                    if (slot != nullptr) {
                        *slot = {walk,
                                 readings,
                                 &token,
                                 level.sentence,
                                 static_cast<std::uint32_t>(encoder->checks_used()),
                                 encoder->stopped()};
                    }
                }
                if (level.sentence != nullptr && !token.ids.empty()) {
                    if (sentence_holds) {
                        level.sentence->changed = true; // as adding the ids again would leave it
                    } else {
                        for (std::uint32_t const id : token.ids) {
                            sentence_ids_added.add(*level.sentence, level.visit, id | token_id_flag);
                        }
                    }
                }
            } else if (afresh) {
                static_cast<Token*>(a)->ids.clear();
            }
            break;
        case annotation_concept: {
            auto* const concept_ = static_cast<Concept*>(a);
            if (afresh) {
                concept_->id = 0;
            }
            if (!concepts) {
                break;
            }
            ConceptIds::value_type const* entry = nullptr;
            if (auto const* const kept = concept_ids.find(concept_->uri)) {
                entry = *kept;
            } else {
                auto const found = domain.concept_to_id.find(concept_->uri);
                entry = found != domain.concept_to_id.end() ? &*found : nullptr;
                concept_ids.keep(entry != nullptr ? std::string_view(entry->first) : std::string_view(concept_->uri),
                                 entry);
            }
            if (entry != nullptr) {
                give_concept_id(*concept_, nullptr, entry->second);
                if (level.sentence != nullptr) {
                    sentence_ids_added.add(*level.sentence, level.visit, entry->second | concept_id_flag);
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

void encode_stream(AnnotationCollection& annotations, DomainFacade const& domain)
{
    encode_walk(annotations, domain, false);
}

void encode_stream_afresh(AnnotationCollection& annotations, DomainFacade const& domain)
{
    encode_walk(annotations, domain, true);
}

} // namespace nox
