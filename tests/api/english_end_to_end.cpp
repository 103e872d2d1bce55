// English analysed end to end through the exported C API only: this program
// includes the public header and links libvelmor.so, nothing of the library's
// inside. Its data are made at set-up (scripts/make-english.sh into
// build/languages, scripts/make-bench-data.sh into build/bench-data); the
// tests skip while they are missing (and fail under CI).

#include "english_host.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace english_host;
using nlohmann::json;

// The first 400 KB of a Bible text (enough for every kind of verse, quick
// under the sanitizers): sentences and tokens cover it, every token's offsets
// slice it to the token's literal, every word carries a reading and nearly
// every word is in the lexicon (the others carry only the guesser's readings,
// marked "guess"): under 5% (4.0% of the KJV words, 3.1% of the WEB ones,
// mostly names and words of the Bible the analyser lacks: "tabernacle").
void expect_bible_covered(char const* name)
{
    fs::path const file = bench_data_folder / name;
    VELMOR_REQUIRE_SET_UP_FILE(file, "scripts/make-bench-data.sh");
    std::string text = read_file(file);
    std::size_t const cut = text.find('\n', std::min<std::size_t>(text.size(), 400000));
    text.resize(cut == std::string::npos ? text.size() : cut + 1);
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    Analysed analysed(english, text);
    ASSERT_NE(analysed.result, nullptr);
    ASSERT_FALSE(analysed.tree.at("sentences").empty());
    expect_covers(text, analysed.tree);

    std::size_t words = 0;
    std::size_t without = 0;
    std::size_t guessed = 0;
    for (auto const& sentence : tokens_of(analysed.tree)) {
        for (TokenView const& token : sentence) {
            if (!std::isalpha(static_cast<unsigned char>(token.literal[0]))) {
                continue;
            }
            ++words;
            if (token.readings.empty()) {
                ++without;
            }
            if (std::all_of(token.readings.begin(), token.readings.end(),
                            [](json const& reading) { return reading.size() > 2 && reading.at(2) == "guess"; })) {
                ++guessed;
            }
        }
    }
    EXPECT_GT(words, 50000U);
    EXPECT_EQ(without, 0U) << without << " of " << words << " words without a reading";
    EXPECT_LT(guessed * 100, words * 5) << guessed << " of " << words << " words not in the lexicon";
}

TEST(EnglishEndToEnd, KingJamesBibleIsCoveredByTokens)
{
    REQUIRE_ENGLISH();
    expect_bible_covered("kjv.txt");
}

// Curly quotes and apostrophes, present-day spelling.
TEST(EnglishEndToEnd, WorldEnglishBibleIsCoveredByTokens)
{
    REQUIRE_ENGLISH();
    expect_bible_covered("web.txt");
}

