#pragma once
// The part-of-speech tagger: per sentence, the Viterbi algorithm over the
// readings the tokens already carry, with the probabilities of the language's
// hidden-Markov model (hmm_model.hpp); every token then keeps only the
// readings of the chosen tag, those sharing a stem merged into the first.
//
// The tables hold single-precision plain probabilities; anything missing
// from a table counts as the model's unseen probability (1e-13). A path's
// probability is multiplied out in double precision, and a column whose best
// candidate leaves [2^-256, 2^256] is scaled by a power of two: exact, so the
// choice is that of the unscaled products, and no path falls to 0 on a long
// segment (a candidate is at least its emission times its transition from
// the column before's best, so it stays far above the smallest double).
// Equal probabilities go to the lowest tag id in the last column and to the
// later predecessor in every other one. Sentences are cut into segments at a
// punctuation token once a segment holds 30 tokens, and at 50 tokens in any
// case. Markup tokens take no part and keep their readings.

#include "document/readings.hpp"
#include "segmentation/hmm_model.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox {
class AnnotationCollection;
class Blackboard;
class MorphData;
class Sentence;
class Token;
} // namespace nox

namespace nox::core::hmm {

namespace detail {

// One candidate tag of a column: the best predecessor tag (0 in a segment's
// first column) and the probability of the best path ending in it, scaled
// alike with every candidate of its column.
struct PosData {
    std::uint32_t predecessor = 0;
    double probability = 0.0;
};

// One column: a token and its candidates in ascending tag id (a small sorted
// vector: a token has a handful of readings).
struct viterbi_element {
    using Candidates = std::vector<std::pair<std::uint32_t, PosData>>;

    Token* token = nullptr;
    Candidates candidates;

    // Where the candidate of `tag` is, or would go.
    std::size_t place(std::uint32_t tag) const;
    // The candidate of `tag`, or null. Valid until the next insert.
    PosData* find(std::uint32_t tag);
    // Adds a candidate for a tag the column does not hold yet.
    PosData& insert(std::uint32_t tag, PosData data);
};

// The work state of one segment over the language's model. Columns and their
// candidate vectors are kept for the next segment, so that tagging allocates
// nothing per token once the vectors have grown.
class CalculatePermutation {
public:
    explicit CalculatePermutation(Resource const& resource) : resource_(&resource) {}
    // The memos point into this object's own state: a copy would read the
    // original's.
    CalculatePermutation(CalculatePermutation const&) = delete;
    CalculatePermutation& operator=(CalculatePermutation const&) = delete;

    // Tags one sentence: its tokens, markup tokens passed over, cut into
    // segments, each decoded and applied.
    void tag(Sentence& sentence);

    // Decodes the columns, keeps on every token the readings of its chosen
    // tag (merging those with the first one's stem) and empties the columns.
    void apply_viterbi_algo();

    std::vector<viterbi_element> const& columns() const { return columns_; }

private:
    // Appends the column of `token` (the segment's first when `previous` is
    // null).
    void add_column(Token* token, Token* previous);
    float emission(Token const& token, nox::MorphData const& reading);
    // Scales the last column by a power of two when its best candidate has
    // left the range where the next products are safe.
    void rescale_last_column();
    float start(std::uint32_t tag) const;
    float transition(std::uint32_t from, std::uint32_t to) const;

