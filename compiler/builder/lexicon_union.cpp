#include "compiler/builder/lexicon_union.hpp"

#include "compiler/builder/parallel_ranges.hpp"

#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace nox::compiler {

using nox::afst::Arc;
using nox::afst::Label;
using nox::afst::Network;
using nox::afst::StateId;

namespace {

using PairArcs = std::vector<PlainBucket::PairArc>;

// A state's number while none is given yet.
constexpr std::uint32_t no_target = 0xFFFFFFFF;

// The state whose paths are those of `x` and `y` together: the paths they
// share are copied into new states (frozen like every other), so that the
// states of either stay as they were (other paths may pass through them).
std::uint32_t unite_states(PlainStates& states, std::uint32_t x, std::uint32_t y)
{
    if (x == y) {
        return x;
    }
    auto const arcs_of = [&states](std::uint32_t state) {
        auto const [first, count] = states.arcs(state);
        return PairArcs(first, first + count);
    };
    auto arcs = arcs_of(x);
    auto const size = arcs.size();
    for (auto const& arc : arcs_of(y)) {
        auto const same = std::find_if(arcs.begin(), arcs.begin() + static_cast<std::ptrdiff_t>(size),
                                       [&](PlainBucket::PairArc const& a) { return a.label == arc.label; });
        if (same == arcs.begin() + static_cast<std::ptrdiff_t>(size)) {
            arcs.push_back(arc);
        } else {
            same->target = unite_states(states, same->target, arc.target);
        }
    }
    bool const final = states.final(x) || states.final(y);
    sort_by_label(arcs.data(), arcs.data() + arcs.size());
    return states.freeze(arcs.data(), arcs.size(), final);
}

// A network in the compact form, every arc of weight One.
struct UnitedNetwork {
    std::vector<PlainBucket::State> states;
    std::vector<PlainBucket::PairArc> arcs;
    std::uint32_t start = 0;
};

// The network in OpenFst's binary vector form with the tables of
// `symbols`, written state by state: the header's counts and start are
// written last, over fields of a fixed size.
class NetworkWriter {
public:
    explicit NetworkWriter(LexiconSymbols const& symbols) : symbols_(symbols)
    {
        auto const first = head(0, 0, 0);
        bytes_.assign(first.begin(), first.end());
        size_ = bytes_.size();
    }

    void add_state(bool final, PlainBucket::PairArc const* arcs, std::size_t count)
    {
        auto const one = Arc::Weight::One().Value();
        auto const zero = Arc::Weight::Zero().Value();
        auto offset = size_;
        size_ += sizeof one + sizeof(std::int64_t) + count * (3 * sizeof(std::int32_t) + sizeof one);
        if (size_ > bytes_.size()) {
            bytes_.resize(std::max(size_, 2 * bytes_.size()));
        }
        auto const write = [this, &offset](auto const& value) {
            std::memcpy(&bytes_[offset], &value, sizeof value);
            offset += sizeof value;
        };
        write(final ? one : zero);
        write(static_cast<std::int64_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            write(static_cast<std::int32_t>(arcs[i].label >> 32));
            write(static_cast<std::int32_t>(arcs[i].label & 0xFFFFFFFF));
            write(one);
            write(static_cast<std::int32_t>(arcs[i].target));
        }
        ++states_;
        arcs_ += count;
    }
    std::uint32_t states() const { return static_cast<std::uint32_t>(states_); }
    // Makes room for about this many more bytes, its pages made present on
    // up to `threads` threads.
    void expect(std::size_t bytes, std::size_t threads)
    {
        if (size_ + bytes <= bytes_.size()) {
            return;
        }
        auto const old_size = bytes_.size();
        bytes_.resize(size_ + bytes);
        make_pages_present(bytes_.data() + old_size, bytes_.size() - old_size, threads);
    }

