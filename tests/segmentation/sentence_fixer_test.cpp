#include "segmentation/sentence_fixer.hpp"

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"

#include "lookup_document.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using velmor_test::Answers;

// What the fake lookup of these tests knows of a literal: readings
// ("pos" with the literal as stem), properties and token flags.
struct Known {
    Strings readings;
    Strings properties;
    std::uint64_t flags = 0;
};

Known known(std::string const& literal)
{
    static std::map<std::string, Known> const table{
        {".", {{"Punct-Sent"}, {}}},         {"?", {{"Punct-Sent"}, {}}},
        {"!", {{"Punct-Sent"}, {}}},         {",", {{"Punct"}, {}}},
        {"\"", {{"Punct-Quote"}, {}}},       {"'", {{"Punct-Quote"}, {}}},
        {"\xC2\xAB", {{"Punct-Quote"}, {}}}, {"#", {{"Punct-Line"}, {}}},
        {"#####", {{"Punct-Line"}, {}}},     {"--", {{"Punct-Line"}, {}}},
        {"John", {{"Prop"}, {"giv"}}},       {"Smith", {{"Prop"}, {"fam"}}},
        {"Li", {{"Prop"}, {"fam"}}},         {"Paris", {{"Prop"}, {}}},
        {"Dr.", {{"Nn"}, {"abbrev"}}},       {"BREAK", {{"Nn"}, {}, nox::token_flag::sentence_break}},
    };
    auto const found = table.find(literal);
    return found == table.end() ? Known{} : found->second;
}

// A document of sentences laid out over one text: each sentence's tokens are
// cut at spaces and line feeds, and at a '|', which separates two tokens
// written without space and is no part of the text; the sentences are
// joined by one space.
struct Fixing {
    velmor_test::LookupDocument doc;
    std::string text;

    explicit Fixing(Strings const& written)
    {
        // The word "Dog" is known in lower case only: a re-lookup finds it.
        doc.chain({{"dog", {"dog+Nn"}}});
        Strings sentences;
        std::vector<std::vector<std::size_t>> cuts; // where a '|' stood
        for (std::string const& w : written) {
            std::string& s = sentences.emplace_back();
            auto& at = cuts.emplace_back();
            for (char c : w) {
                if (c == '|') {
                    at.push_back(s.size());
                } else {
                    s += c;
                }
            }
        }
        for (std::string const& s : sentences) {
            text += (text.empty() ? "" : " ") + s;
        }
        doc.texts.push_back(std::make_unique<std::string>(text));
        doc.board().text = doc.texts.back()->c_str();
        doc.board().text_length = text.size();
        std::uint32_t base = 0;
        for (std::size_t n = 0; n < sentences.size(); ++n) {
            std::string const& s = sentences[n];
            std::vector<velmor_test::PlacedToken> placed;
            std::size_t at = 0;
            while (at < s.size()) {
                if (s[at] == ' ' || s[at] == '\n') {
                    ++at;
                    continue;
                }
                std::size_t stop = std::min(s.find_first_of(" \n", at), s.size());
                for (std::size_t cut : cuts[n]) {
                    if (cut > at && cut < stop) {
                        stop = cut;
                    }
                }
                placed.push_back({s.substr(at, stop - at), base + static_cast<std::uint32_t>(at),
                                  base + static_cast<std::uint32_t>(stop)});
                at = stop;
            }
            nox::Sentence* const sentence =
                velmor_test::lay_out_sentence(*doc.board().annotations, placed, &doc.board().sentence_index);
            for (nox::Token* token : velmor_test::tokens_in(*sentence)) {
                nox::add_properties(token);
                Known const k = known(token->literal);
                for (std::string const& pos : k.readings) {
                    token->morph_data.emplace_back(pos, token->literal, 1.0);
                }
                for (std::string const& property : k.properties) {
                    token->properties.insert(property);
                }
                token->flags |= k.flags;
            }
            base += static_cast<std::uint32_t>(s.size()) + 1;
        }
    }

    void fix() { nox::fix_sentences(&doc.board()); }

    std::vector<nox::Sentence*> sentences()
    {
        std::vector<nox::Sentence*> all;
        for (nox::Annotation* a : *doc.board().annotations) {
            all.push_back(static_cast<nox::Sentence*>(a));
        }
        return all;
    }