// Hand-checked sentences: each "literal/POS" names a token of the sentence
// (in order, others may lie between) and the part of speech of its first
// reading, the one the tagger chose; a bare "literal" only asks for the token
// with some reading (its tag is one the data get wrong: "up-to-date" has
// only the guesser's readings and comes out V-Pres).
TEST(EnglishEndToEnd, HandCheckedSentences)
{
    REQUIRE_ENGLISH();
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    std::vector<Case> const cases = {
        {"Mr. Smith's dog didn't bark at 5.30 p.m.",
         {"Mr./Prop-Std", "Smith/Prop-Std", "'s/Part-Poss", "dog/Nn-Sg", "did/V-Past", "n't/Adv-Std", "bark/V-Inf",
          "at/Prep-Std", "5.30/Num", "p.m./Nn-Std"}},
        {"\"I am tired,\" she said.",
         {"\"/Punct-Quote", "I/Pron-Pers", "am/V-Pres", ",/Punct-Comma", "\"/Punct-Quote", "she/Pron-Pers",
          "said/V-Past", "./Punct-Sent"}},
        {"The road is 12 km long and the box weighs 3.5 kg.",
         {"road/Nn-Sg", "is/V-Pres-3-Sg", "12/Num", "km/Nn-Sg", "and/Conj-Coord", "box/Nn-Sg", "weighs/V-Pres-3-Sg",
          "3.5/Num", "kg/Nn-Sg"}},
        {"It was a well-known fact.", {"It/Pron-Pers", "was/V-Past", "a/Det-Std", "fact/Nn-Sg"}},
        {"See https://www.example.org/index.html for details.",
         {"See/V-Inf", "https://www.example.org/index.html/Url", "for/Prep-Std", "details/Nn-Pl"}},
        {"The e-mail john.smith@example.com is mine.",
         {"The/Det-Std", "e-mail/Nn-Sg", "john.smith@example.com/Nn-Sg", "is/V-Pres-3-Sg"}},
        {"In the beginning God created the heaven and the earth.",
         {"In/Prep-Std", "the/Det-Std", "God/Prop-Std", "created/V-Past", "heaven/Nn-Sg", "and/Conj-Coord",
          "earth/Nn-Sg"}},
        {"And the LORD said unto Moses, Go in unto Pharaoh.",
         {"LORD/Prop-Std", "said/V-Past", "unto/Prep-Std", "Moses/Prop-Std", ",/Punct-Comma", "Go/V-Inf"}},
        {"She walked home.", {"She/Pron-Pers", "walked/V-Past", "./Punct-Sent"}},
        {"The dog barked at the cat at 5 p.m. on Tuesday.",
         {"dog/Nn-Sg", "at/Prep-Std", "cat/Nn-Sg", "5/Num", "p.m./Nn-Std", "on/Prep-Std", "Tuesday/Prop-Std",
          "./Punct-Sent"}},
        {"She ran 10 km in 45 minutes.",
         {"ran/V-Past", "10/Num", "km/Nn-Sg", "in/Prep-Std", "45/Num", "minutes/Nn-Pl"}},
        {"\"Where are you going?\" asked the old man.",
         {"\"/Punct-Quote", "Where/Adv-Int-Rel", "are/V-Pres", "you/Pron-Pers", "going/V-PrPart", "?/Punct-Sent",
          "\"/Punct-Quote", "asked/V-Past", "old/Adj-Std", "man/Nn-Sg"}},
        {"My brother-in-law lives in a two-storey house.",
         {"My/Det-Poss", "brother-in-law/Nn-Sg", "two-storey/Adj-Std", "house/Nn-Sg"}},
        {"The well-known author wrote a best-selling novel.",
         {"well-known/Adj-Std", "author/Nn-Sg", "wrote/V-Past", "best-selling/Adj-Std", "novel/Nn-Sg"}},
        {"Is it up-to-date? The x-ray was so-called evidence.",
         {"up-to-date", "x-ray/Nn-Sg", "was/V-Past", "so-called/Adj-Std", "evidence/Nn-Sg"}},
        {"Write to jane.doe@example.org today.",
         {"Write/V-Inf", "to/Prep-Std", "jane.doe@example.org/Nn-Sg", "today/Adv-Std"}},
        {"Visit http://www.example.com/news today.", {"http://www.example.com/news/Url", "today/Adv-Std"}},
        {"Send an e-mail to info@example.org before Friday.",
         {"Send/V-Inf", "an/Det-Std", "e-mail/Nn-Sg", "to/Prep-Std", "info@example.org/Nn-Sg", "before/Prep-Std",
          "Friday/Prop-Std"}},
        {"It costs $20 or \u20AC15.",
         {"costs/V-Pres-3-Sg", "$/Nn-Sym", "20/Num", "or/Conj-Coord", "\u20AC/Nn-Sym", "15/Num"}},
        {"He was born in 1990 and moved to London in 2005.",
         {"was/V-Past", "born/V-PaPart", "1990/Num", "moved/V-Past", "to/Prep-Std", "London/Prop-Std", "2005/Num"}},
        {"I can't believe it's already 3 o'clock.",
         {"can't/Aux-Fin", "believe/V-Inf", "it/Pron-Pers", "'s/V-Pres-3-Sg", "already/Adv-Std", "3/Num",
          "o'clock/Adv-Std"}},
        {"I want to go home before the end of March.",
         {"want/V-Pres", "to/Part-Inf", "go/V-Inf", "end/Nn-Sg", "of/Prep-Std", "March/Prop-Std"}},
        {"They went to the market on Friday morning.",
         {"went/V-Past", "to/Prep-Std", "market/Nn-Sg", "Friday/Prop-Std", "morning/Nn-Sg"}},
        {"She has to leave at 7 o'clock in January.",
         {"has/V-Pres-3-Sg", "to/Part-Inf", "leave/V-Inf", "7/Num", "o'clock/Adv-Std", "January/Prop-Std"}},
        {"The children played happily in the garden.",
         {"children/Nn-Pl", "played/V-Past", "happily/Adv-Std", "garden/Nn-Sg"}},
        {"Dr. Brown will see you now.",
         {"Dr./Prop-Std", "Brown/Prop-Std", "will/Aux-Fin", "see/V-Inf", "you/Pron-Pers", "now/Adv-Std"}},
        {"She bought 2.5 kg of apples and 500 g of cheese.",
         {"bought/V-Past", "2.5/Num", "kg/Nn-Sg", "of/Prep-Std", "apples/Nn-Pl", "500/Num", "g/Nn-Sg", "cheese/Nn-Sg"}},
        {"The economy grew by 3% last year.",
         {"economy/Nn-Sg", "grew/V-Past", "by/Prep-Std", "3/Num", "%/Nn-Sym", "last/Adj-Std", "year/Nn-Sg"}},
        {"We walked along the river, talking quietly.",
         {"walked/V-Past", "along/Prep-Std", "river/Nn-Sg", ",/Punct-Comma", "talking/V-PrPart", "quietly/Adv-Std"}},
        {"He quickly opened the door and left.",
         {"quickly/Adv-Std", "opened/V-Past", "door/Nn-Sg", "and/Conj-Coord", "left/V-Past"}},
        {"Jesus wept.", {"Jesus/Prop-Std", "wept/V-Past", "./Punct-Sent"}},
        {"God said, \u201CLet there be light,\u201D and there was light.",
         {"said/V-Past", "\u201C/Punct-Quote", "Let/V-Inf", "be/V-Inf", "light/Nn-Sg", "\u201D/Punct-Quote",
          "was/V-Past"}},
        {"\"Don't touch that!\" she shouted.",
         {"n't/Adv-Std", "touch/V-Inf", "!/Punct-Sent", "she/Pron-Pers", "shouted/V-Past"}},
        // Names no lexicon knows: inside a sentence, and at its start when
        // the lower-case word is unknown too.
        {"The report was signed by Okafor and Brannigan.", {"Okafor/Prop-Std", "and/Conj-Coord", "Brannigan/Prop-Std"}},
        {"Tesch met Whitfield in Carrollton.",
         {"Tesch/Prop-Std", "met/V-Past", "Whitfield/Prop-Std", "in/Prep-Std", "Carrollton/Prop-Std"}},
        {"Quickly he left.", {"Quickly/Adv-Std", "he/Pron-Pers"}},
        {"The use of COBOL cripples the mind.", {"of/Prep-Std", "COBOL/Prop-Std"}},
        {"It happened in the 21st century.", {"21st/Num", "century/Nn-Sg"}},
        // Closed-class words with the readings the tagger model counts.
        {"He stayed because it rained, although nobody asked.",
         {"stayed/V-Past", "because/Conj-Sub", "rained/V-Past", "although/Conj-Sub", "nobody/Nn-Sg"}},
        {"Whether you like it or not, many people want more money.",
         {"Whether/Conj-Sub", "many/Adj-Std", "people/Nn-Pl", "want/V-Pres", "more/Adj-Comp", "money/Nn-Sg"}},
        {"Few of them came, since several were ill.",
         {"Few/Adj-Std", "came/V-Past", "since/Conj-Sub", "several/Adj-Std", "were/V-Past"}},
    };
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    for (Case const& entry : cases) {
        SCOPED_TRACE(entry.text);
        Analysed analysed(english, entry.text);
        ASSERT_NE(analysed.result, nullptr);
        expect_covers(entry.text, analysed.tree);
        std::vector<TokenView> tokens;
        for (auto const& sentence : tokens_of(analysed.tree)) {
            tokens.insert(tokens.end(), sentence.begin(), sentence.end());
        }
        std::string seen;
        for (TokenView const& token : tokens) {
            seen += " " + token.literal + "/" +
                    (token.readings.empty() ? std::string("-") : token.readings.at(0).at(1).get<std::string>());
        }
        std::size_t next = 0;
        for (std::string const& expected : entry.expected) {
            std::size_t const slash = expected.rfind('/');
            bool const has_pos = slash != std::string::npos && slash + 1 < expected.size() && slash > 0 &&
                                 std::isupper(static_cast<unsigned char>(expected[slash + 1]));
            std::string const literal = has_pos ? expected.substr(0, slash) : expected;
            std::string const pos = has_pos ? expected.substr(slash + 1) : std::string();
            while (next < tokens.size() && tokens[next].literal != literal) {
                ++next;
            }
            if (next == tokens.size()) {
                ADD_FAILURE() << "no token '" << literal << "' in order; tokens:" << seen;
                break;
            }
            TokenView const& token = tokens[next++];
            ASSERT_FALSE(token.readings.empty()) << literal << " has no reading; tokens:" << seen;
            if (!pos.empty()) {
                EXPECT_EQ(token.readings.at(0).at(1).get<std::string>(), pos) << literal << "; tokens:" << seen;
            }
        }
    }
}