    StoredNetwork finish(std::uint32_t start)
    {
        auto const final_head = head(start, states_, arcs_);
        if (final_head.size() != head_size_) {
            throw std::runtime_error("Could not save to stream.");
        }
        std::memcpy(&bytes_[0], final_head.data(), final_head.size());
        bytes_.resize(size_);
        return {std::move(bytes_), states_, arcs_};
    }

private:
    std::string head(std::uint32_t start, std::uint64_t states, std::uint64_t arcs)
    {
        std::ostringstream out;
        fst::FstHeader header;
        header.SetFstType("vector");
        header.SetArcType(Arc::Type());
        header.SetVersion(2);
        header.SetFlags(fst::FstHeader::HAS_ISYMBOLS | fst::FstHeader::HAS_OSYMBOLS);
        header.SetProperties(fst::kExpanded | fst::kMutable);
        header.SetStart(start);
        header.SetNumStates(static_cast<std::int64_t>(states));
        header.SetNumArcs(static_cast<std::int64_t>(arcs));
        if (!header.Write(out, "lexicon")) {
            throw std::runtime_error("Could not save to stream.");
        }
        if (head_size_ == 0) {
            // The first time only: the header, then the symbol tables.
            head_size_ = static_cast<std::size_t>(out.tellp());
            if (!symbols_.lower_table()->Write(out) || !symbols_.upper_table()->Write(out)) {
                throw std::runtime_error("Could not save to stream.");
            }
        }
        return out.str();
    }

    LexiconSymbols const& symbols_;
    decltype(StoredNetwork::bytes) bytes_;
    std::size_t size_ = 0;      // the bytes written; more are made room for
    std::size_t head_size_ = 0; // the header without the symbol tables
    std::uint64_t states_ = 0;
    std::uint64_t arcs_ = 0;
};

// Writes the states reached from `start` (acyclic, minimal), their labels
// renumbered by `lower` and `upper`, each state's arcs sorted by label and
// the states numbered in the order a walk in label order finishes them (the
// numbering depends only on the language). Answers the number of `start`
// and its arcs as written.
std::pair<std::uint32_t, PairArcs> write_numbered(NetworkWriter& out, PlainStates const& states, std::uint32_t start,
                                                  std::vector<Label> const& lower, std::vector<Label> const& upper)
{
    constexpr std::uint32_t open = no_target - 1;
    std::vector<std::uint32_t, MappedAllocator<std::uint32_t, true>> number(states.id_bound(), no_target);
    // The arcs of the open states, relabelled and sorted, one range each.
    PairArcs pending;
    PairArcs written;
    struct Frame {
        std::uint32_t state;
        std::size_t first;
        std::uint32_t count;
        std::uint32_t next;
    };
    std::vector<Frame> stack;
    auto const enter = [&](std::uint32_t state) {
        number[state] = open;
        auto const [arcs, count] = states.arcs(state);
        auto const first = pending.size();
        for (std::size_t i = 0; i < count; ++i) {
            auto const label = arcs[i].label;
            pending.push_back({pair_label(lower[static_cast<std::size_t>(label >> 32)],
                                          upper[static_cast<std::size_t>(label & 0xFFFFFFFF)]),
                               arcs[i].target});
        }
        sort_by_label(pending.data() + first, pending.data() + pending.size());
        stack.push_back({state, first, static_cast<std::uint32_t>(count), 0});
    };
    enter(start);
    while (!stack.empty()) {
        auto& frame = stack.back();
        if (frame.next < frame.count) {
            auto const target = pending[frame.first + frame.next++].target;
            if (number[target] == open) {
                throw std::runtime_error("lexicon network with a cycle");
            }
            if (number[target] == no_target) {
                enter(target);
            }
            continue;
        }
        written.clear();
        for (auto i = frame.first; i < frame.first + frame.count; ++i) {
            written.push_back({pending[i].label, number[pending[i].target]});
        }
        number[frame.state] = out.states();
        out.add_state(states.final(frame.state), written.data(), written.size());
        pending.resize(frame.first);
        stack.pop_back();
    }
    return {number[start], std::move(written)};
}

} // namespace

