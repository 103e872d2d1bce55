/*
 * Chooses one part-of-speech tag for each token of a sentence with the Viterbi algorithm and
 * removes the readings that have other tags. tag() cuts the tokens into segments; for each one,
 * add_column() extends a lattice whose candidates hold the best path probability and the tag
 * before, and apply_viterbi_algo() walks back from the best final candidate. Work shared between
 * segments is cached in the CalculatePermutation object: recycled vectors, probabilities, filtered
 * reading lists and the tags of the last segment. The functions at the end connect this to the
 * blackboard and do nothing without a model.
 */
#include "segmentation/hmm_tagger.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "lookup/language_module.hpp"
#include "foundation/exception.hpp"
#include "foundation/pos_table.hpp"
#include "segmentation/token_flags.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace nox::core::hmm {

namespace detail {

namespace {

// A segment is cut at a punctuation token once it holds this many columns,
// and at the second number in any case.
constexpr std::size_t cut_at_punctuation = 30;
constexpr std::size_t longest_segment = 50;

// Looked up on the first call and then kept for the whole process.
std::uint32_t punctuation_group()
{
    static std::uint32_t const group = language::pos_table::get_root_pos_id("Punct");
    return group;
}

// The reading a token without readings gets once it has a neighbour.
void add_fallback_reading(Token& token)
{
    token.morph_data.emplace_back("Nn-Std", token.literal, 1.0);
}

// Keeps the readings of `tag`; of those, the first absorbs the reading
// properties of every later one with its stem, which goes.
void apply_tag(Token& token, std::uint32_t tag)
{
    token.morph_data.remove_if([tag](nox::MorphData const& reading) { return reading.pos_id != tag; });
    // Nothing is left to merge, and an empty list has no front.
    if (token.morph_data.size() < 2) {
        return;
    }
    std::vector<nox::MorphData>& readings = token.morph_data.edit();
    nox::MorphData& first = readings.front();
    // `kept` is the place for the next reading that stays and never runs ahead of `it`. Only
    // duplicates of the first stem merge: stems a, b, a, b become a, b, b.
    auto kept = readings.begin() + 1;
    for (auto it = readings.begin() + 1; it != readings.end(); ++it) {
        if (it->stem != first.stem) {
            if (kept != it) {
                *kept = std::move(*it);
            }
            ++kept;
            continue;
        }
        for (std::string& property : it->properties) {
            if (std::find(first.properties.begin(), first.properties.end(), property) == first.properties.end()) {
                first.properties.push_back(std::move(property));
            }
        }
    }
    readings.erase(kept, readings.end());
}

} // namespace

// Candidates are sorted by tag, and this is the first place whose tag is not below `tag`; it
// equals the size when all are lower.
std::size_t viterbi_element::place(std::uint32_t tag) const
{
    auto const at =
        std::lower_bound(candidates.begin(), candidates.end(), tag,
                         [](auto const& candidate, std::uint32_t value) { return candidate.first < value; });
    return static_cast<std::size_t>(at - candidates.begin());
}

PosData* viterbi_element::find(std::uint32_t tag)
{
    std::size_t const at = place(tag);
    return at != candidates.size() && candidates[at].first == tag ? &candidates[at].second : nullptr;
}

// The caller must know that `tag` is absent, since a second entry would be added otherwise.
// Inserting can move the candidates, so pointers from find() and earlier places no longer hold.
PosData& viterbi_element::insert(std::uint32_t tag, PosData data)
{
    return candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(place(tag)), {tag, data})->second;
}

// Tries the word with this tag, then the "dummy" entry of the tag, then the unseen probability.
// With a by-word table it reads word_emissions_, which add_column() must have set for this token's
// literal beforehand.
float CalculatePermutation::emission(Token const& token, nox::MorphData const& reading)
{
    std::string const& pos = reading.pos;
    if (!resource_->emission_by_word.empty()) {
        if (float const* probability = resource_->emission_by_word.probability(word_emissions_, reading.pos_id, pos)) {
            return *probability;
        }
    } else {
        key_.assign(token.literal).append("^^").append(pos);
        auto const found = resource_->emission.find(key_);
        if (found != resource_->emission.end()) {
            return found->second;
        }
    }
    std::uint32_t const tag = reading.pos_id;
    auto cached = dummies_.end();
    // Id 0 stands for every unknown tag, whose texts and dummy probabilities can differ, so it is
    // not cached by id. For other tags `cached` also marks the place of insertion that keeps
    // dummies_ sorted.
    if (tag != 0) {
        cached = std::lower_bound(dummies_.begin(), dummies_.end(), tag,
                                  [](auto const& entry, std::uint32_t value) { return entry.first < value; });
        if (cached != dummies_.end() && cached->first == tag) {
            return cached->second;
        }
    }
    key_.assign("dummy^^").append(pos);
    auto const found = resource_->emission.find(key_);
    float const probability = found != resource_->emission.end() ? found->second : resource_->unseen;
    if (tag != 0) {
        dummies_.insert(cached, {tag, probability});
    }
    return probability;
}

