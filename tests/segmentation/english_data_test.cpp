// The English language data that scripts/make-english.sh makes at set-up
// time (build/languages), loaded through the library: the language module,
// the lexicon through the document's lookup chain and the tokenizer rules
// with their statuses. The tagger over real text is tested beside it
// (english_tagging_test.cpp).

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/options.hpp"
#include "foundation/pos_table.hpp"
#include "lookup/language_module.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "segmentation/hmm_model.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/tokenizer.hpp"

#include "english_engine.hpp"
#include "support/sentence_layout.hpp"

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmor_test::english;
using velmor_test::english_data_folder;

std::string pos_of(std::string const& answer)
{
    std::size_t const plus = answer.find('+');
    return answer.substr(plus + 1, answer.find('+', plus + 1) - plus - 1);
}

TEST(EnglishData, LanguageLoadsWithEveryResource)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    nox::LanguageModuleData const& data = *english().module().data;
    EXPECT_EQ(english().module().name, "english");
    EXPECT_EQ(data.morph_chain.size(), 2u);
    EXPECT_EQ(data.not_found.size(), 1u);
    EXPECT_FALSE(data.hmm->emission.empty());
    EXPECT_FALSE(data.hmm->start.empty());
    EXPECT_FALSE(data.hmm->transition.empty());
    // The set-up compiled the rules: the cache is read, nothing compiled.
    EXPECT_NE(data.tokenizer_rules, nullptr);
    EXPECT_TRUE(data.owns_tokenizer_rules);
    EXPECT_EQ(data.compiled_tokenizer, nullptr);
    EXPECT_NE(data.abbreviations.find("Mr\\."), std::string::npos);
    EXPECT_NE(data.apostrophes.find("n't"), std::string::npos);
    EXPECT_NE(data.measures.find("kg"), std::string::npos);
}

// Every tag of the tagger model is a tag of the part-of-speech table: a tag
// the table does not know would become id 0 and never match a reading.
TEST(EnglishData, TaggerModelTagsAreTableTags)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    nox::core::hmm::Resource const& hmm = *english().module().data->hmm;
    for (auto const& [id, probability] : hmm.start) {
        EXPECT_NE(id, 0u) << "a start tag outside the part-of-speech table";
        EXPECT_GT(probability, 0.0f);
    }
    for (auto const& [key, probability] : hmm.emission) {
        std::string const tag = key.substr(key.rfind("^^") + 2);
        ASSERT_NE(nox::language::pos_table::id(tag), 0u) << key;
    }
    for (char const* key : {"the^^Det-Std", "dog^^Nn-Sg", "walked^^V-Past", ".^^Punct-Sent", ",^^Punct-Comma",
                            "to^^Part-Inf", "dummy^^Nn-Sg", "dummy^^V-Past"}) {
        EXPECT_EQ(hmm.emission.count(key), 1u) << key;
    }
}

// The parts of speech the lexicon, the guesser and the token map give are
// all tags the tagger model has transitions into; a tag it lacks would lose
// every choice (its probabilities would be the unseen 1e-13).
TEST(EnglishData, LexiconTagsAreTaggerModelTags)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    nox::LanguageModuleData const& data = *english().module().data;
    std::set<std::uint32_t> model_tags;
    for (auto const& [key, probability] : data.hmm->transition) {
        model_tags.insert(static_cast<std::uint32_t>(key & 0xFFFFFFFFu));
    }
    std::set<std::string> tags;
    for (char const* file : {"english.fst", "english-guess.fst"}) {
        std::unique_ptr<fst::StdVectorFst> network(fst::StdVectorFst::Read((english_data_folder / file).string()));
        ASSERT_NE(network, nullptr) << file;
        ASSERT_NE(network->OutputSymbols(), nullptr) << file;
        for (auto const& item : *network->OutputSymbols()) {
            std::string const text = item.Symbol();
            if (text.find('+') != std::string::npos) {
                tags.insert(pos_of(text));
            }
        }
    }
    EXPECT_GT(tags.size(), 20u);
    for (auto const& [status, text] : data.token_map) {
        if (text[0] == '+') {
            tags.insert(text.substr(1));
        }
    }
    for (std::string const& tag : tags) {
        EXPECT_EQ(model_tags.count(nox::language::pos_table::id(tag)), 1u) << tag;
    }
}

struct LookupCase {
    std::string word;
    std::vector<std::string> answers; // each must be among the chain's answers
};

