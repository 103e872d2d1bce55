// Builds a language's lexicon network and its guesser network from a
// full-form listing.
//
//   make_lexicon TABLE OUT.fst GUESSER.fst [EXTRA.tsv ...] [--fill FILL.tsv ...] < LISTING
//
// LISTING holds lt-paradigm lines "lemma<tag><tag>...[+lemma<tag>...]:form".
// TABLE maps the analyser's tags onto part-of-speech tags and reading
// properties (see tools/english/apertium-tags.tsv); EXTRA files add entries
// written "form TAB stem+Pos+prop...". FILL files, written alike, add an
// entry only where the form has no reading of its coarse group yet ("Adj" of
// "Adj-Std"): readings a tagger model knows fill the gaps of the analyser
// without doubling a reading it has under another stem. Every form becomes one path of the
// lexicon (tools/network_maker.hpp); the guesser reads the endings of the
// same entries (tools/guesser.hpp).

#include "tools/guesser.hpp"
#include "tools/lexicon_table.hpp"
#include "tools/network_maker.hpp"

#include <chrono>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<std::string, std::string>; // form, analysis

// The coarse group of an analysis "stem+Pos-Sub+prop...": "Pos".
std::string group_of(std::string const& analysis)
{
    std::size_t const from = analysis.find('+') + 1;
    std::size_t const to = analysis.find_first_of("-+", from);
    return analysis.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Adds the entries of `fill` whose form has no entry of the same group.
void fill_gaps(std::set<Entry>& entries, std::vector<Entry> const& fill)
{
    std::set<Entry> groups; // form, group
    for (Entry const& entry : entries) {
        groups.emplace(entry.first, group_of(entry.second));
    }
    for (Entry const& entry : fill) {
        if (groups.count({entry.first, group_of(entry.second)}) == 0) {
            entries.insert(entry);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: make_lexicon TABLE OUT.fst GUESSER.fst [EXTRA.tsv ...] [--fill FILL.tsv ...] < LISTING\n";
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
        std::vector<Entry> fill;
        bool filling = false;
        for (int i = 4; i < argc; ++i) {
            if (std::string(argv[i]) == "--fill") {
                filling = true;
                continue;
            }
            for (Entry const& entry : tools::read_entries(argv[i])) {
                if (filling) {
                    fill.push_back(entry);
                } else {
                    entries.insert(entry);
                }
            }
        }
        fill_gaps(entries, fill);
        tools::NetworkMaker maker;
        for (Entry const& entry : entries) {
            maker.add_entry(entry.first, entry.second);
        }
        nox::afst::Network const network = maker.finish(false);
        if (!network.Write(argv[2])) {
            std::cerr << "make_lexicon: cannot write " << argv[2] << "\n";
            return 1;
        }
        auto const lexicon_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        nox::afst::Network const guesser = tools::make_guesser(entries);
        if (!guesser.Write(argv[3])) {
            std::cerr << "make_lexicon: cannot write " << argv[3] << "\n";
            return 1;
        }
        auto const ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "make_lexicon: " << argv[2] << ": " << entries.size() << " analyses (" << listed << " listed, "
                  << skipped << " left out), " << network.NumStates() << " states, " << lexicon_ms << " ms; " << argv[3]
                  << ": " << guesser.NumStates() << " states; " << ms << " ms in all\n";
    } catch (std::exception const& error) {
        std::cerr << "make_lexicon: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
