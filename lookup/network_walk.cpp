/*
 * Builds the tables that network walks read: labels decoded once into flags, and arcs copied into
 * flat arrays found by state number. NetworkLabels has to exist before either indexed network,
 * because both ask it which labels are plain; RangeIndexedNetwork also needs a CompactNetwork,
 * whose arc places it reuses. The state tables end with one closing entry, so a state's arcs stop
 * where the next state's begin and the last state needs no special case. Labels outside the symbol
 * tables either throw or read as a shared empty label, as the caller chooses.
 */
#include "lookup/network_walk.hpp"

#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"

#include <fst/symbol-table.h>

#include <limits>
#include <sstream>

namespace nox::afst {

namespace {

// Keys beyond this are taken for a damaged table rather than allocated for.
constexpr std::int64_t max_symbol_key = std::int64_t{1} << 24;

// Makes each symbol's key the index of its text, in two passes because the largest key gives the
// size. Keys 0 and 3 give four texts, with 1 and 2 empty. Negative keys are skipped, and a null
// table leaves texts untouched.
void copy_table(fst::SymbolTable const* table, std::vector<std::string>& texts)
{
    if (table == nullptr) {
        return;
    }
    std::int64_t last = -1;
    for (auto const& symbol : *table) {
        last = std::max<std::int64_t>(last, symbol.Label());
    }
    if (last >= max_symbol_key) {
        std::ostringstream message;
        message << "symbol table '" << table->Name() << "' has a key (" << last << ") too large for a lexicon network";
        throw nox::Exception(message);
    }
    texts.assign(static_cast<std::size_t>(last + 1), std::string());
    for (auto const& symbol : *table) {
        if (symbol.Label() >= 0) {
            texts[static_cast<std::size_t>(symbol.Label())] = symbol.Symbol();
        }
    }
}

// Arc places are stored in 32 bits, so the total is checked before the arcs are copied; a larger
// one would wrap. Exactly 2^32 - 1 arcs still pass.
std::size_t arc_count(StdVectorFst const& network)
{
    std::size_t total = 0;
    for (StdVectorFst::StateId s = 0; s < network.NumStates(); ++s) {
        total += network.NumArcs(s);
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        std::ostringstream message;
        message << "network of " << total << " arcs is too large to walk";
        throw nox::Exception(message);
    }
    return total;
}

} // namespace

// Byte length decides some cases: ":abc:" is a class but ":a:" is plain, and "#abcd" is a marker
// but "#ab" is plain. A label is plain when no other case applies and its first code point
// decodes, so first can serve as the search key of plain labels. An empty text, such as a gap in
// the symbol keys, is not taken.
InputLabel::InputLabel(std::string_view label_text) : text(label_text)
{
    taken = !text.empty();
    epsilon = text == "eps" || text == "EPS";
    if (taken) {
        char const* after = text.data();
        first_valid =
            nox::string::unicode::detail::decode_sequence(text.data(), text.data() + text.size(), first, after) ==
            nox::string::unicode::detail::Utf8Status::ok;
    }
    short_label = text.size() <= 5;
    any = text == "??";
    char_class = text.size() >= 5 && text.front() == ':' && text.back() == ':';
    marker = text.size() > 4 && text.front() == '#';
    end_marker = marker && nox::string::starts_with(text, "#end");
    plain = taken && !epsilon && first_valid && !any && !char_class && !marker;
}

// Only lower-case "eps" counts as epsilon here, unlike for input labels: "EPS" becomes a plain
// output.
OutputLabel::OutputLabel(std::string_view label_text) : text(label_text)
{
    if (text.empty()) {
        kind = blank;
    } else if (text == "eps") {
        kind = epsilon;
    } else if (text == "in") {
        kind = copy_one;
    } else if (text == "input") {
        kind = copy_input;
    } else {
        kind = plain;
    }
}

// Keeps the address of final_states, so the caller's vector must outlive this object.
NetworkLabels::NetworkLabels(std::vector<std::string> const& input_texts, std::vector<std::string> const& output_texts,
                             std::vector<bool> const& final_states)
    : final_bits_(&final_states)
{
    inputs_.reserve(input_texts.size());
    for (std::string const& text : input_texts) {
        inputs_.emplace_back(text);
    }
    outputs_.reserve(output_texts.size());
    for (std::string const& text : output_texts) {
        outputs_.emplace_back(text);
    }
}

NetworkLabels::NetworkLabels(StdVectorFst const& network)
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    copy_table(network.InputSymbols(), inputs);
    copy_table(network.OutputSymbols(), outputs);
    std::size_t const input_count = inputs.size();
    // Both tables are joined before the first label is built, so the vector no longer grows and
    // the texts behind the labels stay where they are. Places below input_count are inputs, the
    // rest outputs.
    owned_texts_ = std::move(inputs);
    owned_texts_.insert(owned_texts_.end(), std::make_move_iterator(outputs.begin()),
                        std::make_move_iterator(outputs.end()));
    inputs_.reserve(input_count);
    outputs_.reserve(owned_texts_.size() - input_count);
    for (std::size_t i = 0; i < owned_texts_.size(); ++i) {
        if (i < input_count) {
            inputs_.emplace_back(owned_texts_[i]);
        } else {
            outputs_.emplace_back(owned_texts_[i]);
        }
    }
    auto const states = network.NumStates();
    final_weights_.resize(static_cast<std::size_t>(states));
    for (std::int64_t s = 0; s < states; ++s) {
        final_weights_[static_cast<std::size_t>(s)] =
            network.Final(static_cast<fst::StdArc::StateId>(s)) != fst::StdArc::Weight::Zero();
    }
}