float CalculatePermutation::start(std::uint32_t tag) const
{
    DenseTables const& dense = resource_->dense;
    if (!dense.empty()) {
        return dense.start(dense.number(tag));
    }
    auto const found = resource_->start.find(tag);
    return found != resource_->start.end() ? found->second : resource_->unseen;
}

// Used when the model has no dense tables. Each pair has exactly one slot in a small cache, and a
// pair that lands on a taken slot overwrites it, which costs another map look-up but never gives a
// wrong value.
float CalculatePermutation::transition(std::uint32_t from, std::uint32_t to) const
{
    constexpr std::size_t slots = 1024;
    if (transitions_.empty()) {
        transitions_.resize(slots);
    }
    std::uint64_t const key = make_transition_id(from, to);
    // Shifting by 54 leaves the top 10 bits, an index from 0 to 1023; the shift and the number of
    // slots must change together.
    TransitionSlot& slot = transitions_[(key * 0x9E3779B97F4A7C15ull) >> 54];
    if (slot.key != key) {
        auto const found = resource_->transition.find(key);
        slot = {key, found != resource_->transition.end() ? found->second : resource_->unseen};
    }
    return slot.probability;
}

void CalculatePermutation::add_column(Token* token, Token* previous)
{
    columns_.emplace_back();
    viterbi_element& column = columns_.back();
    column.token = token;
    // Vectors from finished segments are reused for their capacity; they still hold old candidates
    // and must be cleared.
    if (!spare_.empty()) {
        column.candidates = std::move(spare_.back());
        spare_.pop_back();
        column.candidates.clear();
    }
    nox::Readings const& readings = token->morph_data;
    // The first column has no predecessor, so each tag gets start times emission. Among readings
    // with one tag the first counts. A token without readings stays without candidates here, and
    // gets its fallback reading only when a second column follows.
    if (previous == nullptr) {
        word_emissions_ = resource_->emission_by_word.find(token->literal);
        for (nox::MorphData const& reading : readings) {
            if (column.find(reading.pos_id) == nullptr) {
                column.insert(reading.pos_id, {0, static_cast<double>(start(reading.pos_id)) *
                                                      static_cast<double>(emission(*token, reading))});
            }
        }
        rescale_last_column();
        return;
    }
    if (readings.empty()) {
        add_fallback_reading(*token);
    }
    if (previous->morph_data.empty()) {
        add_fallback_reading(*previous);
    }
    // Taken after emplace_back, which may move the columns. `previous` must be the token of this
    // column.
    viterbi_element& before = columns_[columns_.size() - 2];
    DenseTables const& dense = resource_->dense;
    auto& candidates = column.candidates;
    Token const* const last = before.token;
    // A first column makes no cells, so from the third column on at the earliest can they be
    // reused. Equal literals matter as well as equal lists, because emissions depend on the word.
    if (cells_of_ == last && token->morph_data.identity() == last->morph_data.identity() &&
        token->literal == last->literal) {
        // One list held by both never changes, so the cells stay; the column
        // before holds a candidate for each of its readings' tags and no
        // other.
        for (auto const& candidate : before.candidates) {
            candidates.push_back({candidate.first, {0, -1.0}});
        }
    } else {
        // Every tag of the column gets its candidate first, at a probability
        // no product is below (products are at least 0), so the first
        // predecessor takes it and later ones replace it as before; then the
        // loop below reaches a reading's candidate by its place.
        word_emissions_ = resource_->emission_by_word.find(token->literal);
        cells_.clear();
        for (nox::MorphData const& reading : readings) {
            std::uint32_t const tag = reading.pos_id;
            cells_.push_back({emission(*token, reading), dense.number(tag), 0});
            // Readings in ascending tag order are simply appended. Tags 5, 3, 5 give candidates
            // [5], then [3, 5], and the last 5 adds nothing; place() stays within the list because
            // its last tag is not below `tag`.
            if (candidates.empty() || candidates.back().first < tag) {
                candidates.push_back({tag, {0, -1.0}});
                continue;
            }
            std::size_t const at = column.place(tag);
            if (candidates[at].first != tag) {
                candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(at), {tag, {0, -1.0}});
            }
        }
        // Places are set only now because insertions shift them: tags 5, 3, 5 end at places 1, 0,
        // 1. With a single candidate every place is 0, as the cells already say.
        if (candidates.size() > 1) {
            for (std::size_t i = 0; i < readings.size(); ++i) {
                cells_[i].place = static_cast<std::uint32_t>(column.place(readings[i].pos_id));
            }
        }
    }
    cells_of_ = token;
    for (nox::MorphData const& earlier : previous->morph_data) {
        std::uint32_t const from = earlier.pos_id;
        double prev = 0.0;
        // A predecessor tag without a candidate, such as that of a fallback reading just added,
        // counts with probability 0 and gets an entry so that the walk back finds it.
        if (PosData const* known = before.find(from)) {
            prev = known->probability;
        } else {
            before.insert(from, {0, 0.0});
        }
        float const* const row = dense.empty() ? nullptr : dense.transitions_from(dense.number(from));
        for (std::size_t i = 0; i < readings.size(); ++i) {
            Cell const& cell = cells_[i];
            float const next = row != nullptr ? row[cell.number] : transition(from, readings[i].pos_id);
            // Two floats multiply exactly in a double.
            double const p = static_cast<double>(cell.emission) * static_cast<double>(next) * prev;
            PosData& candidate = candidates[cell.place].second;
            // The comparison includes equality, so among equally probable predecessors the last
            // one wins. Emission 0.5, transition 0.25 and a previous 0.5 give 0.0625, which
            // replaces the initial -1.
            if (candidate.probability <= p) {
                candidate = {from, p};
            }
        }
    }
    rescale_last_column();
}