TEST(EnglishData, WordsHaveTheirReadings)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    auto const document = english().document();
    std::vector<LookupCase> const cases = {
        {"walked", {"walk+V-Past", "walk+V-PaPart"}},
        {"walks", {"walk+V-Pres-3-Sg", "walk+Nn-Pl"}},
        {"dogs", {"dog+Nn-Pl"}},
        {"barking", {"bark+V-PrPart"}},
        {"The", {"the+Det-Std"}}, // through the lower-casing link
        {"the", {"the+Det-Std"}},
        {"happier", {"happy+Adj-Comp"}},
        {"was", {"be+V-Past"}},
        {"is", {"be+V-Pres-3-Sg"}},
        {"could", {"can+Aux-Fin"}},
        {"can't", {"can+Aux-Fin+neg"}},
        {"to", {"to+Prep-Std", "to+Part-Inf"}},
        {"'s", {"'s+Part-Poss", "be+V-Pres-3-Sg"}},
        {"n't", {"not+Adv-Std+neg"}},
        {"thee", {"thee+Pron-Pers"}},
        {"unto", {"unto+Prep-Std+archaic"}},
        {"cometh", {"come+V-Pres-3-Sg+archaic"}},
        {"hath", {"have+V-Pres-3-Sg+archaic"}},
        {"his", {"his+Det-Poss+poss"}},
        {"and", {"and+Conj-Coord"}},
        {"if", {"if+Conj-Sub"}},
        {"quickly", {"quickly+Adv-Std"}},
        {"Smith", {"Smith+Prop-Std+fam"}},
        {"London", {"London+Prop-Std+place"}},
    };
    for (LookupCase const& c : cases) {
        std::vector<std::string> const answers = document->lookup_chain->lookup(c.word);
        for (std::string const& expected : c.answers) {
            EXPECT_NE(std::find(answers.begin(), answers.end(), expected), answers.end())
                << c.word << " lacks " << expected << " among " << ::testing::PrintToString(answers);
        }
        for (std::string const& answer : answers) {
            EXPECT_NE(nox::language::pos_table::id(pos_of(answer)), 0u) << c.word << ": " << answer;
        }
    }
    EXPECT_TRUE(document->lookup_chain->lookup("xqzvw").empty());
}

// Unknown words get the readings of their longest known ending, with the
// stem changed as the lexicon's forms with that ending change it.
TEST(EnglishData, GuesserReadsEndings)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    auto const document = english().document();
    std::vector<LookupCase> const cases = {
        {"blorfed", {"blorf+V-Past+guess", "blorf+V-PaPart+guess"}},
        {"blorfing", {"blorf+V-PrPart+guess"}},
        {"glimbied", {"glimby+V-Past+guess"}},
        {"snorkelations", {"snorkelation+Nn-Pl+guess"}},
        {"frumptiously", {"frumptiously+Adv-Std+guess"}},
        {"Blorfed", {"blorf+V-Past+guess"}}, // looked up lower-cased
    };
    for (LookupCase const& c : cases) {
        EXPECT_TRUE(document->lookup_chain->lookup(c.word).empty()) << c.word;
        std::vector<std::string> const answers = document->lookup_chain->guess(c.word);
        for (std::string const& expected : c.answers) {
            EXPECT_NE(std::find(answers.begin(), answers.end(), expected), answers.end())
                << c.word << " lacks " << expected << " among " << ::testing::PrintToString(answers);
        }
        for (std::string const& answer : answers) {
            EXPECT_NE(nox::language::pos_table::id(pos_of(answer)), 0u) << c.word << ": " << answer;
            EXPECT_EQ(answer.substr(answer.size() - 6), "+guess") << answer;
        }
    }
    // Only the longest ending counts: "-ations" gives no verb reading of "-s".
    for (std::string const& answer : document->lookup_chain->guess("snorkelations")) {
        EXPECT_EQ(pos_of(answer), "Nn-Pl") << answer;
    }
}

struct TokenCase {
    std::string literal;
    std::string pos;      // first reading's tag after tokenizing ("" for none)
    std::string property; // a property the token has ("" for none)
    std::uint64_t flags;  // flag bits the token has
};

