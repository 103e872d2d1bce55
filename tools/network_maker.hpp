#pragma once
// Networks in the layout the word lookup walks, built path by path as a
// trie over (input, output) label pairs, then minimised with each pair
// encoded as one label: a lexicon where a form has several analyses is no
// function, which the transducer determinisation refuses. The language-data
// tools make their lexicons with it, the tests and benchmarks their small
// networks. Symbol tables: "eps" 0, "EPS" 1, then every text in the order
// first used.

#include "core-afst/src/network_fwd.hpp"

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tools {

class NetworkMaker {
public:
    NetworkMaker();

    int start() const { return 0; }
    int add_state() { return network_.AddState(); }
    // A new arc from `from` to `to`.
    void add_arc(int from, std::string const& input, std::string const& output, int to);
    // The target of the first arc (from, input, output), made with a new
    // state when there is none yet: paths share their prefixes.
    int step(int from, std::string const& input, std::string const& output);
    void set_final(int state, float weight = 0.0f) { network_.SetFinal(state, fst::TropicalWeight(weight)); }

    // A path from the start state: one step per input text with the output
    // text of the same index ("eps" where `outputs` is shorter); the last
    // state is made final and returned.
    int add_path(std::vector<std::string> const& inputs, std::vector<std::string> const& outputs);

    // A lexicon entry: the form's code points, copied while form and stem
    // agree and written as "eps" afterwards, then an "EPS" arc writing the
    // rest of the stem and the tags ("walked", "walk+V-Past": w:w a:a l:l
    // k:k e:eps d:eps EPS:+V-Past).
    void add_entry(std::string const& form, std::string const& analysis);

    // A copy of the network as built, with its symbol tables.
    std::shared_ptr<nox::afst::Network> network() const;

    // The network minimised over encoded label pairs, determinised first
    // when asked (paths added only with step, add_path and add_entry are
    // already deterministic over pairs); the same pairs of texts, so the
    // same walks.
    nox::afst::Network finish(bool determinise) const;

private:
    nox::afst::Network network_;
    fst::SymbolTable inputs_{"lower"};
    fst::SymbolTable outputs_{"upper"};
    std::map<std::tuple<int, std::int64_t, std::int64_t>, int> arcs_;
};

} // namespace tools