StoredNetwork unite_lexicon_networks(std::vector<PlainBucket>& buckets, PlainStates& plain,
                                     std::shared_ptr<Network> const& others, LexiconSymbols& symbols,
                                     std::size_t threads)
{
    bool started = false;
    std::uint32_t plain_start = 0;
    for (auto const& bucket : buckets) {
        if (!bucket.empty()) {
            plain_start = started ? unite_states(plain, plain_start, bucket.start) : bucket.start;
            started = true;
        }
    }
    buckets.clear();
    plain.seal();

    // The other entries' network, its labels mapped to the shared symbols.
    UnitedNetwork rest;
    bool const has_rest = others && others->Start() != fst::kNoStateId;
    if (has_rest) {
        auto const map = [&](fst::SymbolTable const* table, bool input) {
            std::vector<Label> labels;
            if (table != nullptr) {
                for (std::int64_t i = 0; i < static_cast<std::int64_t>(table->NumSymbols()); ++i) {
                    auto const key = table->GetNthKey(i);
                    if (static_cast<std::size_t>(key) >= labels.size()) {
                        labels.resize(static_cast<std::size_t>(key) + 1, fst::kNoLabel);
                    }
                    auto const text = table->Find(key);
                    labels[static_cast<std::size_t>(key)] = input ? symbols.input(text) : symbols.output(text);
                }
            }
            return labels;
        };
        auto const inputs = map(others->InputSymbols(), true);
        auto const outputs = map(others->OutputSymbols(), false);
        auto const relabel = [](std::vector<Label> const& labels, Label label) {
            if (label < 0 || static_cast<std::size_t>(label) >= labels.size() ||
                labels[static_cast<std::size_t>(label)] == fst::kNoLabel) {
                throw std::runtime_error("lexicon network label without a symbol");
            }
            return labels[static_cast<std::size_t>(label)];
        };
        for (StateId s = 0; s < others->NumStates(); ++s) {
            auto const final = others->Final(s);
            if (final != Arc::Weight::Zero() && final != Arc::Weight::One()) {
                throw std::runtime_error("lexicon network with a weight");
            }
            PlainBucket::State state{static_cast<std::uint32_t>(rest.arcs.size()),
                                     static_cast<std::uint32_t>(others->NumArcs(s)), final == Arc::Weight::One()};
            for (fst::ArcIterator<Network> it(*others, s); !it.Done(); it.Next()) {
                auto const& arc = it.Value();
                if (arc.weight != Arc::Weight::One()) {
                    throw std::runtime_error("lexicon network with a weight");
                }
                rest.arcs.push_back({pair_label(relabel(inputs, arc.ilabel), relabel(outputs, arc.olabel)),
                                     static_cast<std::uint32_t>(arc.nextstate)});
            }
            rest.states.push_back(state);
        }
        rest.start = static_cast<std::uint32_t>(others->Start());
    }

    // Labels in the symbols' byte order, then the plain part made minimal.
    auto const [lower, upper] = symbols.sort_by_text();
    auto const relabel = [&lower = lower, &upper = upper](PairArcs& list) {
        for (auto& arc : list) {
            arc.label = pair_label(lower[static_cast<std::size_t>(arc.label >> 32)],
                                   upper[static_cast<std::size_t>(arc.label & 0xFFFFFFFF)]);
        }
    };
    relabel(rest.arcs);
    NetworkWriter out(symbols);
    out.expect(plain.size() * 12 + plain.arc_count() * 16 + rest.states.size() * 12 + rest.arcs.size() * 16, threads);
    std::uint32_t start = 0;
    PairArcs start_arcs;
    bool start_final = false;
    if (started) {
        start_final = plain.final(plain_start);
        std::tie(start, start_arcs) = write_numbered(out, plain, plain_start, lower, upper);
    } else {
        out.add_state(false, nullptr, 0);
    }
    plain.clear();

    if (has_rest) {
        auto const state_offset = out.states();
        for (auto const& state : rest.states) {
            PairArcs arcs(rest.arcs.begin() + state.first_arc, rest.arcs.begin() + state.first_arc + state.arc_count);
            for (auto& arc : arcs) {
                arc.target += state_offset;
            }
            out.add_state(state.final, arcs.data(), arcs.size());
        }
        // A new start: the plain part's start may be the target of its arcs.
        start_arcs.push_back({0, state_offset + rest.start});
        start = out.states();
        out.add_state(start_final, start_arcs.data(), start_arcs.size());
    }
    return out.finish(start);
}

} // namespace nox::compiler
