#pragma once
// Small networks for lookup tests, made arc by arc with symbol tables laid
// out as the network builder lays them out ("eps" 0, "EPS" 1, then every
// other text in the order first used).

#include "core-afst/src/afst.hpp"

#include <fst/vector-fst.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmor_test {

class NetworkMaker {
public:
    NetworkMaker();

    int start() const { return 0; }
    int add_state();
    void add_arc(int from, std::string const& input, std::string const& output, int to);
    void set_final(int state, float weight = 0.0f);

    // A path from the start state: one arc per input text with the output
    // text of the same index ("eps" where `outputs` is shorter), sharing arcs
    // already there with the same input and output and the same start; the
    // last state is made final. Returns that state.
    int add_path(std::vector<std::string> const& inputs, std::vector<std::string> const& outputs);

    // A lexicon entry as a lexicon spells it: one arc per code point of the
    // word; while word and stem agree the arc copies the letter, afterwards
    // it writes nothing; a last "EPS" arc writes the rest of the stem and
    // the tags. "walked" with "walk+V+Past" reads w:w a:a l:l k:k e:eps
    // d:eps EPS:+V+Past.
    void add_word(std::string const& word, std::string const& analysis);

    // A copy of the network with its symbol tables.
    std::shared_ptr<fst::StdVectorFst> network() const;

    // The network with its symbol tables, minimised when asked (the builder
    // hands out minimal networks), written out and read back: a network read
    // from a file lays its states out in order, as the engine's loaded
    // lexicons have them.
    std::shared_ptr<nox::afst::AFst> loaded(bool minimise) const;

private:
    fst::StdVectorFst network_;
    fst::SymbolTable inputs_;
    fst::SymbolTable outputs_;
    // The first arc of each (state, input, output), so that paths share
    // their prefixes without scanning a state's arcs.
    std::map<std::tuple<int, std::int64_t, std::int64_t>, int> first_arcs_;
};

// A lexicon word -> analysis per entry, each added with add_word.
using LexiconEntries = std::vector<std::pair<std::string, std::string>>;
std::shared_ptr<fst::StdVectorFst> lexicon_network(LexiconEntries const& entries);
// The same, loaded as the lookups take it.
std::shared_ptr<nox::afst::AFst> loaded_lexicon(LexiconEntries const& entries);

// The code points of a UTF-8 word, each as its own text.
std::vector<std::string> characters(std::string const& word);

} // namespace velmor_test