// Keeps long products from underflowing. All candidates of the column get the same factor, so
// their ranking stays and only the absolute values lose their meaning.
void CalculatePermutation::rescale_last_column()
{
    // Within these bounds the next column's products (a candidate times two
    // floats, each at least the smallest float above 0) stay normal doubles.
    constexpr double low = 0x1p-256;
    constexpr double high = 0x1p256;
    auto& candidates = columns_.back().candidates;
    double best = 0.0;
    for (auto const& candidate : candidates) {
        best = std::max(best, candidate.second.probability);
    }
    // An all-zero column cannot be scaled up, and one within the bounds needs no change.
    if (best == 0.0 || (best >= low && best <= high)) {
        return;
    }
    int exponent = 0;
    // For a best of 2^-300 frexp gives 0.5 and exponent -299; the factor 2^299 brings it to 0.5. A
    // power of two changes only the exponent of a normal double, so no rounding is added.
    std::frexp(best, &exponent);
    double const factor = std::ldexp(1.0, -exponent);
    for (auto& candidate : candidates) {
        candidate.second.probability *= factor;
    }
}

void CalculatePermutation::tag(Sentence& sentence)
{
    // A column's readings change only when it gets the fallback reading,
    // which is no punctuation: the cuts are told before the columns are made.
    segment_.clear();
    for (Annotation* annotation : sentence.annotations) {
        if (annotation->type != annotation_token) {
            continue;
        }
        auto* const token = static_cast<Token*>(annotation);
        // Markup tokens get no column, so the tokens on both sides of them become direct
        // neighbours.
        if ((token->flags & nox::token_flag::markup) != 0) {
            continue;
        }
        segment_.push_back(token);
        std::size_t const count = segment_.size();
        // The token that triggers a cut is the last of its segment, and the next one begins again
        // with start probabilities. With 120 tokens and punctuation at 12 and 35, the cuts come
        // after 35 and 85, and the last 35 tokens are tagged after the loop.
        if (count >= cut_at_punctuation && (count == longest_segment || has_pos(token, punctuation_group()))) {
            tag_segment();
            segment_.clear();
        }
    }
    tag_segment();
}

template <typename TokenAt>
void CalculatePermutation::apply_chosen(std::size_t count, TokenAt const& token_at,
                                        std::vector<std::uint32_t> const& tags)
{
    for (std::size_t i = 0; i < count; ++i) {
        Token& token = token_at(i);
        std::uint32_t const tag = tags[i];
        // A list that is not shared is filtered in place. For a shared one the result is
        // remembered by list and tag, so other tokens with the same list take over the finished
        // copy.
        if (!token.morph_data.shared() || token.morph_data.empty()) {
            apply_tag(token, tag);
            continue;
        }
        Tagged& entry = tagged(&token.morph_data.front(), tag);
        if (!entry.from.empty()) {
            token.morph_data = entry.to;
            continue;
        }
        entry.tag = tag;
        // The original must be stored before apply_tag() changes the token's list. A filled `from`
        // also marks the slot as used, which is why empty lists do not get this far.
        entry.from = token.morph_data;
        apply_tag(token, tag);
        entry.to = token.morph_data;
        ++tagged_count_;
    }
}

