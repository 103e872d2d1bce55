// Lexicons as the network builder makes them: each entry a rule of letter
// arcs ending in a numbered "#end" marker that writes the tags, all rules
// united, determinised and minimised. Determinisation delays and regroups
// outputs (epsilon-input chains, "EPS" arcs at final states); the lookups
// must read the same analyses from the optimised network.

#include "core-afst/src/builder.hpp"
#include "lookup/cleaner_lookup.hpp"
#include "lookup/prepared_network.hpp"
#include "lookup/word_lookup.hpp"
#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct Entry {
    std::string word;
    std::string analysis;
};

// One rule per entry: letters copied while word and stem agree, then letters
// writing the rest of the stem (or nothing), then "#end" and the entry's
// number writing the tags.
std::shared_ptr<nox::afst::Network> build_lexicon(std::vector<Entry> const& entries)
{
    nox::afst::Builder builder;
    int number = 1;
    for (Entry const& entry : entries) {
        std::size_t const plus = entry.analysis.find('+');
        std::vector<std::string> const letters = velmor_test::code_points(entry.word);
        std::vector<std::string> const stem = velmor_test::code_points(entry.analysis.substr(0, plus));
        builder.open_rule();
        for (std::size_t i = 0; i < letters.size(); ++i) {
            builder.pushArc(letters[i], i < stem.size() ? stem[i] : std::string("eps"));
        }
        std::string tail;
        for (std::size_t i = letters.size(); i < stem.size(); ++i) {
            tail += stem[i];
        }
        tail += entry.analysis.substr(plus);
        builder.pushArc("#end" + std::to_string(number++), tail);
        builder.close_rule();
    }
    builder.applyUnion(0);
    builder.build(true);
    return builder.simple_copy();
}

std::vector<Entry> const entries = {
    {"walk", "walk+V+Inf"},
    {"walk", "walk+Nn+Sg"},
    {"walked", "walk+V+Past"},
    {"walks", "walk+V+3Sg"},
    {"went", "go+V+Past"},
    {"go", "go+V+Inf"},
    {"geese", "goose+Nn+Pl"},
    {"goose", "goose+Nn+Sg"},
    {"so", "so+Adv"},
    {"cool", "cool+Adj"},
    {"\u00E9t\u00E9", "\u00EAtre+V+PP"},
};

TEST(BuilderLexicon, WordLookupReadsTheOptimisedNetwork)
{
    auto const network = std::make_shared<nox::afst::AFst>(build_lexicon(entries));
    for (bool shared : {false, true}) {
        nox::afst::WordLookup lookup = shared ? nox::afst::WordLookup(nox::afst::prepare_network(network), nullptr)
                                              : nox::afst::WordLookup(network, nullptr);
        EXPECT_EQ(lookup.up("walk"), (Strings{"walk+Nn+Sg", "walk+V+Inf"}));
        EXPECT_EQ(lookup.up("walked"), Strings{"walk+V+Past"});
        EXPECT_EQ(lookup.up("went"), Strings{"go+V+Past"});
        EXPECT_EQ(lookup.up("go"), Strings{"go+V+Inf"});
        EXPECT_EQ(lookup.up("geese"), Strings{"goose+Nn+Pl"});
        EXPECT_EQ(lookup.up("\u00E9t\u00E9"), Strings{"\u00EAtre+V+PP"});
        EXPECT_EQ(lookup.up("wen"), Strings{});
        EXPECT_EQ(lookup.up("walke"), Strings{});
        std::string const text = "walked home";
        EXPECT_EQ(lookup.up(text.data(), text.data() + text.size(), nox::afst::WordLookup::end_on_space{}),
                  (nox::afst::WordLookup::RangeResults{{6, "walk+V+Past"}}));
    }
}

TEST(BuilderLexicon, EveryEntryIsFound)
{
    nox::afst::WordLookup lookup(nox::afst::prepare_network(std::make_shared<nox::afst::AFst>(build_lexicon(entries))),
                                 nox::afst::get_lowercase_converter());
    for (Entry const& entry : entries) {
        Strings const found = lookup.up(entry.word);
        EXPECT_NE(std::find(found.begin(), found.end(), entry.analysis), found.end()) << entry.word;
    }
    nox::afst::CleanerLookup cleaner(std::make_shared<nox::afst::AFst>(build_lexicon(entries)), nullptr);
    EXPECT_EQ(cleaner.up("coooool"), Strings{"cool+Adj+cleanup"});
}

} // namespace