// Token kinds come from the statuses of the rule file: punctuation,
// apostrophes, decimals, measures, abbreviations, e-mail and web addresses.
TEST(EnglishData, RuleStatusesClassifyTokens)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    auto const document = english().document();
    std::string const text = "Mr. Smith's dog didn't bark at 5.30 p.m., \"Go!\" (20kg of 50% wheat) "
                             "cost $5 -- mail john.doe@example.com or see www.example.org/kjv today.";
    auto* const sentence = new nox::Sentence(0, static_cast<std::uint32_t>(text.size()));
    document->annotations->push_back(sentence);
    ASSERT_TRUE(nox::tokenize(*document, text.data(), text.data() + text.size()));
    std::vector<nox::Token*> const tokens = velmor_test::tokens_in(*sentence);
    std::vector<TokenCase> const expected = {
        {"Mr", "", "", 0},
        {".", "Punct-Sent", "", nox::token_flag::no_lookup},
        {"Smith", "", "", 0},
        {"'", "Punct-Quote", "", nox::token_flag::apostrophe},
        {"s", "", "", 0},
        {"dog", "", "", 0},
        {"didn", "", "", 0},
        {"'", "Punct-Quote", "", nox::token_flag::apostrophe},
        {"t", "", "", 0},
        {"bark", "", "", 0},
        {"at", "", "", 0},
        {"5.30", "Num", "_not_a_noun_", 0},
        {"p.m.", "", "abbrev", 0},
        {",", "Punct-Comma", "", nox::token_flag::no_lookup},
        {"\"", "Punct-Quote", "", nox::token_flag::no_lookup},
        {"Go", "", "", 0},
        {"!", "Punct-Sent", "", nox::token_flag::no_lookup},
        {"\"", "Punct-Quote", "", nox::token_flag::no_lookup},
        {"(", "Punct-Open", "", nox::token_flag::no_lookup},
        {"20", "Num", "", nox::token_flag::readings_fixed},
        {"kg", "Nn-Sym", "unit", nox::token_flag::readings_fixed},
        {"of", "", "", 0},
        {"50", "Num", "", nox::token_flag::readings_fixed},
        {"%", "Nn-Sym", "unit", nox::token_flag::readings_fixed},
        {"wheat", "", "", 0},
        {")", "Punct-Close", "", nox::token_flag::no_lookup},
        {"cost", "", "", 0},
        {"$", "Nn-Sym", "currency", 0},
        {"5", "Num", "", 0},
        {"--", "Punct-Line", "", nox::token_flag::no_lookup},
        {"mail", "", "", 0},
        {"john.doe@example.com", "", "e-mail", 0},
        {"or", "", "", 0},
        {"see", "", "", 0},
        {"www.example.org/kjv", "Url", "internet", 0},
        {"today", "", "", 0},
        {".", "Punct-Sent", "", nox::token_flag::no_lookup},
    };
    std::ostringstream got;
    for (nox::Token const* token : tokens) {
        got << "[" << token->literal << "]";
    }
    ASSERT_EQ(tokens.size(), expected.size()) << got.str();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        nox::Token const& token = *tokens[i];
        TokenCase const& e = expected[i];
        EXPECT_EQ(token.literal, e.literal) << i << " " << got.str();
        EXPECT_EQ(text.substr(token.begin, token.end - token.begin), token.literal) << token.literal;
        EXPECT_EQ(token.morph_data.empty() ? std::string() : token.morph_data[0].pos, e.pos) << token.literal;
        if (!e.property.empty()) {
            EXPECT_EQ(token.properties.count(e.property), 1u) << token.literal << " lacks " << e.property;
        }
        EXPECT_EQ(token.flags & e.flags, e.flags) << token.literal;
    }
}

// Every token of the analysed document.
std::vector<nox::Token*> analysed_tokens(nox::Blackboard& document)
{
    std::vector<nox::Token*> tokens;
    for (nox::Annotation* annotation : *document.annotations) {
        if (annotation->type == nox::annotation_sentence) {
            for (nox::Token* token : velmor_test::tokens_in(*static_cast<nox::Sentence*>(annotation))) {
                tokens.push_back(token);
            }
        }
    }
    return tokens;
}