// The same lists and literals in the same order lead to the same columns and so to the same tags.
// The literals are read through the remembered tokens, which must still exist.
bool CalculatePermutation::repeats_last_segment() const
{
    SegmentMemo const& memo = segment_memo_;
    if (memo.tags.empty() || memo.tags.size() != segment_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < segment_.size(); ++i) {
        Token const& token = *segment_[i];
        if (token.morph_data.empty() || token.morph_data.identity() != memo.keys[i].first ||
            token.literal != memo.keys[i].second->literal) {
            return false;
        }
    }
    return true;
}

void CalculatePermutation::tag_segment()
{
    if (segment_.empty()) {
        return;
    }
    SegmentMemo& memo = segment_memo_;
    if (repeats_last_segment()) {
        apply_chosen(
            segment_.size(), [this](std::size_t i) -> Token& { return *segment_[i]; }, memo.tags);
        return;
    }
    // Kept only when the last segment had as many tokens: most text never
    // pays for it.
    bool remember = segment_.size() == memo.size;
    memo.size = segment_.size();
    for (std::size_t i = 0; remember && i < segment_.size(); ++i) {
        remember = !segment_[i]->morph_data.empty() && segment_[i]->morph_data.shared();
    }
    // Empty tags make the memo invalid, so old keys are not matched if this segment is not
    // remembered.
    memo.tags.clear();
    if (remember) {
        // The keys must be taken before tagging, which replaces the reading lists.
        memo.keys.clear();
        for (Token const* token : segment_) {
            memo.keys.emplace_back(token->morph_data.identity(), token);
        }
    }
    Token* previous = nullptr;
    for (Token* token : segment_) {
        add_column(token, previous);
        previous = token;
    }
    apply_viterbi_algo();
    // The sizes differ when the last column had no candidates, since tags_ is then empty.
    if (remember && tags_.size() == segment_.size()) {
        memo.tags = tags_;
    }
}

// Returns the entry for this list and tag, or a free slot that the caller fills and counts. The
// reference holds only until the table grows.
CalculatePermutation::Tagged& CalculatePermutation::tagged(nox::MorphData const* list, std::uint32_t tag)
{
    if (last_tagged_ != nullptr && last_tagged_->tag == tag && !last_tagged_->from.empty() &&
        &last_tagged_->from.front() == list) {
        return *last_tagged_;
    }
    // Growing comes before probing because the probe below ends only at a match or a free slot. An
    // empty table grows to 64 slots, and 64 slots take at most 32 entries.
    if (2 * (tagged_count_ + 1) > tagged_.size()) {
        grow_tagged();
    }
    std::size_t const mask = tagged_.size() - 1;
    std::size_t at = ((reinterpret_cast<std::uintptr_t>(list) >> 4) ^ (std::size_t{tag} * 0x9E3779B97F4A7C15ull)) *
                         0x9E3779B97F4A7C15ull >>
                     20;
    for (at &= mask;; at = (at + 1) & mask) {
        Tagged& slot = tagged_[at];
        if (slot.from.empty() || (slot.tag == tag && &slot.from.front() == list)) {
            last_tagged_ = &slot;
            return slot;
        }
    }
}

void CalculatePermutation::grow_tagged()
{
    std::vector<Tagged> old = std::move(tagged_);
    tagged_.clear();
    // Sizes run 64, 256, 1024, 2048 and then double; they stay powers of two, as the mask in
    // tagged() requires.
    tagged_.resize(std::max<std::size_t>(64, (old.size() < 1024 ? 4 : 2) * old.size()));
    // Both resets are needed before the entries go back in through tagged(): the count must
    // describe the new table, and last_tagged_ pointed into the old one.
    tagged_count_ = 0;
    last_tagged_ = nullptr;
    for (Tagged& entry : old) {
        if (!entry.from.empty()) {
            Tagged& slot = tagged(&entry.from.front(), entry.tag);
            slot = std::move(entry);
            ++tagged_count_;
        }
    }
}

