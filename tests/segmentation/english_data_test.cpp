// The English language data that scripts/make-english.sh makes at set-up
// time (build/languages), loaded through the library: the language module,
// the lexicon through the document's lookup chain, the tokenizer rules with
// their statuses, and the tagger model over real text (the King James Bible
// of build/bench-data). Every test skips when the data were not made (and
// fails under CI, where the set-up must have made them).

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/engine.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/options.hpp"
#include "foundation/pos_table.hpp"
#include "lookup/language_module.hpp"
#include "lookup/morph_data_descriptor.hpp"
#include "segmentation/hmm_tagger.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/tokenizer.hpp"

#include "support/document_fixture.hpp"
#include "support/sentence_layout.hpp"
#include "support/set_up_data.hpp"

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const data_folder = VELMOR_ENGLISH_DATA_DIR;
fs::path const kjv_file = VELMOR_BENCH_DATA_DIR "/kjv.txt";

#define SKIP_WITHOUT_DATA() VELMOR_REQUIRE_SET_UP_FILE(data_folder / "english.language", "scripts/make-english.sh")

// One engine over the data folder for the whole program.
class English {
public:
    English()
        : engine_(std::make_shared<nox::Engine>(std::make_shared<nox::Options>(
              nlohmann::json{{"root_path", data_folder.string()}, {"zorvik", data_folder.string()}})))
    {
        auto const options = std::make_shared<nox::Options>(nlohmann::json{{"language", "english"}});
        module_ = engine_->get_language_module(options);
        handle_ = std::make_shared<nox::api::Analyzer>(engine_, module_, options);
    }

    nox::LanguageModule const& module() const { return *module_; }

    // A document of the language, given its analyzer.
    std::unique_ptr<nox::Blackboard> document() const
    {
        auto document = velmor_test::LanguageEngine::document(*handle_);
        document->set_analyzer(handle_->analyzer);
        return document;
    }

    // A document of `text` analysed by the analyzer with the document
    // options given.
    std::unique_ptr<nox::Blackboard> analysed(std::string const& text,
                                              nlohmann::json options = nlohmann::json::object()) const
    {
        auto document = velmor_test::LanguageEngine::document(*handle_, std::move(options));
        EXPECT_TRUE(handle_->analyzer->generate(*document, text.data(), text.size()));
        return document;
    }

private:
    std::shared_ptr<nox::Engine> engine_;
    std::shared_ptr<nox::LanguageModule> module_;
    std::shared_ptr<nox::api::Analyzer> handle_;
};

English const& english()
{
    static English const instance;
    return instance;
}

std::string pos_of(std::string const& answer)
{
    std::size_t const plus = answer.find('+');
    return answer.substr(plus + 1, answer.find('+', plus + 1) - plus - 1);
}