// Words broken at a line end and joined again: every token spans what it
// reads in the document, an apostrophe suffix after a joined word as well;
// a rest with digits is not joined; a combining mark joins with its letters.
TEST(EnglishData, JoinedWordsSpanTheirText)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    struct Case {
        std::string text;
        std::vector<std::string> tokens; // "literal [begin,end)"
    };
    std::vector<Case> const cases = {
        {"the tool-\nmaker's bench.", {"the [0,3)", "toolmaker [4,15)", "'s [15,17)", "bench [18,23)", ". [23,24)"}},
        {"the tool-\nmaker\xE2\x80\x99s bench.",
         {"the [0,3)", "toolmaker [4,15)", "'s [15,19)", "bench [20,25)", ". [25,26)"}},
        {"the tool-\r\nmaker'll go.", {"the [0,3)", "toolmaker [4,16)", "'ll [16,19)", "go [20,22)", ". [22,23)"}},
        {"the tool-\nmaker's", {"the [0,3)", "toolmaker [4,15)", "'s [15,17)"}},
        {"We saw checks-\ncb402e9d here.",
         {"We [0,2)", "saw [3,6)", "checks [7,13)", "- [13,14)", "cb402e9d [15,23)", "here [24,28)", ". [28,29)"}},
        {"We re-\nsu\xCC\x81me it.", {"We [0,2)", "res\xC3\xBAme [3,13)", "it [14,16)", ". [16,17)"}},
    };
    for (Case const& c : cases) {
        auto const document = english().analysed(c.text);
        std::vector<std::string> got;
        for (nox::Token const* token : analysed_tokens(*document)) {
            got.push_back(token->literal + " [" + std::to_string(token->begin) + "," + std::to_string(token->end) +
                          ")");
        }
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

struct StemCase {
    std::string text;
    std::string literal; // a token of the text, whole the stem of its readings
};

// A '+' inside a token is part of its literal: the literal is the stem whole
// and the part of speech one of the table's. Each text with its control
// without the '+'.
TEST(EnglishData, PlusInsideATokenStaysInItsStem)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    std::vector<StemCase> const cases = {
        {"Write to a+b@gmail.com today.", "a+b@gmail.com"},
        {"Write to ab@gmail.com today.", "ab@gmail.com"},
        {"Write to x+y+z@example.org today.", "x+y+z@example.org"},
        {"Write to xyz@example.org today.", "xyz@example.org"},
        {"Use --proto =https,+http here.", "https,+http"},
        {"Use --proto =https,http here.", "https,http"},
        {"Build with C++ and g++ or c++ here.", "+"},
        {"Build with C and g or c here.", "C"},
        {"Then a+b is c.", "+"},
        {"Then ab is c.", "ab"},
    };
    for (StemCase const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const document = english().analysed(c.text);
        bool seen = false;
        for (nox::Token const* token : analysed_tokens(*document)) {
            ASSERT_FALSE(token->morph_data.empty()) << token->literal;
            for (nox::MorphData const& reading : token->morph_data) {
                EXPECT_NE(reading.pos_id, 0u) << token->literal << ": " << reading.pos << " " << reading.stem;
                if (token->literal == c.literal) {
                    EXPECT_EQ(reading.stem, c.literal) << reading.pos;
                }
            }
            seen = seen || token->literal == c.literal;
        }
        EXPECT_TRUE(seen) << "no token " << c.literal;
    }
}

// Every part of speech the analysis gives is a tag of the table (which the
// rule language knows), also on tokens the analysis makes itself: the "."
// split from an unknown abbreviation, web addresses, symbols and numbers.
TEST(EnglishData, EveryReadingHasATableTag)
{
    SKIP_WITHOUT_ENGLISH_DATA();
    for (std::string const text : {
             "We met Xyzq. The dog barked at 5.30 p.m. in the U.S. today.",
             "Ask Gen. Smith, Prof. Jones etc. The end.",
             "See https://example.com/a/b and www.example.org or mail a+b@gmail.com (or not) [1] {x} <y> #3 |z| "
             "a/b = c * d.",
             "It costs $5 -- 20kg of 50% wheat; 3.14 and 10-20 too... \"Go!\" 'no' \xE2\x80\x94 \xC2\xA9 2024.",
         }) {
        SCOPED_TRACE(text);
        auto const document = english().analysed(text);
        for (nox::Token const* token : analysed_tokens(*document)) {
            for (nox::MorphData const& reading : token->morph_data) {
                EXPECT_NE(nox::language::pos_table::id(reading.pos), 0u) << token->literal << ": " << reading.pos;
                EXPECT_EQ(reading.pos_id, nox::language::pos_table::id(reading.pos)) << token->literal;
            }
        }
    }
}

} // namespace