void CalculatePermutation::apply_viterbi_algo()
{
    if (columns_.empty()) {
        return;
    }
    auto const& last = columns_.back().candidates;
    if (!last.empty()) {
        double best = 0.0;
        for (auto const& candidate : last) {
            best = std::max(best, candidate.second.probability);
        }
        std::uint32_t chosen = 0;
        // Candidates are in tag order, so the lowest tag id wins a tie, also when every
        // probability is 0.
        for (auto const& candidate : last) {
            if (candidate.second.probability == best) {
                chosen = candidate.first;
                break;
            }
        }
        tags_.assign(columns_.size(), 0);
        tags_.back() = chosen;
        // Each candidate names the tag before it: if the last of three columns chose 7 with
        // predecessor 4, and 4 in the middle has predecessor 2, the tags are 2, 4, 7.
        for (std::size_t i = columns_.size() - 1; i > 0; --i) {
            viterbi_element& after = columns_[i];
            if (PosData const* candidate = after.find(tags_[i])) {
                tags_[i - 1] = candidate->predecessor;
            } else {
                after.insert(tags_[i], {0, 0.0});
                tags_[i - 1] = 0;
            }
        }
        apply_chosen(
            columns_.size(), [this](std::size_t i) -> Token& { return *columns_[i].token; }, tags_);
    } else {
        tags_.clear();
    }
    for (viterbi_element& column : columns_) {
        spare_.push_back(std::move(column.candidates));
    }
    columns_.clear();
    // The next segment's first column makes no cells, so its second must not take over those left
    // from this one.
    cells_of_ = nullptr;
}

void print(std::vector<viterbi_element> const& columns)
{
    std::ostream& out = std::cout;
    out << "[HMM][RESULTS]\n";
    for (viterbi_element const& column : columns) {
        out << "  " << column.token->literal << " [";
        for (nox::MorphData const& reading : column.token->morph_data) {
            out << reading.pos << ',';
        }
        out << "]\n";
        for (auto const& [tag, data] : column.candidates) {
            // The exception leaves the lines already written in the stream. In the line below, the
            // hexadecimal id is that of the predecessor, while the name belongs to the candidate
            // itself.
            if (tag == 0) {
                std::ostringstream message;
                message << "HMM candidate tag is not in the part-of-speech table (predecessor posid=0x" << std::hex
                        << data.predecessor << ")";
                throw Exception(message);
            }
            out << "   -- posid=0x" << std::hex << data.predecessor << std::dec << ':' << language::pos_table::str(tag)
                << ':' << data.probability << '\n';
        }
    }
    out.flush();
}

} // namespace detail

void tag_sentence(Resource const& resource, Sentence& sentence)
{
    detail::CalculatePermutation work(resource);
    work.tag(sentence);
}

void tag_annotations(Resource const& resource, AnnotationCollection& annotations)
{
    // One object serves all sentences, so its caches carry over from one to the next;
    // tag_sentence() starts with empty ones on each call.
    detail::CalculatePermutation work(resource);
    for (Annotation* annotation : annotations) {
        if (annotation->type == annotation_sentence) {
            work.tag(*static_cast<Sentence*>(annotation));
        }
    }
}

namespace {

// The model of the document's language, or null.
Resource const* model_of(Blackboard const& blackboard)
{
    // The caller gets a plain pointer without ownership, which holds only as long as the module
    // data keeps its model.
    if (!blackboard.language_module || !blackboard.language_module->data) {
        return nullptr;
    }
    return blackboard.language_module->data->hmm.get();
}

} // namespace

void detail::engine::execute(Blackboard const& blackboard, AnnotationCollection& annotations)
{
    if (Resource const* model = model_of(blackboard)) {
        tag_annotations(*model, annotations);
    }
}

bool can_execute(Blackboard const& blackboard)
{
    Resource const* model = model_of(blackboard);
    // A store that could not be read leaves an empty model rather than a null pointer, so the
    // emission table is tested too.
    return model != nullptr && !model->emission.empty();
}

bool execute(Blackboard& blackboard)
{
    if (blackboard.annotations) {
        get_store(blackboard)->execute(blackboard, *blackboard.annotations);
    }
    return true;
}

// The engine is created on first use and kept in the blackboard, so later calls return the same
// one. An engine that is already set there is used as it is.
std::shared_ptr<EngineInterface> get_store(Blackboard& blackboard)
{
    if (!blackboard.tagger) {
        blackboard.tagger = std::make_shared<detail::engine>();
    }
    return blackboard.tagger;
}

void sentence(Blackboard& blackboard, Sentence& sentence)
{
    if (Resource const* model = model_of(blackboard)) {
        tag_sentence(*model, sentence);
    }
}

std::shared_ptr<EngineInterface> agent::create(Blackboard* /*blackboard*/)
{
    return std::make_shared<detail::engine>();
}

} // namespace nox::core::hmm