    // Each sentence's literals joined by spaces.
    Strings texts()
    {
        Strings all;
        for (nox::Sentence* s : sentences()) {
            std::string joined;
            for (std::string const& literal : velmor_test::literals(*s)) {
                joined += (joined.empty() ? "" : " ") + literal;
            }
            all.push_back(joined);
        }
        return all;
    }

    // The shared layout in every sentence, and an index entry per sentence.
    void expect_consistent()
    {
        auto const all = sentences();
        auto const& index = doc.board().sentence_index;
        ASSERT_EQ(index.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            nox::Sentence* const s = all[i];
            EXPECT_EQ(index[i].first, s->begin) << i;
            EXPECT_EQ(index[i].second.sentence, s) << i;
            EXPECT_EQ(index[i].second.annotations, &s->annotations) << i;
            nox::AnnotationCollection const& list = s->annotations;
            ASSERT_NE(list.head, nullptr);
            ASSERT_EQ(list.head->type, nox::annotation_concept) << i;
            auto* const whole = static_cast<nox::Concept*>(list.head);
            EXPECT_EQ(whole->uri, "Sentence");
            EXPECT_EQ(whole->begin, s->begin) << i;
            EXPECT_EQ(whole->end, s->end) << i;
            ASSERT_EQ(list.tail->type, nox::annotation_end_of_stream) << i;
            ASSERT_EQ(list.tail->prev->type, nox::annotation_end) << i;
            auto* const marker = static_cast<nox::EndAnnotation*>(list.tail->prev);
            EXPECT_EQ(whole->end_marker, marker) << i;
            EXPECT_EQ(marker->concepts, (std::vector<nox::Annotation*>{whole})) << i;
            EXPECT_EQ(marker->end, s->end) << i;
            EXPECT_EQ(list.tail->end, s->end) << i;
            auto const tokens = velmor_test::tokens_in(*s);
            ASSERT_FALSE(tokens.empty()) << i;
            EXPECT_EQ(tokens.front()->begin, s->begin) << i;
            EXPECT_EQ(tokens.back()->end, s->end) << i;
            std::size_t middle = 0;
            for (nox::Annotation* a : list) {
                middle += a->type == nox::annotation_token ? 1 : 0;
            }
            EXPECT_EQ(middle + 3, [&] {
                std::size_t n = 0;
                for ([[maybe_unused]] nox::Annotation* a : list) {
                    ++n;
                }
                return n;
            }()) << i;
        }
    }
};

std::string words(int count, std::string const& word = "w")
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

bool has(nox::Token const* token, char const* property)
{
    return token->properties.count(property) != 0;
}

TEST(SentenceFixer, LongSentencesAreCutAtTheMaximum)
{
    if (std::getenv("VELMOR_MAX_NROF_TOKENS") != nullptr) {
        GTEST_SKIP() << "the default maximum is under test";
    }
    Fixing f({words(150) + " Dog " + words(149) + " Dog " + words(99)});
    f.fix();
    auto const all = f.sentences();
    ASSERT_EQ(all.size(), 3u);
    std::vector<std::size_t> sizes;
    for (nox::Sentence* s : all) {
        sizes.push_back(velmor_test::tokens_in(*s).size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{150, 150, 100}));
    for (std::size_t i = 1; i < all.size(); ++i) {
        nox::Token const* const first = velmor_test::tokens_in(*all[i]).front();
        EXPECT_EQ(first->literal, "Dog");
        EXPECT_TRUE(has(first, "init-token"));
        EXPECT_EQ(velmor_test::readings(first), (Strings{"Nn:dog"}));
    }
    f.expect_consistent();
}

TEST(SentenceFixer, ClosedQuotationsAreNotCounted)
{
    if (std::getenv("VELMOR_MAX_NROF_TOKENS") != nullptr) {
        GTEST_SKIP() << "the default maximum is under test";
    }
    Fixing f({words(100) + " \" " + words(98) + " \" " + words(10)});
    f.fix();
    EXPECT_EQ(f.sentences().size(), 1u);
    f.expect_consistent();
}

struct FixCase {
    Strings sentences;
    Strings expected;
};

std::ostream& operator<<(std::ostream& out, FixCase const& c)
{
    for (auto const& s : c.sentences) {
        out << "[" << s << "]";
    }
    return out;
}

