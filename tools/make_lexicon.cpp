// Builds a language's lexicon network from a full-form listing.
//
//   make_lexicon TABLE OUT.fst [EXTRA.tsv ...] < LISTING
//
// LISTING holds lt-paradigm lines "lemma<tag><tag>...[+lemma<tag>...]:form".
// TABLE maps the analyser's tags onto part-of-speech tags and reading
// properties (see tools/english/apertium-tags.tsv); EXTRA files add entries
// written "form TAB stem+Pos+prop...". Every form becomes one path that reads
// the form's code points and writes, while form and stem agree, the same
// letter; then nothing; a last "EPS" arc writes the rest of the stem and the
// tags. The word lookup walks such paths ("walked" -> "walk+V-Past").
//
// A lexicon where one form has several analyses is no function, so the
// network is determinised and minimised over encoded (input, output) label
// pairs: the paths are built as a trie (deterministic over pairs), then
// minimised with the pairs encoded as single labels.

#include "tools/lexicon_table.hpp"

#include "core-afst/src/network_fwd.hpp"

#include <fst/encode.h>
#include <fst/minimize.h>
#include <fst/vector-fst.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<std::string, std::string>; // form, analysis

class TrieBuilder {
public:
    TrieBuilder()
    {
        for (fst::SymbolTable* table : {&inputs_, &outputs_}) {
            table->AddSymbol("eps", 0);
            table->AddSymbol("EPS", 1);
        }
        network_.AddState();
        network_.SetStart(0);
    }

    void add(std::string const& form, std::string const& analysis)
    {
        std::size_t const plus = analysis.find('+');
        std::string const stem = analysis.substr(0, plus);
        std::vector<std::string> const letters = tools::code_points(form);
        std::vector<std::string> const stem_letters = tools::code_points(stem);
        std::size_t agree = 0;
        while (agree < letters.size() && agree < stem_letters.size() && letters[agree] == stem_letters[agree]) {
            ++agree;
        }
        std::string tail;
        for (std::size_t i = agree; i < stem_letters.size(); ++i) {
            tail += stem_letters[i];
        }
        if (plus != std::string::npos) {
            tail += analysis.substr(plus);
        }
        int state = 0;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            state = step(state, letters[i], i < agree ? letters[i] : std::string("eps"));
        }
        state = step(state, "EPS", tail.empty() ? std::string("eps") : tail);
        network_.SetFinal(state, fst::TropicalWeight::One());
    }

    nox::afst::Network finish()
    {
        nox::afst::Network network = network_;
        fst::EncodeMapper<fst::StdArc> encoder(fst::kEncodeLabels, fst::ENCODE);
        fst::Encode(&network, &encoder);
        fst::Minimize(&network);
        fst::Decode(&network, encoder);
        network.SetInputSymbols(&inputs_);
        network.SetOutputSymbols(&outputs_);
        return network;
    }

private:
    int step(int from, std::string const& input, std::string const& output)
    {
        auto const in = inputs_.AddSymbol(input);
        auto const out = outputs_.AddSymbol(output);
        auto const key = std::make_tuple(from, in, out);
        auto const found = arcs_.find(key);
        if (found != arcs_.end()) {
            return found->second;
        }
        int const to = network_.AddState();
        network_.AddArc(from, fst::StdArc(static_cast<int>(in), static_cast<int>(out), fst::TropicalWeight::One(), to));
        arcs_.emplace(key, to);
        return to;
    }

    nox::afst::Network network_;
    fst::SymbolTable inputs_{"lower"};
    fst::SymbolTable outputs_{"upper"};
    std::map<std::tuple<int, std::int64_t, std::int64_t>, int> arcs_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: make_lexicon TABLE OUT.fst [EXTRA.tsv ...] < LISTING\n";
        return 2;
    }
    auto const started = std::chrono::steady_clock::now();
    try {
        tools::TagTable const table = tools::read_tag_table(argv[1]);
        std::set<Entry> entries;
        std::size_t listed = 0;
        std::size_t skipped = 0;
        std::string line;
        while (std::getline(std::cin, line)) {
            ++listed;
            Entry entry;
            if (tools::analyser_entry(table, line, entry)) {
                entries.insert(entry);
            } else {
                ++skipped;
            }
        }
        for (int i = 3; i < argc; ++i) {
            for (Entry const& entry : tools::read_entries(argv[i])) {
                entries.insert(entry);
            }
        }
        TrieBuilder builder;
        for (Entry const& entry : entries) {
            builder.add(entry.first, entry.second);
        }
        nox::afst::Network const network = builder.finish();
        if (!network.Write(argv[2])) {
            std::cerr << "make_lexicon: cannot write " << argv[2] << "\n";
            return 1;
        }
        auto const ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "make_lexicon: " << argv[2] << ": " << entries.size() << " analyses (" << listed << " listed, "
                  << skipped << " left out), " << network.NumStates() << " states, " << ms << " ms\n";
    } catch (std::exception const& error) {
        std::cerr << "make_lexicon: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