// The licence notice of the GPL-3: its sentence after the web address keeps
// the tags it has alone (a web address and angle brackets in the segment
// once brought every path to 0, and the ties chose).
TEST(EnglishEndToEnd, LicenceNoticeAfterAWebAddress)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    std::string const notice = "Everyone is permitted to copy and distribute verbatim copies of this license document, "
                               "but changing it is not allowed.";
    // The last tokens of the text's tokens: literal/tag.
    auto const tags_of = [&english](std::string const& text, std::size_t count) {
        Analysed analysed(english, text);
        std::vector<std::string> tags;
        for (auto const& sentence : tokens_of(analysed.tree)) {
            for (TokenView const& token : sentence) {
                tags.push_back(
                    token.literal + "/" +
                    (token.readings.empty() ? std::string("-") : token.readings.at(0).at(1).get<std::string>()));
            }
        }
        return tags.size() < count
                   ? tags
                   : std::vector<std::string>(tags.end() - static_cast<std::ptrdiff_t>(count), tags.end());
    };
    std::vector<std::string> const alone = tags_of(notice, 1000);
    // The words after the first as a reader tags them.
    std::vector<std::string> const expected = {"is/V-Pres-3-Sg", "permitted/V-PaPart", "to/Part-Inf",
                                               "copy/V-Inf",     "and/Conj-Coord",     "distribute/V-Inf"};
    ASSERT_GT(alone.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(alone.begin() + 1, alone.begin() + 1 + static_cast<std::ptrdiff_t>(expected.size())),
        expected);
    for (char const* before :
         {"Copyright (C) 2007 Free Software Foundation, Inc. <https://fsf.org/>\n", "Inc. <https://fsf.org/> "}) {
        SCOPED_TRACE(before);
        std::vector<std::string> after = tags_of(before + notice, alone.size());
        ASSERT_EQ(after.size(), alone.size());
        // The first word may start its sentence in one text and not in the other.
        after.front() = alone.front();
        EXPECT_EQ(after, alone);
    }
}