class FixingSentences : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixingSentences, GivesTheSentencesOfTheTable)
{
    Fixing f(GetParam().sentences);
    f.fix();
    EXPECT_EQ(f.texts(), GetParam().expected);
    f.expect_consistent();
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, FixingSentences,
    ::testing::Values(
        // A quotation closed after sentence punctuation, then a capitalised
        // word or a quote: split after the closing quote.
        FixCase{{"He said \" go home . \" Then he left"}, {"He said \" go home . \"", "Then he left"}},
        FixCase{{"He said \" go home . \" \" yes \""}, {"He said \" go home . \"", "\" yes \""}},
        // A closed quotation followed by an opening one.
        FixCase{{"\" a \" \" b \""}, {"\" a \"", "\" b \""}},
        // A quotation closed after sentence punctuation with nothing after it.
        FixCase{{"\" a . \""}, {"\" a . \""}},
        // A quote right after sentence punctuation with a word later.
        FixCase{{"a . \" b"}, {"a .", "\" b"}},
        // A quote written right after sentence punctuation closes a
        // quotation: the sentence ends after it (and after the quotes
        // written right after it) before a capitalised word or a quote, and
        // goes on before a lower-case word. A space before the quote makes it
        // an opening one, as above.
        FixCase{{"it ?|\" \"|Up \" ."}, {"it ? \"", "\" Up \" ."}},
        FixCase{{"rubbish .|' And more"}, {"rubbish . '", "And more"}},
        FixCase{{"now ?|' and she"}, {"now ? ' and she"}},
        FixCase{{"\" It is ' philately .|'|\" Then"}, {"\" It is ' philately . ' \"", "Then"}},
        FixCase{{"\" It is ' philately .|'|\" go"}, {"\" It is ' philately . ' \" go"}},
        // Sentence punctuation, then a quote further apart: with no quotation
        // open a split; inside an open one ('\xC2\xAB' is never closed) only
        // a quote beginning in upper case would split.
        FixCase{{"a .  \" b"}, {"a .", "\" b"}}, FixCase{{"\xC2\xAB a .  \" b"}, {"\xC2\xAB a . \" b"}},
        // The sentence-break flag.
        FixCase{{"one two BREAK three"}, {"one two BREAK", "three"}},
        // An abbreviation ending a line before a capitalised word.
        FixCase{{"see Dr.\nWho came"}, {"see Dr.", "Who came"}}, FixCase{{"see Dr.\nwho came"}, {"see Dr. who came"}},
        FixCase{{"see Dr.\nParis came"}, {"see Dr. Paris came"}}, FixCase{{"see Dr. Who came"}, {"see Dr. Who came"}},
        // The rule-5 split does not end the walk: a second one follows.
        FixCase{{"a Dr.\nBe Dr.\nCe"}, {"a Dr.", "Be Dr.", "Ce"}},
        // A short '#' heading after sentence punctuation.
        FixCase{{"end . # Title"}, {"end .", "# Title"}}, FixCase{{"end . ##### Title"}, {"end . ##### Title"}},
        FixCase{{"end . -- Title"}, {"end . -- Title"}},
        // Plain punctuation after sentence punctuation.
        FixCase{{"stop . , more"}, {"stop .", ", more"}},
        // Given name, then family name: joined.
        FixCase{{"I met John", "Smith today ."}, {"I met John Smith today ."}},
        FixCase{{"John", "Smith ."}, {"John Smith ."}},
        FixCase{{"I met John", "Li today ."}, {"I met John", "Li today ."}},
        FixCase{{"I met John", "Smith", "Smith ."}, {"I met John Smith", "Smith ."}}, FixCase{{"alone"}, {"alone"}}));

TEST(SentenceFixer, SentencePunctuationInsideASentenceBecomesPlain)
{
    Fixing f({"Why ? ! Then go ."});
    f.fix();
    auto const tokens = velmor_test::tokens_in(*f.sentences()[0]);
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(velmor_test::readings(tokens[1]), (Strings{"Punct:?"}));
    EXPECT_EQ(tokens[1]->morph_data[0].weight, 1.0);
    EXPECT_EQ(velmor_test::readings(tokens[2]), (Strings{"Punct:!"}));
    EXPECT_EQ(velmor_test::readings(tokens[5]), (Strings{"Punct-Sent:."}));
}

