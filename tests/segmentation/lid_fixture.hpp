#pragma once
// An installation whose data folder holds a small identification network
// ("lid.fst"): a few dozen words, each answering a language code and a score.

#include "engine/engine.hpp"
#include "engine/engine_fixture.hpp"
#include "foundation/options.hpp"
#include "segmentation/language_identifier.hpp"
#include "support/lexicon_network.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmor_test {

// Two identifications of one text agree in every figure they report.
inline void expect_same_identification(nox::lid::SectionDetectionResult const& a,
                                       nox::lid::SectionDetectionResult const& b)
{
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.detected, b.detected);
    EXPECT_EQ(a.examined, b.examined);
    EXPECT_EQ(a.matched, b.matched);
    EXPECT_EQ(a.probability, b.probability);
    ASSERT_EQ(a.languages.size(), b.languages.size());
    for (auto const& [code, entry] : b.languages) {
        SCOPED_TRACE(code);
        ASSERT_EQ(a.languages.count(code), 1u);
        EXPECT_EQ(a.languages.at(code).score, entry.score);
        EXPECT_EQ(a.languages.at(code).count, entry.count);
        EXPECT_EQ(a.languages.at(code).weight, entry.weight);
    }
}

// Word -> answer; a word with several answers has several entries.
inline LexiconEntries const& lid_vocabulary()
{
    static LexiconEntries const entries = [] {
        LexiconEntries made;
        for (char const* word : {"the", "and", "is", "in", "dog", "house", "this", "that", "with", "was", "of"}) {
            made.emplace_back(word, "EN100");
        }
        for (char const* word : {"der", "die", "und", "ist", "das", "hund", "haus", "mit", "nicht", "ein", "für"}) {
            made.emplace_back(word, "DE100");
        }
        for (char const* word : {"le", "la", "et", "est", "chien", "maison", "avec", "une", "les"}) {
            made.emplace_back(word, "FR100");
        }
        made.emplace_back("in", "DE80");
        made.emplace_back("bi", "EN100"); // a clear lead resting on one word
        made.emplace_back("bi", "DE10");
        made.emplace_back("big", "EN10000");
        made.emplace_back("haus ", "NL100"); // a final word keeps its space
        made.emplace_back("e.g", "EN50");
        made.emplace_back("xyzzy", "XX5"); // a code outside every allowed set
        made.emplace_back("中文", "XX5");
        // Answers read as strtol reads them; too short ones are ignored.
        made.emplace_back("odd", "EN 7");
        made.emplace_back("odd", "DE-3");
        made.emplace_back("odd", "FRabc");
        made.emplace_back("odd", "E");
        return made;
    }();
    return entries;
}

struct LidInstallation : Installation {
    std::shared_ptr<nox::Engine> engine_;

    explicit LidInstallation(LexiconEntries const& vocabulary = lid_vocabulary())
    {
        EXPECT_TRUE(lexicon_network(vocabulary)->Write((zorvik / "lid.fst").string()));
        engine_ = engine();
    }

    std::shared_ptr<nox::lid::LIDStoreInterface> store(nlohmann::json options = nlohmann::json::object()) const
    {
        std::shared_ptr<nox::IOptions> map = std::make_shared<nox::Options>(std::move(options));
        return nox::lid::createStore(engine_.get(), map);
    }
};

} // namespace velmor_test