// Where sentences end around initials, abbreviations, quotes and numbered
// items: each case's text is its sentences joined by one space or line feed.
// (A numbered item inside a line, "tap. 2. Close", still ends its sentence
// after the number.)
TEST(EnglishEndToEnd, HandCheckedSentenceBoundaries)
{
    REQUIRE_ENGLISH();
    struct Case {
        std::vector<std::string> sentences;
        char separator;
    };
    std::vector<Case> const cases = {
        {{"He quoted T. S. Eliot and John F. Kennedy.", "Then he slept."}, ' '},
        {{"The novel by R. K. Narayan won a prize."}, ' '},
        {{"Who is D.B. Cooper, and where is he now?"}, ' '},
        {{"She studied at M.I.T.", "The next year she left."}, ' '},
        {{"He moved to Washington, D.C.", "His wife stayed."}, ' '},
        {{"The case went to the D.C. Circuit on Dec. 3 last year."}, ' '},
        {{"They sell tools, paint, etc.", "The shop opens at nine."}, ' '},
        {{"He works for Acme Inc.", "The company is small."}, ' '},
        {{"\"Stop the car.\"", "He got out."}, ' '},
        {{"\u201CStop the car.\u201D", "He got out."}, ' '},
        {{"She said, 'I am leaving.'", "Nobody answered."}, ' '},
        {{"Open the tap.", "2. Close the valve.", "3. Wait an hour."}, '\n'},
    };
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    for (Case const& entry : cases) {
        std::string text;
        for (std::string const& sentence : entry.sentences) {
            text += (text.empty() ? "" : std::string(1, entry.separator)) + sentence;
        }
        SCOPED_TRACE(text);
        Analysed analysed(english, text);
        ASSERT_NE(analysed.result, nullptr);
        std::vector<std::string> found;
        for (json const& sentence : analysed.tree.at("sentences")) {
            auto const begin = sentence.at(1).get<std::size_t>();
            found.push_back(text.substr(begin, sentence.at(2).get<std::size_t>() - begin));
        }
        EXPECT_EQ(found, entry.sentences);
    }
}