TEST(SentenceFixer, TheJoinedSentenceConceptEndsWithTheSecondPart)
{
    Fixing f({"I met John", "Smith today ."});
    f.fix();
    auto const all = f.sentences();
    ASSERT_EQ(all.size(), 1u);
    auto* const whole = static_cast<nox::Concept*>(all[0]->annotations.head);
    EXPECT_EQ(whole->begin, 0u);
    EXPECT_EQ(whole->end, static_cast<std::uint32_t>(f.text.size()));
    f.expect_consistent();
}

TEST(SentenceFixer, QuoteTableAndTests)
{
    EXPECT_EQ(nox::closing_quote_map.size(), 8u);
    EXPECT_EQ(nox::closing_quote_map.at("\xE2\x80\x9E"), (std::pair<std::string, std::string>{"\xE2\x80\x9C", "\""}));
    Fixing f({"\xC2\xAB a \xC2\xBB b \xE2\x80\x9E c \" d"});
    auto const tokens = velmor_test::tokens_in(*f.sentences()[0]);
    EXPECT_EQ(nox::find_closing_quote(tokens[0]), tokens[2]);
    EXPECT_EQ(nox::find_closing_quote(tokens[4]), tokens[6]);
    EXPECT_EQ(nox::find_closing_quote(tokens[6]), nullptr);
    EXPECT_EQ(nox::find_closing_quote(tokens[1]), nullptr);
    EXPECT_TRUE(nox::is_opening_quote(tokens[0]));
    EXPECT_FALSE(nox::is_opening_quote(tokens[1]));
}

TEST(SentenceFixer, LineFeedBeforeTheNextWord)
{
    struct Case {
        std::string text;
        bool expected;
    };
    for (Case const& c : std::vector<Case>{
             {" \n ", true}, {"\r\n", true}, {"  ", false}, {" x\n", false}, {"", false}, {"\xC2\xA0\n", true}}) {
        EXPECT_EQ(nox::has_crlf_until_next_sentence_condition(c.text.data(), c.text.data() + c.text.size()), c.expected)
            << c.text;
    }
}

TEST(SentenceFixer, EndMarkersLoseOnlyTheirSentenceConcept)
{
    nox::Concept sentence("Sentence", 0, 5);
    nox::Concept other("Other", 2, 5);
    nox::EndAnnotation marker(5);
    marker.add(&sentence);
    marker.add(&other);
    EXPECT_FALSE(nox::remove_safe_end_annotation_sentence(&marker));
    EXPECT_EQ(marker.concepts, (std::vector<nox::Annotation*>{&other}));
    EXPECT_FALSE(nox::remove_safe_end_annotation_sentence(&sentence));
    nox::EndAnnotation empty(5);
    EXPECT_TRUE(nox::remove_safe_end_annotation_sentence(&empty));
}

TEST(SentenceFixer, InitTokenGoesToTheFirstWord)
{
    Fixing f({". , Word more"});
    nox::Token* const word = velmor_test::tokens_in(*f.sentences()[0])[2];
    word->properties.insert("nf");
    nox::set_init_token_attribute(f.sentences()[0]->annotations);
    EXPECT_TRUE(has(word, "init-token"));
    EXPECT_FALSE(has(word, "nf"));
    EXPECT_FALSE(has(velmor_test::tokens_in(*f.sentences()[0])[3], "init-token"));
}

// Run in its own process with VELMOR_MAX_NROF_TOKENS set when the library
// loads (tests.cmake): "5" gives 5 + 5 + 2, a value that is no number one
// token per sentence. Changing the variable afterwards changes nothing.
TEST(SentenceFixerEnvironment, MaximumReadAtLoad)
{
    char const* const value = std::getenv("VELMOR_MAX_NROF_TOKENS");
    if (value == nullptr) {
        GTEST_SKIP() << "VELMOR_MAX_NROF_TOKENS is not set";
    }
    std::string const loaded = value;
    ::setenv("VELMOR_MAX_NROF_TOKENS", "7", 1);
    Fixing f({words(12)});
    f.fix();
    std::vector<std::size_t> sizes;
    for (nox::Sentence* s : f.sentences()) {
        sizes.push_back(velmor_test::tokens_in(*s).size());
    }
    if (loaded == "5") {
        EXPECT_EQ(get_velmor_max_nrof_tokens(), 5);
        EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5, 2}));
    } else {
        EXPECT_EQ(get_velmor_max_nrof_tokens(), 0);
        EXPECT_EQ(sizes, std::vector<std::size_t>(12, 1));
    }
    f.expect_consistent();
}

} // namespace