// States with 2, 0 and 3 arcs give the offsets 0, 2, 2, 5: state 1 has an empty range, and the
// last offset closes state 2. A network without states gets the single offset 0.
CompactNetwork::CompactNetwork(StdVectorFst const& network) : start_(network.Start())
{
    auto const states = network.NumStates();
    offsets_.reserve(static_cast<std::size_t>(states) + 1);
    arcs_.reserve(arc_count(network));
    for (StateId s = 0; s < states; ++s) {
        offsets_.push_back(static_cast<std::uint32_t>(arcs_.size()));
        for (fst::ArcIterator<StdVectorFst> it(network, s); !it.Done(); it.Next()) {
            fst::StdArc const& arc = it.Value();
            arcs_.push_back(Arc{arc.ilabel, arc.olabel, arc.nextstate});
        }
    }
    offsets_.push_back(static_cast<std::uint32_t>(arcs_.size()));
}

RangeIndexedNetwork::RangeIndexedNetwork(CompactNetwork const& network, NetworkLabels const& labels)
    : network_(&network)
{
    std::size_t const states = network.num_states();
    spans_.reserve(states + 1);
    arcs_.reserve(network.num_arcs());
    // The arcs keep the network's places, so a state's arcs begin where they
    // begin in the network's array.
    std::size_t none = 0;
    CompactNetwork::Arc const* const base = network.arcs(0, none);
    std::vector<ListedArc> state_arcs;
    for (std::size_t s = 0; s < states; ++s) {
        std::size_t count = 0;
        CompactNetwork::Arc const* const arcs = network.arcs(static_cast<StateId>(s), count);
        Span span{static_cast<std::uint32_t>(listed_.size()), 0, static_cast<std::uint32_t>(arcs_.size())};
        state_arcs.clear();
        // A state is listed or scanned as a whole. Of 10 arcs with 8 short plain labels, one empty
        // text and one plain label of 7 bytes, the 8 are listed; if one of the 10 is an epsilon,
        // the state is scanned.
        bool listable = count >= min_listed_arcs;
        for (std::size_t i = 0; i < count; ++i) {
            CompactNetwork::Arc const& arc = arcs[i];
            InputLabel const& label = labels.input<MissingLabel::empty>(arc.ilabel);
            bool const direct = label.plain && label.short_label;
            if (direct) {
                state_arcs.push_back(ListedArc{label.first, static_cast<std::uint32_t>(i)});
            } else if (label.taken && !label.plain) {
                listable = false; // an epsilon, marker, class or "??": scanned
            }
            std::size_t next_count = 0;
            CompactNetwork::Arc const* const next = network.arcs(arc.nextstate, next_count);
            Arc made{arc.ilabel, arc.olabel, arc.nextstate, direct ? label.first : other_label, 0, 0, 0};
            // A target without arcs, or outside the network, keeps place and count 0, so
            // arcs_after reports no arcs for it.
            if (next_count != 0) {
                made.next_begin = static_cast<std::uint32_t>(next - base);
                made.next_count = static_cast<std::uint32_t>(next_count);
            }
            made.next_final = labels.is_final(arc.nextstate) ? 1 : 0;
            arcs_.push_back(made);
        }
        if (listable && !state_arcs.empty()) {
            // Must be read before the sort, while state_arcs is still in network order and its
            // front has the lowest place. The sort breaks ties by place, so arcs with the same
            // first code point keep the network's order.
            span.first_arc = state_arcs.front().arc;
            std::sort(state_arcs.begin(), state_arcs.end(), [](ListedArc const& a, ListedArc const& b) {
                return a.first != b.first ? a.first < b.first : a.arc < b.arc;
            });
            listed_.insert(listed_.end(), state_arcs.begin(), state_arcs.end());
        }
        spans_.push_back(span);
    }
    spans_.push_back(Span{static_cast<std::uint32_t>(listed_.size()), 0, static_cast<std::uint32_t>(arcs_.size())});
}