// The sentences and tokens of a result JSON: offsets, literals and readings.
json structure_of(json const& tree)
{
    json out = json::array();
    for (json const& sentence : tree.at("sentences")) {
        json tokens = json::array();
        for (json const& annotation : sentence.at(3)) {
            if (annotation.at(0).get<int>() == token_type) {
                tokens.push_back({annotation.at(1), annotation.at(2), annotation.at(3), annotation.at(5)});
            }
        }
        out.push_back({sentence.at(1), sentence.at(2), tokens});
    }
    return out;
}

TEST(EnglishEndToEnd, ResultJsonRoundTripsThroughJsonInput)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    std::string const text = "\"Come here,\" said Mr. Smith. The 3 km walk (in the rain) tired him out!\n"
                             "Write to jane.doe@example.org or see https://example.org/a?b=1 today.";
    Analysed first(english, text, R"({"id": "round-trip"})");
    ASSERT_NE(first.result, nullptr);
    Analysed again(english, first.written, R"({"input_type": "json"})");
    ASSERT_NE(again.result, nullptr);
    EXPECT_EQ(structure_of(again.tree), structure_of(first.tree));
    EXPECT_EQ(again.tree.at("language"), first.tree.at("language"));
}

TEST(EnglishEndToEnd, BadAndEmptyInput)
{
    REQUIRE_ENGLISH();
    English english;
    ASSERT_NE(english.analyzer, nullptr);
    struct Case {
        char const* name;
        std::string text;
        char const* message; // naming the first malformed byte
    };
    Case const invalid[] = {
        {"a stray continuation byte", "The dog \x80 barked.", "Invalid utf8 character at byte 8."},
        {"a byte never used in UTF-8", "The dog \xff barked.", "Invalid utf8 character at byte 8."},
        {"an overlong form", "The dog \xc0\xaf barked.", "Invalid utf8 character at byte 8."},
        {"in a later sentence", "The dog barked. It ran \xff\xff off.", "Invalid utf8 character at byte 23."},
        // A text that ends inside a sequence names where the sequence starts.
        {"two bytes cut short by the text's end", "The dog \xc3", "Invalid utf8 character at byte 8."},
        {"three bytes cut short by the text's end", "The dog barked. It \xe2\x82",
         "Invalid utf8 character at byte 19."},
        {"four bytes cut short by the text's end", "The dog \xf0\x9f\x98", "Invalid utf8 character at byte 8."},
    };
    for (Case const& entry : invalid) {
        SCOPED_TRACE(entry.name);
        nox_exception error = no_error();
        EXPECT_EQ(nox_api_analyze_document(english.analyzer, entry.text.data(), entry.text.size(), nullptr, 0, &error),
                  nullptr);
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(message_of(error), entry.message);
    }

    // A surrogate written in UTF-8 is refused too, though under another
    // record (code 2, "Invalid code point").
    std::string const surrogate = "The dog \xed\xa0\x80 barked.";
    nox_exception error = no_error();
    EXPECT_EQ(nox_api_analyze_document(english.analyzer, surrogate.data(), surrogate.size(), nullptr, 0, &error),
              nullptr);
    EXPECT_NE(error.code, 0);

    // The empty text, given as "" or as NULL with length 0, is a document
    // without sentences, not an error.
    for (char const* empty : {"", static_cast<char const*>(nullptr)}) {
        SCOPED_TRACE(empty == nullptr ? "NULL" : "\"\"");
        nox_exception error = no_error();
        nox_object* result = nox_api_analyze_document(english.analyzer, empty, 0, nullptr, 0, &error);
        ASSERT_NE(result, nullptr) << message_of(error);
        EXPECT_EQ(error.code, 0);
        std::size_t length = 0;
        char const* written = nox_api_get_result_json_buffer(result, &length, &error);
        ASSERT_NE(written, nullptr);
        EXPECT_TRUE(json::parse(std::string(written, length)).at("sentences").empty());
        EXPECT_EQ(nox_api_dec_ref(result, &error), 0);
    }
}

