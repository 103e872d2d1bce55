#pragma once
// What the network walk plugs in besides its graph and collector: the label
// texts worked out once per network (NetworkLabels and the symbol traits over
// them), where the code points come from (Utf8Input, ReverseCodePointInput),
// which positions end a match (the end policies), how far a walk may go (the
// limits) and the two forms of the label rules. network_walk.hpp says how
// they combine.

#include "foundation/character_class.hpp"
#include "foundation/unicode.hpp"
#include "lookup/network_graphs.hpp"

#include <fst/fst.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nox::afst {

// ---------------------------------------------------------------------------
// Labels

// What an input label's text says to the walk, worked out once per label.
struct InputLabel {
    std::string_view text;
    std::uint32_t first = 0;  // first code point of `text` (when first_valid)
    bool taken = false;       // a non-empty text: empty labels are never taken
    bool epsilon = false;     // "eps" or "EPS"
    bool first_valid = false; // the first code point decodes as UTF-8
    bool short_label = false; // at most 5 bytes
    bool any = false;         // "??": any single code point but the space
    bool char_class = false;  // ':' ... ':' of at least 5 bytes
    bool marker = false;      // more than 4 bytes, beginning with '#'
    bool end_marker = false;  // a marker beginning with "#end"
    // Only the direct comparison of the first code point can apply: taken,
    // no epsilon, no "??", no class, no marker, valid first code point. Most
    // lexicon labels are plain; the walk tests them on a short path.
    bool plain = false;

    explicit InputLabel(std::string_view label_text = {});

    // The first code point; raises the utf8:: exception when the label does
    // not begin with valid UTF-8.
    std::uint32_t first_code_point() const
    {
        if (first_valid) {
            return first;
        }
        char const* it = text.data();
        return nox::string::unicode::next(it, text.data() + text.size());
    }
};

// What an output label's text says to the result assembly.
struct OutputLabel {
    enum Kind : std::uint8_t {
        blank,      // no text: contributes nothing
        epsilon,    // "eps"
        copy_one,   // "in": copies the input code point at the running position
        copy_input, // "input": the whole matched input
        plain,      // any other text
    };
    std::string_view text;
    Kind kind = blank;

    explicit OutputLabel(std::string_view label_text = {});
};

// What a label outside the tables reads as.
enum class MissingLabel : std::uint8_t {
    error, // std::out_of_range, as indexing the table would
    empty, // an empty text, as a symbol-table search that finds nothing
};

// The label texts and final states of one network, prepared once for the
// walk. Texts are viewed, not copied, when they come from a loaded network's
// tables (which must then outlive this object); from a bare network the
// symbol tables are copied.
class NetworkLabels {
public:
    // Over the texts and final bits of a loaded network (AFst).
    NetworkLabels(std::vector<std::string> const& input_texts, std::vector<std::string> const& output_texts,
                  std::vector<bool> const& final_states);
    // Over a bare network: its own symbol tables (a key without a symbol reads
    // as empty, a missing table as an empty table) and its final weights.
    explicit NetworkLabels(StdVectorFst const& network);

    NetworkLabels(NetworkLabels const&) = delete;
    NetworkLabels& operator=(NetworkLabels const&) = delete;

    // Labels are 32-bit patterns; they index the tables unsigned.
    template <MissingLabel Missing>
    InputLabel const& input(std::int64_t label) const
    {
        auto const index = static_cast<std::uint32_t>(label);
        if (index < inputs_.size()) {
            return inputs_[index];
        }
        return missing_input(label, Missing);
    }

    template <MissingLabel Missing>
    OutputLabel const& output(std::int64_t label) const
    {
        auto const index = static_cast<std::uint32_t>(label);
        if (index < outputs_.size()) {
            return outputs_[index];
        }
        return missing_output(label, Missing);
    }

    bool is_final(std::int64_t state) const
    {
        auto const index = static_cast<std::uint32_t>(state);
        std::vector<bool> const& bits = final_bits_ != nullptr ? *final_bits_ : final_weights_;
        return index < bits.size() && bits[index];
    }

    std::size_t input_size() const { return inputs_.size(); }
    std::size_t output_size() const { return outputs_.size(); }

    // The output label of a stack entry reached by no arc (the start entry);
    // reads as an empty text whatever the missing-label rule.
    static constexpr std::int64_t no_output = -1;

private:
    InputLabel const& missing_input(std::int64_t label, MissingLabel missing) const;
    OutputLabel const& missing_output(std::int64_t label, MissingLabel missing) const;

    std::vector<std::string> owned_texts_; // bare network: both tables, inputs first
    std::vector<InputLabel> inputs_;
    std::vector<OutputLabel> outputs_;
    std::vector<bool> const* final_bits_ = nullptr;
    std::vector<bool> final_weights_; // bare network: final weight is not the tropical zero
};