// Arcs without a plain label go straight into the array; the plain ones are held back, sorted and
// appended. A state with the arcs m, eps, a is stored as eps, a, m, and its span's plain is the
// place of a. The stable sort keeps equal code points in network order.
LabelIndexedNetwork::LabelIndexedNetwork(StdVectorFst const& network, NetworkLabels const& labels)
    : start_(network.Start())
{
    auto const states = network.NumStates();
    arcs_.reserve(arc_count(network));
    spans_.reserve(static_cast<std::size_t>(states) + 1);
    std::vector<Arc> plain;
    for (StateId s = 0; s < states; ++s) {
        Span span{static_cast<std::uint32_t>(arcs_.size()), 0};
        plain.clear();
        for (fst::ArcIterator<StdVectorFst> it(network, s); !it.Done(); it.Next()) {
            fst::StdArc const& arc = it.Value();
            // Read as the word walk reads it: a label outside the tables is
            // no plain label, and raises its error when the walk tries it.
            bool const in_table = static_cast<std::uint32_t>(arc.ilabel) < labels.input_size();
            InputLabel const* label = in_table ? &labels.input<MissingLabel::error>(arc.ilabel) : nullptr;
            if (label != nullptr && label->plain) {
                plain.push_back(Arc{arc.ilabel, arc.olabel, arc.nextstate, label->first});
            } else {
                arcs_.push_back(Arc{arc.ilabel, arc.olabel, arc.nextstate, 0});
            }
        }
        span.plain = static_cast<std::uint32_t>(arcs_.size());
        std::stable_sort(plain.begin(), plain.end(), [](Arc const& a, Arc const& b) { return a.first < b.first; });
        arcs_.insert(arcs_.end(), plain.begin(), plain.end());
        spans_.push_back(span);
    }
    spans_.push_back(Span{static_cast<std::uint32_t>(arcs_.size()), static_cast<std::uint32_t>(arcs_.size())});
}

// Both branches stop at the first arc whose code point is not below the one asked for. With the
// code points a, c, c, d, asking for c gives the second arc and count 2; asking for b gives count
// 0 with a pointer that is not null, so callers must go by count.
LabelIndexedNetwork::Arc const* LabelIndexedNetwork::plain_arcs(StateId state, std::uint32_t code_point,
                                                                std::size_t& count) const
{
    count = 0;
    std::size_t const index = static_cast<std::uint32_t>(state);
    if (index + 1 >= spans_.size()) {
        return nullptr;
    }
    Arc const* first = arcs_.data() + spans_[index].plain;
    Arc const* const last = arcs_.data() + spans_[index + 1].begin;
    // Most states have a handful of plain arcs: a scan beats the search there.
    if (last - first > 8) {
        first =
            std::lower_bound(first, last, code_point, [](Arc const& arc, std::uint32_t c) { return arc.first < c; });
    } else {
        while (first != last && first->first < code_point) {
            ++first;
        }
    }
    Arc const* end = first;
    while (end != last && end->first == code_point) {
        ++end;
    }
    count = static_cast<std::size_t>(end - first);
    return first;
}

// One static label serves all misses, so the returned reference stays valid after the call. Error
// mode throws std::out_of_range, not nox::Exception, which matters to a caller's catch clauses.
InputLabel const& NetworkLabels::missing_input(std::int64_t label, MissingLabel missing) const
{
    static InputLabel const none;
    if (missing == MissingLabel::error) {
        std::ostringstream message;
        message << "input label " << label << " lies outside the network's input symbol table of " << inputs_.size()
                << " symbols";
        throw std::out_of_range(message.str());
    }
    return none;
}

// no_output is an accepted value and not a damaged label, so it gives the empty label even in
// error mode.
OutputLabel const& NetworkLabels::missing_output(std::int64_t label, MissingLabel missing) const
{
    static OutputLabel const none;
    if (missing == MissingLabel::error && label != no_output) {
        std::ostringstream message;
        message << "output label " << label << " lies outside the network's output symbol table of " << outputs_.size()
                << " symbols";
        throw std::out_of_range(message.str());
    }
    return none;
}

} // namespace nox::afst
