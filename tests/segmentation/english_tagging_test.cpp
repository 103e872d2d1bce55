// The tagger over real text, with the English language data of the set-up
// (build/languages): the King James Bible of build/bench-data, sentences
// after and before any text, and the man pages' English paragraphs against
// an exact decoding over the model's tables.

#include "document/annotation.hpp"
#include "document/blackboard.hpp"
#include "engine/language_module_data.hpp"
#include "foundation/pos_table.hpp"
#include "segmentation/hmm_tagger.hpp"
#include "segmentation/lookup_answers.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/tokenizer.hpp"

#include "english_engine.hpp"
#include "support/sentence_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace VELMOR_TEST_FILE_ID {
namespace {

using velmor_test::english;

fs::path const kjv_file = VELMOR_BENCH_DATA_DIR "/kjv.txt";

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

// Genesis 1-3: every word token gets a reading, nearly all from the
// lexicon; after tagging each token keeps readings of one tag, and
// hand-checked words carry the tag a reader gives them.
TEST(EnglishTagging, TaggedKingJamesChapters)
{
    SKIP_WITHOUT_ENGLISH_DATA();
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
// abbreviation that gives up its '.', words joined at an apostrophe), and so
// is which word opens it (the first after markup the fixer cut it before);
// and when the fixer joins it from two parts. Each case against its control,
// the sentence alone.
TEST(EnglishTagging, SentencesKeepTheirTagsAfterAnyText)
{
    SKIP_WITHOUT_ENGLISH_DATA();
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
        // Cut before the markup that opens it: its first word is the first
        // word after the markup, as alone.
        {"The type of event.", "**Default:** none.", {{"Default", "Nn-Sg"}}},
        {"The type of event.", "**Default**: none.", {{"Default", "Nn-Sg"}}},
        {"The type of event.", ">> Default: none.", {{"Default", "Nn-Sg"}}},
        {"The type of event.", "// Default: none.", {{"Default", "Nn-Sg"}}},
        {"The type of event.", "*) Default: none.", {{"Default", "Nn-Sg"}}},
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
TEST(EnglishTagging, TaggerChoosesTheExactDecodingOnManPages)
{
    SKIP_WITHOUT_ENGLISH_DATA();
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
} // namespace VELMOR_TEST_FILE_ID