// Symbol sources: what a label says and whether a state is final, read from
// prepared network labels. `Missing` is what a label outside the tables
// reads as.
template <MissingLabel Missing>
class LabelSymbolTraits {
public:
    explicit LabelSymbolTraits(NetworkLabels const& labels) : labels_(&labels) {}
    InputLabel const& input(std::int64_t label) const { return labels_->input<Missing>(label); }
    OutputLabel const& output(std::int64_t label) const { return labels_->output<Missing>(label); }
    bool is_final(std::int64_t state) const { return labels_->is_final(state); }

private:
    NetworkLabels const* labels_;
};

// The loaded network's tables as the word walk reads them: a label outside
// them raises std::out_of_range.
using AFSTDefauldSymbolTraits = LabelSymbolTraits<MissingLabel::error>;
// The tables as a symbol-table search reads them: a label the table does not
// know reads as an empty text.
using DefauldSymbolTraits = LabelSymbolTraits<MissingLabel::empty>;

// ---------------------------------------------------------------------------
// Inputs

// Forward over the code points of UTF-8 bytes; positions are byte pointers.
struct Utf8Input {
    using Position = char const*;

    char const* begin = nullptr;
    char const* end = nullptr;

    Position start() const { return begin; }
    bool at_end(Position p) const { return p == end; }
    // The code point at `p` (not at the end); `after` receives the position
    // behind it. Invalid UTF-8 raises the utf8:: exceptions.
    std::uint32_t peek(Position p, Position& after) const
    {
        auto const byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            after = p + 1;
            return byte;
        }
        after = p;
        return nox::string::unicode::next(after, end);
    }
    // Bytes from the first byte.
    std::int32_t offset(Position p) const { return static_cast<std::int32_t>(p - begin); }
};

// Utf8Input that notes how far a walk reads: `reached` ends up behind every
// byte decoded and at every position tested for the end, so the walk's
// answer depends only on the bytes before it and on whether the input ends
// there.
struct ReachingUtf8Input : Utf8Input {
    mutable Position reached = nullptr;

    ReachingUtf8Input(char const* first, char const* last) : Utf8Input{first, last}, reached(first) {}

    void note(Position p) const
    {
        if (p > reached) {
            reached = p;
        }
    }
    bool at_end(Position p) const
    {
        note(p);
        return Utf8Input::at_end(p);
    }
    std::uint32_t peek(Position p, Position& after) const
    {
        std::uint32_t const code_point = Utf8Input::peek(p, after);
        note(after);
        return code_point;
    }
};

// The forward UTF-8 input under the name the tag lookup knows it by.
using DefaultIteratorPolicy = Utf8Input;

// Backward over decoded code points, from the last to the first; a position
// is the number of code points consumed, its offset minus that number.
struct ReverseCodePointInput {
    using Position = std::int32_t;

    std::uint32_t const* code_points = nullptr;
    std::int32_t size = 0;

    Position start() const { return 0; }
    bool at_end(Position p) const { return p == size; }
    std::uint32_t peek(Position p, Position& after) const
    {
        after = p + 1;
        return code_points[size - 1 - p];
    }
    std::int32_t offset(Position p) const { return -p; }
};

// ---------------------------------------------------------------------------
// End policies: which positions end a match.

struct WordEndPolicy {
    template <typename Input>
    bool operator()(Input const& input, typename Input::Position p) const
    {
        return input.at_end(p);
    }
};

// The end of the range, or before a space.
struct SpaceEndPolicy {
    bool operator()(Utf8Input const& input, Utf8Input::Position p) const { return p == input.end || *p == ' '; }
};

// The same over an input that notes what is read.
struct ReachingSpaceEndPolicy {
    bool operator()(ReachingUtf8Input const& input, Utf8Input::Position p) const
    {
        if (input.at_end(p)) {
            return true;
        }
        input.note(p + 1);
        return *p == ' ';
    }
};

// Every position.
struct AlwasyTrueEndPolicy {
    template <typename Input>
    bool operator()(Input const& /*input*/, typename Input::Position /*p*/) const
    {
        return true;
    }
};

// ---------------------------------------------------------------------------
// Limits and rule forms

// `Steps`: most loop runs (an arc tried or an entry popped), 0 for no limit;
// at the limit the walk stops with what it found. `Results`: the walk stops
// once the collector holds this many (0: no limit), so later matches are
// dropped.
template <std::int32_t Steps, std::size_t Results>
struct WalkLimits {
    static constexpr std::int32_t max_steps = Steps;
    static constexpr std::size_t max_results = Results;
};
using NoLimits = WalkLimits<0, 0>;
using RangeLimits = WalkLimits<10000, 21>;
using StepLimits = WalkLimits<10000, 0>;

// The word walk's form: the first code point of a label of any length is
// compared, and a "#end" marker into a final state is followed after its match.
struct WordLabelRules {
    static constexpr bool short_direct_only = false;
    static constexpr bool follow_end_marker = true;
};
// The range form: direct comparison only for labels of at most 5 bytes, and a
// "#end" marker into a final state is not followed.
struct RangeLabelRules {
    static constexpr bool short_direct_only = true;
    static constexpr bool follow_end_marker = false;
};

} // namespace nox::afst
