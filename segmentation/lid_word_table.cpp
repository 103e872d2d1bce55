/*
 * Flattens the identification network into plain arrays, so that a word is looked up by following
 * one state per code point. The constructor first checks each arc and collects letters and answer
 * texts, then numbers the language codes and shares equal answer sets between states. An arc the
 * arrays cannot represent makes it return early, with the table empty and not marked usable.
 * Lookup then reads only these arrays, and tables are shared between users of the same prepared
 * network.
 */
#include "segmentation/lid_word_table.hpp"

#include "core-afst/src/afst.hpp"
#include "foundation/shared_objects.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/walk_policies.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

namespace nox::lid {

namespace {

// States with at most this many letter arcs are scanned rather than searched.
constexpr std::uint32_t scanned_letters = 8;

} // namespace

LidWordTable::LidWordTable(std::shared_ptr<afst::PreparedNetwork const> network) : network_(std::move(network))
{
    if (!network_) {
        return;
    }
    afst::NetworkLabels const& labels = network_->labels();
    afst::Network const& fst = *network_->network()->network;
    std::size_t const states = static_cast<std::size_t>(fst.NumStates());
    // State numbers must fit 32 bits, and staying below the maximum means a target of -1, cast to
    // unsigned, never passes for a state.
    if (states >= std::numeric_limits<std::uint32_t>::max()) {
        return;
    }
    // Answer texts per state first, coded once the codes are known.
    std::vector<std::vector<std::string>> texts(states);
    std::vector<std::uint8_t> answered(states, 0);
    // State s owns the letters from letter_begin[s] up to letter_begin[s + 1]; the extra entry
    // closes the last state's range.
    std::vector<std::uint32_t> letter_begin(states + 1, 0);
    std::vector<Letter> letters;
    std::size_t arcs = 0;
    for (std::size_t state = 0; state < states; ++state) {
        // An upper bound for the letters, as arcs that end a word are not stored among them.
        arcs += fst.NumArcs(static_cast<int>(state));
    }
    letters.reserve(arcs);
    for (std::size_t state = 0; state < states; ++state) {
        letter_begin[state] = static_cast<std::uint32_t>(letters.size());
        for (fst::ArcIterator<afst::Network> arcs(fst, static_cast<int>(state)); !arcs.Done(); arcs.Next()) {
            fst::StdArc const& arc = arcs.Value();
            // The unsigned cast turns a negative label into a huge one, so one comparison covers
            // both ends of the range before the labels are used as indexes.
            if (static_cast<std::uint32_t>(arc.ilabel) >= labels.input_size() ||
                static_cast<std::uint32_t>(arc.olabel) >= labels.output_size()) {
                return; // the general walk raises an error for these
            }
            afst::InputLabel const& input = labels.input<afst::MissingLabel::error>(arc.ilabel);
            afst::OutputLabel const& output = labels.output<afst::MissingLabel::error>(arc.olabel);
            bool const writes_nothing =
                output.kind == afst::OutputLabel::blank || output.kind == afst::OutputLabel::epsilon;
            bool const target_exists = static_cast<std::size_t>(static_cast<std::uint32_t>(arc.nextstate)) < states;
            if (!input.taken) {
                continue; // never taken
            }
            // An arc that consumes nothing marks the end of a word. It is accepted only when it
            // leads to a final state without arcs of its own, and its output is the answer.
            if (input.epsilon) {
                if (!target_exists) {
                    continue; // leads nowhere
                }
                bool const final = labels.is_final(arc.nextstate);
                bool const leaves = fst.NumArcs(arc.nextstate) != 0;
                if (leaves) {
                    return; // the walk would go on after consuming nothing
                }
                if (!final) {
                    continue; // a dead end
                }
                if (!writes_nothing && output.kind != afst::OutputLabel::plain) {
                    return; // copies of the input
                }
                // Set even when the text is empty: a word answered without a language must stay
                // distinct from an unknown word.
                answered[state] = 1;
                std::string text = output.kind == afst::OutputLabel::plain ? std::string(output.text) : std::string();
                std::vector<std::string>& own = texts[state];
                // The same text reached over two arcs counts once. The comparison is on the text,
                // so "EN5" and "EN05" both stay.
                if (std::find(own.begin(), own.end(), text) == own.end()) {
                    own.push_back(std::move(text));
                }
                continue;
            }
            if (!input.plain) {
                return; // "??", classes, markers, broken labels
            }
            if (!target_exists) {
                continue;
            }
            if (!writes_nothing || labels.is_final(arc.nextstate)) {
                return; // answers that do not end in an "EPS" arc
            }
            // Only silent arcs to non-final states get here, so a word's answers depend on nothing
            // but the state it ends in.
            letters.push_back({input.first, static_cast<std::uint32_t>(arc.nextstate)});
        }
        auto const own = letters.begin() + letter_begin[state];
        // This state's letters are the tail of the array. Sorting them brings equal code points
        // together for the check below and allows the binary search in find().
        std::sort(own, letters.end(), [](Letter const& a, Letter const& b) { return a.code_point < b.code_point; });
        if (std::adjacent_find(own, letters.end(), [](Letter const& a, Letter const& b) {
                return a.code_point == b.code_point;
            }) != letters.end()) {
            return; // two ways on: no single state per word
        }
        // Checked after each state, before the size is cast to 32 bits as the next state's offset.
        if (letters.size() >= std::numeric_limits<std::uint32_t>::max()) {
            return;
        }
    }
    letter_begin[states] = static_cast<std::uint32_t>(letters.size());

    // Codes are gathered first and numbered afterwards, so the numbers follow byte order: DE, EN,
    // FR become 0, 1, 2 in whatever order the states use them.
    std::map<std::string, std::uint32_t> code_index;
    for (std::vector<std::string> const& own : texts) {
        for (std::string const& text : own) {
            if (text.size() >= 2) {
                code_index.emplace(text.substr(0, 2), 0);
            }
        }
    }
    for (auto& [code, index] : code_index) {
        index = static_cast<std::uint32_t>(codes_.size());
        codes_.push_back(code);
    }
    // States with one set of answers share it: set 0 is no answer at all,
    // set 1 an answer without a language.
    std::map<std::vector<std::pair<std::uint32_t, std::int32_t>>, std::uint32_t> sets;
    // Set n spans set_begin_[n] to set_begin_[n + 1], so three zeros make sets 0 and 1 empty and
    // start set 2 at 0.
    set_begin_ = {0, 0, 0};
    answer_set_.assign(states, 0);
    std::vector<std::pair<std::uint32_t, std::int32_t>> scored;
    for (std::size_t state = 0; state < states; ++state) {
        if (answered[state] == 0) {
            continue;
        }
        scored.clear();
        for (std::string const& text : texts[state]) {
            if (text.size() < 2) {
                continue; // an answer, but no language
            }
            // As the general path reads it: strtol over the text after the
            // code, cut to 32 bits.
            long const score = std::strtol(text.c_str() + 2, nullptr, 10);
            scored.emplace_back(code_index[text.substr(0, 2)], static_cast<std::int32_t>(score));
        }
        if (scored.empty()) {
            answer_set_[state] = 1;
            continue;
        }
        // Sorted so that states listing the same answers in a different order find the same set.
        std::sort(scored.begin(), scored.end());
        auto found = sets.find(scored);
        if (found == sets.end()) {
            for (auto const& [code, score] : scored) {
                answers_.push_back({code, score});
            }
            set_begin_.push_back(static_cast<std::uint32_t>(answers_.size()));
            // The new end is already pushed, hence the 2: the first real set makes four entries
            // and gets number 2. With two answers it spans 0 to 2.
            found = sets.emplace(scored, static_cast<std::uint32_t>(set_begin_.size() - 2)).first;
        }
        answer_set_[state] = found->second;
    }
    letter_begin_ = std::move(letter_begin);
    letters_ = std::move(letters);
    letters_.shrink_to_fit();
    answers_.shrink_to_fit();
    set_begin_.shrink_to_fit();
    // A network without a start state gives -1, which becomes a number beyond every state and is
    // refused in find().
    start_ = static_cast<std::uint32_t>(fst.Start());
    // Set last, once no early return is left, so a usable table is a complete one.
    usable_ = true;
}

// Returns false for an unknown word. True with an empty range means the word is known but names no
// language. The range points into the table and is valid only as long as the table lives.
bool LidWordTable::find(char const* begin, char const* end, Answer const*& first, Answer const*& last) const
{
    first = last = nullptr;
    std::size_t const states = answer_set_.size();
    std::uint32_t state = start_;
    // Also catches a table that was not usable: it has no states, so nothing is ever found in it.
    if (state >= states) {
        return false;
    }
    afst::Utf8Input const input{begin, end};
    char const* at = begin;
    while (at != end) {
        Letter const* from = letters_.data() + letter_begin_[state];
        Letter const* to = letters_.data() + letter_begin_[state + 1];
        // Bytes remain but no letter leads on, so the word is unknown and needs no further
        // decoding.
        if (from == to) {
            return false;
        }
        char const* after = nullptr;
        std::uint32_t const code_point = input.peek(at, after);
        at = after;
        Letter const* found = nullptr;
        if (static_cast<std::uint32_t>(to - from) <= scanned_letters) {
            for (Letter const* letter = from; letter != to; ++letter) {
                if (letter->code_point == code_point) {
                    found = letter;
                    break;
                }
            }
        } else {
            Letter const* const lower = std::lower_bound(
                from, to, code_point, [](Letter const& a, std::uint32_t value) { return a.code_point < value; });
            if (lower != to && lower->code_point == code_point) {
                found = lower;
            }
        }
        if (found == nullptr) {
            return false;
        }
        state = found->target;
    }
    // The whole word is consumed. An empty word gets here at once and receives the start state's
    // answers.
    std::uint32_t const set = answer_set_[state];
    first = answers_.data() + set_begin_[set];
    last = answers_.data() + set_begin_[set + 1];
    return set != 0;
}

std::size_t LidWordTable::memory_bytes() const
{
    // Counts reserved capacity rather than used size; the prepared network the table holds is not
    // included.
    std::size_t bytes = letter_begin_.capacity() * sizeof(std::uint32_t) + letters_.capacity() * sizeof(Letter) +
                        answer_set_.capacity() * sizeof(std::uint32_t) + set_begin_.capacity() * sizeof(std::uint32_t) +
                        answers_.capacity() * sizeof(Answer);
    for (std::string const& code : codes_) {
        bytes += sizeof(std::string) + code.capacity();
    }
    return bytes;
}

std::shared_ptr<LidWordTable const> shared_word_table(std::shared_ptr<afst::PreparedNetwork const> network)
{
    // One table per prepared network in the process; a live entry holds its
    // network, so its address names no other network meanwhile.
    static WeakRegistry<afst::PreparedNetwork const*, LidWordTable const> tables;
    // Taken before the pointer is moved into the new table below, which still needs the key.
    afst::PreparedNetwork const* const key = network.get();
    if (key == nullptr) {
        return nullptr;
    }
    if (auto live = tables.find(key)) {
        return live;
    }
    // The result is returned whether usable or not, so the caller has to ask the table.
    return tables.keep(key, std::make_shared<LidWordTable const>(std::move(network)));
}

} // namespace nox::lid