// A sentence of the document over text[from, to), tokenised, its tokens
// looked up through the document's lookup chain (the guessers for words the
// lexicon lacks) as the dictionary lookup does for tokens the tokenizer left
// open.
nox::Sentence* analysed_sentence(nox::Blackboard& document, std::string const& text, std::size_t from, std::size_t to)
{
    auto* const sentence = new nox::Sentence(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
    document.annotations->push_back(sentence);
    nox::tokenize(document, text.data() + from, text.data() + to);
    for (nox::Token* token : velmor_test::tokens_in(*sentence)) {
        if ((token->flags & (nox::token_flag::no_lookup | nox::token_flag::readings_fixed)) != 0 ||
            !token->morph_data.empty()) {
            continue;
        }
        std::vector<std::string> answers = document.lookup_chain->lookup(token->literal);
        if (answers.empty()) {
            answers = document.lookup_chain->guess(token->literal);
        }
        nox::assign_afst_results_token_obj(token, answers);
    }
    return sentence;
}

TEST(EnglishData, LanguageLoadsWithEveryResource)
{
    SKIP_WITHOUT_DATA();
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
    SKIP_WITHOUT_DATA();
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
    SKIP_WITHOUT_DATA();
    nox::LanguageModuleData const& data = *english().module().data;
    std::set<std::uint32_t> model_tags;
    for (auto const& [key, probability] : data.hmm->transition) {
        model_tags.insert(static_cast<std::uint32_t>(key & 0xFFFFFFFFu));
    }
    std::set<std::string> tags;
    for (char const* file : {"english.fst", "english-guess.fst"}) {
        std::unique_ptr<fst::StdVectorFst> network(fst::StdVectorFst::Read((data_folder / file).string()));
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
    SKIP_WITHOUT_DATA();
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
    SKIP_WITHOUT_DATA();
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
    SKIP_WITHOUT_DATA();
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
    SKIP_WITHOUT_DATA();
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
    SKIP_WITHOUT_DATA();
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
    SKIP_WITHOUT_DATA();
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

// Verses of the text file, each without its leading verse number.
std::vector<std::string> kjv_verses(std::size_t count)
{
    std::ifstream in(kjv_file);
    std::vector<std::string> verses;
    std::string line;
    while (verses.size() < count && std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || line[at] < '0' || line[at] > '9') {
            continue; // a book or chapter heading, or an empty line
        }
        at = line.find(' ', at);
        verses.push_back(line.substr(at + 1));
    }
    return verses;
}

// Genesis 1-3: every word token gets a reading, nearly all from the
// lexicon; after tagging each token keeps readings of one tag, and
// hand-checked words carry the tag a reader gives them.
TEST(EnglishData, TaggedKingJamesChapters)
{
    SKIP_WITHOUT_DATA();
    VELMOR_REQUIRE_SET_UP_FILE(kjv_file, "scripts/make-bench-data.sh");
    std::vector<std::string> const verses = kjv_verses(80);
    ASSERT_EQ(verses.size(), 80u);
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::string const& verse : verses) {
        ranges.emplace_back(text.size(), text.size() + verse.size());
        text += verse + "\n";
    }
    auto const document = english().document();
    std::vector<nox::Sentence*> sentences;
    for (auto const& [from, to] : ranges) {
        sentences.push_back(analysed_sentence(*document, text, from, to));
    }
    std::size_t words = 0;
    std::size_t found = 0;   // readings of the lexicon or the guesser
    std::size_t guessed = 0; // of the guesser
    for (nox::Sentence* sentence : sentences) {
        for (nox::Token* token : velmor_test::tokens_in(*sentence)) {
            if ((token->flags & nox::token_flag::no_lookup) == 0) {
                ++words;
                found += token->morph_data.empty() ? 0 : 1;
                auto const& properties =
                    token->morph_data.empty() ? std::vector<std::string>() : token->morph_data[0].properties;
                guessed += std::count(properties.begin(), properties.end(), "guess") != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(found * 100, words * 99) << found << " of " << words << " words found";
    EXPECT_LT(guessed * 100, words * 3) << guessed << " of " << words << " words guessed";
    EXPECT_GT(guessed, 0u); // "firmament", "Eden" ...

    ASSERT_TRUE(nox::core::hmm::can_execute(*document));
    nox::core::hmm::execute(*document);
    std::map<std::string, std::map<std::string, int>> tags_of; // lower-case word -> tag -> count
    for (nox::Sentence* sentence : sentences) {
        for (nox::Token* token : velmor_test::tokens_in(*sentence)) {
            ASSERT_FALSE(token->morph_data.empty()) << token->literal;
            std::set<std::uint32_t> ids;
            for (nox::MorphData const& reading : token->morph_data) {
                ids.insert(reading.pos_id);
            }
            EXPECT_EQ(ids.size(), 1u) << token->literal;
            EXPECT_NE(*ids.begin(), 0u) << token->literal << " " << token->morph_data[0].pos;
            std::string word = token->literal;
            std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
            ++tags_of[word][token->morph_data[0].pos];
        }
    }
    // The tag each of these words carries most often.
    std::map<std::string, std::string> const expected = {
        {"the", "Det-Std"}, {"and", "Conj-Coord"}, {"of", "Prep-Std"},    {"god", "Prop-Std"},  {"lord", "Prop-Std"},
        {"said", "V-Past"}, {"was", "V-Past"},     {"created", "V-Past"}, {"earth", "Nn-Sg"},   {"waters", "Nn-Pl"},
        {"light", "Nn-Sg"}, {"good", "Adj-Std"},   {"it", "Pron-Pers"},   {"his", "Det-Poss"},  {"upon", "Prep-Std"},
        {"be", "V-Inf"},    {"made", "V-Past"},    {".", "Punct-Sent"},   {",", "Punct-Comma"}, {"day", "Nn-Sg"},
        {"let", "V-Inf"},   {"every", "Det-Std"},  {"seed", "Nn-Sg"},     {"fruit", "Nn-Sg"},   {"that", "Conj-Sub"},
    };
    for (auto const& [word, tag] : expected) {
        auto const found_word = tags_of.find(word);
        ASSERT_NE(found_word, tags_of.end()) << word;
        auto const& counts = found_word->second;
        auto const best = std::max_element(counts.begin(), counts.end(),
                                           [](auto const& a, auto const& b) { return a.second < b.second; });
        EXPECT_EQ(best->first, tag) << word << " " << ::testing::PrintToString(counts);
    }
}

// Each sentence's tokens of an analysed document: literal and the tag kept.
using TaggedSentence = std::vector<std::pair<std::string, std::string>>;

std::vector<TaggedSentence> tagged_sentences(nox::Blackboard const& document)
{
    std::vector<TaggedSentence> sentences;
    for (nox::Annotation* annotation : *document.annotations) {
        if (annotation->type != nox::annotation_sentence) {
            continue;
        }
        TaggedSentence& tagged = sentences.emplace_back();
        for (nox::Token* token : velmor_test::tokens_in(*static_cast<nox::Sentence*>(annotation))) {
            tagged.emplace_back(token->literal, token->morph_data.empty() ? "" : token->morph_data[0].pos);
        }
    }
    return sentences;
}

// The tag of the first token of `tokens` with the literal, or "none".
std::string tag_of(TaggedSentence const& tokens, std::string const& literal)
{
    for (auto const& [text, tag] : tokens) {
        if (text == literal) {
            return tag;
        }
    }
    return "none";
}

// A sentence keeps its tags after any text: symbols, paths, web addresses
// and brackets before it in its segment (no path is lost to products of 0),
// and a name seen in an earlier sentence (the lookup cache answers as the
// lexicon does); and before any text, in particular text the splitter first
// leaves in the sentence (a quotation after its '.', the next sentence after
// an abbreviation), so that whether it is a header is told by the sentence
// alone, as its tokens stand before any lookup (a number read as a noun, an
// abbreviation that gives up its '.', words joined at an apostrophe); and
// when the fixer joins it from two parts. Each case against its control, the
// sentence alone.
TEST(EnglishData, SentencesKeepTheirTagsAfterAnyText)
{
    SKIP_WITHOUT_DATA();
    std::string const use = "Use it for the list of the people who wrote the program and the date when they made it.";
    TaggedSentence const use_tags = {
        {"list", "Nn-Sg"}, {"program", "Nn-Sg"}, {"date", "Nn-Sg"}, {"when", "Adv-Int-Rel"}};
    struct Case {
        std::string before;
        std::string sentence;
        TaggedSentence expected;
        std::string after = {};   // text after the sentence (with no text before it)
        std::string written = {}; // the sentence as the document writes it, if not as `sentence`
    };
    std::vector<Case> const cases = {
        {"Use it (see below) (or above) (or not)", use, use_tags},
        {"Open /a/b/c/d/README and read", use, use_tags},
        {"See https://example.com/a/b and https://example.org/c/d", use, use_tags},
        {"Build with C++ and g++ or c++", use, use_tags},
        {"Inc. <https://fsf.org/>",
         "Everyone is permitted to copy and distribute verbatim copies of this license document",
         {{"permitted", "V-PaPart"},
          {"copy", "V-Inf"},
          {"distribute", "V-Inf"},
          {"copies", "Nn-Pl"},
          {"document", "Nn-Sg"}}},
        {"Gomorrah and Admah fell.",
         "Then Gomorrah and Admah fell.",
         {{"Gomorrah", "Prop-Std"}, {"Admah", "Prop-Std"}}},
        {"",
         "THE LAND OF QUILLFEATHER IS FAR.",
         {{"QUILLFEATHER", "Nn-Sg"}, {"LAND", "Nn-Sg"}},
         "\"Vindrel\" is what she said."},
        {"",
         "Set to \xE2\x80\x9CThe Death of the Son.\xE2\x80\x9D",
         {{"Son", "Nn-Sg"}, {"Death", "Nn-Sg"}},
         "A Psalm by David."},
        // A sentence that is no header stays none before a header.
        {"", "Here is the Son of Man.", {{"Son", "Prop-Std"}}, "\"THE END OF ALL.\""},
        // Cut after an abbreviation whose '.' ends the sentence.
        {"", "Copyright 2001 S3 Graphics, Inc.", {{"Graphics", "Nn-Pl"}}, "It is here."},
        {"", "Copyright 1999 Silicon Graphics Inc.", {{"Graphics", "Nn-Pl"}}, "All rights reserved."},
        {"", "Written by Acme Graphics Co.", {{"Graphics", "Nn-Pl"}}, "It is free."},
        {"", "Made for the Dental Association Ltd.", {{"Dental", "Adj-Std"}, {"Association", "Nn-Sg"}}, "It is old."},
        {"", "Why we can't Sell Graphics.", {{"Graphics", "Prop-Std"}}, "\"Vindrel\" is what she said."},
        // Joined: a given name at a paragraph's end, a family name next.
        {"", "S3 Graphics, by John Smith.", {{"Graphics", "Nn-Pl"}}, "", "S3 Graphics, by John\n\nSmith."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.before.empty() ? c.sentence : c.before);
        std::vector<TaggedSentence> const alone = tagged_sentences(*english().analysed(c.sentence));
        ASSERT_EQ(alone.size(), 1u);
        TaggedSentence const& control = alone.front();
        std::string const sentence = c.written.empty() ? c.sentence : c.written;
        std::string const text = c.before.empty() ? sentence + " " + c.after : c.before + " " + sentence;
        std::vector<TaggedSentence> const after = tagged_sentences(*english().analysed(text));
        ASSERT_FALSE(after.empty());
        // The sentence's tokens: the last ones of the text, or the first.
        TaggedSentence all;
        for (TaggedSentence const& sentence : after) {
            all.insert(all.end(), sentence.begin(), sentence.end());
        }
        ASSERT_GE(all.size(), control.size());
        auto const first = c.before.empty() ? all.begin() : all.end() - static_cast<std::ptrdiff_t>(control.size());
        TaggedSentence const tokens(first, first + static_cast<std::ptrdiff_t>(control.size()));
        for (auto const& [literal, tag] : c.expected) {
            EXPECT_EQ(tag_of(control, literal), tag) << literal << " alone";
            EXPECT_EQ(tag_of(tokens, literal), tag) << literal << " with the text";
        }
        // The first word may start the sentence in one and not the other. An
        // abbreviation that ends the sentence before the next one stands
        // there without its '.', and is read as the abbreviation alone.
        for (std::size_t i = 1; i < control.size(); ++i) {
            if (i + 1 == control.size() && tokens[i].first + "." == control[i].first) {
                EXPECT_EQ(tokens[i].second, control[i].second) << i;
                continue;
            }
            EXPECT_EQ(tokens[i], control[i]) << i;
        }
    }
}

// An exact decoding over the model's tables: logarithms of the tables'
// probabilities added in double precision, with the tagger's segments, ties
// and fallback readings. The tags it chooses for one segment.
std::vector<std::uint32_t> exact_tags(nox::core::hmm::Resource const& model, std::vector<nox::Token*> const& segment)
{
    auto const log_of = [](float p) { return std::log(static_cast<double>(p)); };
    auto const emission = [&](nox::Token const& token, nox::MorphData const& reading) {
        auto found = model.emission.find(token.literal + "^^" + reading.pos);
        if (found == model.emission.end()) {
            found = model.emission.find("dummy^^" + reading.pos);
        }
        return log_of(found != model.emission.end() ? found->second : model.unseen);
    };
    auto const start = [&](std::uint32_t tag) {
        auto const found = model.start.find(tag);
        return log_of(found != model.start.end() ? found->second : model.unseen);
    };
    auto const transition = [&](std::uint32_t from, std::uint32_t to) {
        auto const found = model.transition.find(nox::core::hmm::detail::make_transition_id(from, to));
        return log_of(found != model.transition.end() ? found->second : model.unseen);
    };
    double const none = -std::numeric_limits<double>::infinity();
    // Per column: tag -> (score, predecessor).
    std::vector<std::map<std::uint32_t, std::pair<double, std::uint32_t>>> columns;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        nox::Token const& token = *segment[i];
        auto& column = columns.emplace_back();
        if (i == 0) {
            for (nox::MorphData const& reading : token.morph_data) {
                column.try_emplace(reading.pos_id, start(reading.pos_id) + emission(token, reading), 0u);
            }
            continue;
        }
        for (nox::MorphData const& reading : token.morph_data) {
            column.try_emplace(reading.pos_id, none, 0u);
        }
        auto const& before = columns[i - 1];
        for (nox::MorphData const& earlier : segment[i - 1]->morph_data) {
            double const prev = before.at(earlier.pos_id).first;
            for (nox::MorphData const& reading : token.morph_data) {
                double const score = emission(token, reading) + transition(earlier.pos_id, reading.pos_id) + prev;
                auto& candidate = column.at(reading.pos_id);
                if (candidate.first <= score) {
                    candidate = {score, earlier.pos_id};
                }
            }
        }
    }
    std::vector<std::uint32_t> tags(segment.size(), 0);
    if (columns.back().empty()) {
        return tags;
    }
    double best = none;
    for (auto const& [tag, candidate] : columns.back()) {
        best = std::max(best, candidate.first);
    }
    for (auto const& [tag, candidate] : columns.back()) {
        if (candidate.first == best) {
            tags.back() = tag;
            break;
        }
    }
    for (std::size_t i = segment.size() - 1; i > 0; --i) {
        tags[i - 1] = columns[i].at(tags[i]).second;
    }
    return tags;
}

// The segments the tagger cuts a sentence into.
std::vector<std::vector<nox::Token*>> segments_of(nox::Sentence& sentence)
{
    static std::uint32_t const punctuation = nox::language::pos_table::get_root_pos_id("Punct");
    std::vector<std::vector<nox::Token*>> segments(1);
    for (nox::Token* token : velmor_test::tokens_in(sentence)) {
        if ((token->flags & nox::token_flag::markup) != 0) {
            continue;
        }
        segments.back().push_back(token);
        std::size_t const count = segments.back().size();
        if (count >= 30 && (count == 50 || nox::has_pos(token, punctuation))) {
            segments.emplace_back();
        }
    }
    if (segments.back().empty()) {
        segments.pop_back();
    }
    return segments;
}

// Man pages (the set-up's English paragraphs of them, full of symbols,
// paths and web addresses): the tagger chooses what an exact decoding over
// the same tables chooses, in (nearly) every sentence.
TEST(EnglishData, TaggerChoosesTheExactDecodingOnManPages)
{
    SKIP_WITHOUT_DATA();
    fs::path const man_pages = VELMOR_BENCH_DATA_DIR "/lid/EN.txt";
    VELMOR_REQUIRE_SET_UP_FILE(man_pages, "scripts/make-lid.sh");
    std::ifstream in(man_pages);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto const document = english().analysed(text, {{"hmm", false}});
    nox::core::hmm::Resource const& model = *english().module().data->hmm;
    std::size_t sentences = 0;
    std::size_t differing = 0;
    std::size_t tokens = 0;
    for (nox::Annotation* annotation : *document->annotations) {
        if (annotation->type != nox::annotation_sentence) {
            continue;
        }
        auto& sentence = *static_cast<nox::Sentence*>(annotation);
        // Cut before tagging, which may take a token's punctuation reading.
        std::vector<std::vector<nox::Token*>> const segments = segments_of(sentence);
        std::vector<std::uint32_t> expected;
        for (std::vector<nox::Token*> const& segment : segments) {
            // The fallback reading the tagger gives a token without any.
            if (segment.size() > 1) {
                for (nox::Token* token : segment) {
                    if (token->morph_data.empty()) {
                        token->morph_data.emplace_back("Nn-Std", token->literal, 1.0);
                    }
                }
            }
            std::vector<std::uint32_t> const tags = exact_tags(model, segment);
            expected.insert(expected.end(), tags.begin(), tags.end());
        }
        nox::core::hmm::tag_sentence(model, sentence);
        std::size_t at = 0;
        bool same = true;
        for (std::vector<nox::Token*> const& segment : segments) {
            for (nox::Token* token : segment) {
                ++tokens;
                if (!token->morph_data.empty() && token->morph_data[0].pos_id != expected[at]) {
                    same = false;
                }
                ++at;
            }
        }
        ++sentences;
        differing += same ? 0 : 1;
    }
    std::cout << "tagging: " << differing << " of " << sentences << " sentences (" << tokens
              << " tokens) differ from the exact decoding\n";
    EXPECT_GT(sentences, 1000u);
    EXPECT_LE(differing * 1000, sentences) << differing << " of " << sentences;
}

} // namespace
