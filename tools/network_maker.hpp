#pragma once
// Networks in the layout the word lookup walks, built path by path as a
// trie over (input, output) label pairs, then determinised and minimised
// with each pair encoded as one label: a lexicon where a form has several
// analyses is no function, which the transducer determinisation refuses.
// Symbol tables: "eps" 0, "EPS" 1, then every text in the order first used.

#include "core-afst/src/network_fwd.hpp"

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace tools {

class NetworkMaker {
public:
    NetworkMaker();

    int start() const { return 0; }
    int add_state() { return network_.AddState(); }
    // A new arc from `from` to `to`.
    void add_arc(int from, std::string const& input, std::string const& output, int to);
    // The target of the arc (from, input, output), made with a new state
    // when there is none yet: paths share their prefixes.
    int step(int from, std::string const& input, std::string const& output);
    void set_final(int state) { network_.SetFinal(state, fst::TropicalWeight::One()); }

    // A lexicon entry: the form's code points, copied while form and stem
    // agree and written as "eps" afterwards, then an "EPS" arc writing the
    // rest of the stem and the tags ("walked", "walk+V-Past": w:w a:a l:l
    // k:k e:eps d:eps EPS:+V-Past).
    void add_entry(std::string const& form, std::string const& analysis);

    // The network minimised over encoded label pairs, determinised first
    // when asked (paths added only with step and add_entry are already
    // deterministic over pairs); the same pairs of texts, so the same walks.
    nox::afst::Network finish(bool determinise) const;

private:
    nox::afst::Network network_;
    fst::SymbolTable inputs_{"lower"};
    fst::SymbolTable outputs_{"upper"};
    std::map<std::tuple<int, std::int64_t, std::int64_t>, int> arcs_;
};

} // namespace tools