    Resource const* resource_;
    // For a model without dense tables, look-ups already made in this
    // document: transitions in a direct-mapped
    // table (a slot holds one id pair), and the emission of the "dummy^^" key
    // by tag id (known tags only: unknown ones share id 0 with any text).
    struct TransitionSlot {
        std::uint64_t key = ~std::uint64_t{0};
        float probability = 0.0f;
    };
    mutable std::vector<TransitionSlot> transitions_;
    std::vector<std::pair<std::uint32_t, float>> dummies_; // ascending tag id
    std::vector<viterbi_element> columns_;
    // Candidate vectors of emptied columns, reused by the next ones.
    std::vector<viterbi_element::Candidates> spare_;
    std::string key_; // the emission key, rebuilt per reading
    // The current token's row of the model's emission_by_word.
    WordEmissions::Row word_emissions_;
    // Per reading of the current token: its emission, its tag's dense
    // number and its candidate's place in the column.
    struct Cell {
        float emission;
        std::uint32_t number;
        std::uint32_t place;
    };
    std::vector<Cell> cells_;
    // The token whose column's cells `cells_` hold (null at a segment's
    // start): a later column of a token with the same list and text (a row of
    // quotes) has the same cells and tags, and asks the model nothing.
    Token const* cells_of_ = nullptr;
    // The last segment decoded whose tokens all held shared readings, when
    // the one before it was as long: per token its list's identity and the
    // token (for its text), and the tags chosen. The same segment again
    // (five-token sentences of one mark, or 30-token segments of one) takes
    // the tags without decoding: the path depends on nothing else. Every list
    // a later segment holds existed before tagging began and is kept alive by
    // its tokens (the tagged table holds the tagged ones as well, and other
    // threads' cached readings may let go of theirs), so an address kept here
    // never names another list while the document is tagged.
    struct SegmentMemo {
        std::size_t size = 0; // the tokens of the last segment decoded
        std::vector<std::pair<void const*, Token const*>> keys;
        std::vector<std::uint32_t> tags;
    };
    SegmentMemo segment_memo_;
    std::vector<Token*> segment_; // the tokens of the segment being gathered
    // Decodes and applies the gathered segment, or applies its remembered tags.
    void tag_segment();
    bool repeats_last_segment() const;
    // Keeps on each of `count` tokens (`token_at(i)`) the readings of its
    // tag (`tags[i]`), as apply_viterbi_algo describes.
    template <typename TokenAt>
    void apply_chosen(std::size_t count, TokenAt const& token_at, std::vector<std::uint32_t> const& tags);
    std::vector<std::uint32_t> tags_; // the chosen tag of each column
    // A shared list and a tag to the list tagging made of it, so that tokens
    // sharing readings share the tagged ones too. The entry holds the list
    // it was made from, which keeps its address from being reused.
    // In an open-addressing table (a free slot has no `from`), so that a
    // new pair allocates nothing until the table grows.
    struct Tagged {
        std::uint32_t tag = 0;
        nox::Readings from;
        nox::Readings to;
    };
    // The entry of (list, tag): a taken one, or the free slot to fill.
    Tagged& tagged(nox::MorphData const* list, std::uint32_t tag);
    void grow_tagged();
    // A power of two, at most half full; 64 slots at first, growing fourfold
    // up to 1024 and then doubling as a document needs: a short document (one
    // sentence per call is common) neither fills nor clears a chapter-sized
    // table, and a chapter rehashes its entries fewer times on the way.
    std::vector<Tagged> tagged_;
    std::size_t tagged_count_ = 0;
    // The entry last answered (null after the table grew): a run of one list
    // and tag finds it without hashing.
    Tagged* last_tagged_ = nullptr;
};

// Debug listing on standard output: "[HMM][RESULTS]", then per column the
// token and its readings' tags, and per candidate its predecessor (hex), tag
// name and probability. Throws nox::Exception for a candidate of tag id 0.
void print(std::vector<viterbi_element> const& columns);

} // namespace detail

// A document's tagger, held in its blackboard's tagger slot from first use.
class EngineInterface {
public:
    // Tags the top-level sentences of `annotations` with the model of the
    // document's language.
    virtual void execute(Blackboard const& blackboard, AnnotationCollection& annotations) = 0;
    virtual ~EngineInterface() = default;
};

namespace detail {

// The default tagger; it keeps nothing between documents.
class engine : public EngineInterface {
public:
    void execute(Blackboard const& blackboard, AnnotationCollection& annotations) override;
};

} // namespace detail

// Whether the document's language has a model (a non-empty emission table).
bool can_execute(Blackboard const& blackboard);
// Tags the document with its tagger; always true.
bool execute(Blackboard& blackboard);
// The document's tagger, made and stored in its tagger slot on first use.
std::shared_ptr<EngineInterface> get_store(Blackboard& blackboard);
// Tags one sentence of the document (whatever can_execute and the option
// "hmm" say); nothing when the document has no language.
void sentence(Blackboard& blackboard, Sentence& sentence);

namespace agent {
// A new default tagger; the blackboard is not read.
std::shared_ptr<EngineInterface> create(Blackboard* blackboard);
} // namespace agent

// Tags every sentence of the collection (top-level sentences only) / one
// sentence with `resource`.
void tag_annotations(Resource const& resource, AnnotationCollection& annotations);
void tag_sentence(Resource const& resource, Sentence& sentence);

} // namespace nox::core::hmm