TEST(EnglishEndToEnd, HandlesMayBeReleasedInAnyOrder)
{
    REQUIRE_ENGLISH();
    auto* english = new English;
    ASSERT_NE(english->analyzer, nullptr);
    std::string const text = "The dog barked.";
    nox_exception error = no_error();
    nox_object* result = nox_api_analyze_document(english->analyzer, text.data(), text.size(), nullptr, 0, &error);
    ASSERT_NE(result, nullptr) << message_of(error);
    nox_api_add_ref(result, &error);
    EXPECT_EQ(nox_api_dec_ref(result, &error), 1);
    delete english; // engine and analyzer handles reach 0; the result keeps them
    std::size_t length = 0;
    char const* written = nox_api_get_result_json_buffer(result, &length, &error);
    ASSERT_NE(written, nullptr) << message_of(error);
    EXPECT_NE(std::string(written, length).find("\"barked\""), std::string::npos);
    EXPECT_EQ(nox_api_dec_ref(result, &error), 0);
    EXPECT_EQ(error.code, 0) << message_of(error);
}

// A domain compiled and loaded through the C calls marks English words; a
// filter then narrows what the result reports, and a later run of the domain
// reports its concepts again.
TEST(EnglishEndToEnd, FilterAfterADomainRun)
{
    REQUIRE_ENGLISH();
    fs::path const folder = fs::temp_directory_path() / ("velmor-english-filter-" + std::to_string(::getpid()));
    fs::create_directories(folder / "sources");
    std::ofstream(folder / "sources" / "rules.qel") << "rule:{ <\"dog\"> } = Animal;\nrule:{ <\"barked\"> } = Sound;\n";
    std::string const dom = (folder / "animals.dom").string();
    std::string const compile =
        json{{"domains", (folder / "sources").string()}, {"output_file", dom}, {"force", "true"}}.dump();
    nox_exception error = no_error();
    char const* const answer = nox_api_compile_domain(compile.data(), compile.size(), &error);
    ASSERT_NE(answer, nullptr) << message_of(error);
    ASSERT_EQ(json::parse(answer).value("return", false), true) << answer;

    English english;
    ASSERT_NE(english.analyzer, nullptr);
    nox_object* const domain = nox_api_load_domain(english.engine, dom.c_str(), nullptr, 0, &error);
    ASSERT_NE(domain, nullptr) << message_of(error);
    std::string const text = "The dog barked at the cat.";
    Analysed analysed(english, text);
    ASSERT_NE(analysed.result, nullptr);
    auto const reported = [&] {
        std::size_t length = 0;
        char const* const written = nox_api_get_result_json_buffer(analysed.result, &length, &error);
        std::vector<std::string> uris;
        json const tree = json::parse(std::string(written, length));
        for (auto const& sentence : tree.at("sentences")) {
            for (auto const& annotation : sentence.at(3)) {
                if (annotation.at(0) == 2) {
                    uris.push_back(annotation.at(3));
                }
            }
        }
        return uris;
    };
    EXPECT_EQ(nox_api_domain_process(domain, analysed.result, &error), analysed.result) << message_of(error);
    EXPECT_EQ(reported(), (std::vector<std::string>{"Sentence", "Animal", "Sound"}));
    nox_object* const filter = nox_api_create_filter("Sound", 5, &error);
    ASSERT_NE(filter, nullptr) << message_of(error);
    EXPECT_EQ(nox_api_filter_process(filter, analysed.result, &error), analysed.result);
    EXPECT_EQ(reported(), (std::vector<std::string>{"Sound"}));
    EXPECT_EQ(nox_api_domain_process(domain, analysed.result, &error), analysed.result);
    EXPECT_EQ(reported(), (std::vector<std::string>{"Sentence", "Animal", "Sound"}));
    EXPECT_EQ(nox_api_dec_ref(filter, &error), 0);
    EXPECT_EQ(nox_api_dec_ref(domain, &error), 0);
    EXPECT_EQ(error.code, 0) << message_of(error);
    fs::remove_all(folder);
}

} // namespace
