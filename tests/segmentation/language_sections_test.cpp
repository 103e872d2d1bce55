/*
 * Checks how a text is split into sections of one language each, first with scripted answers and
 * then with a small real network. The scripted tests drive find_sections directly, so cuts, joins
 * and probabilities can be worked out by hand, and write_sections is checked on sections written
 * by hand. The later tests build an installation, make a store from its engine and compare the
 * JSON for whole texts, including malformed ones. The last two go through nox::Lid, which must
 * agree with a store made with default options. Offsets are byte offsets throughout, and a
 * section's end is one past its last byte.
 */
#include "segmentation/language_sections.hpp"

#include "foundation/exception.hpp"
#include "lid_fixture.hpp"
#include "segmentation/lid.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <string>
#include <utf8.h>
#include <utility>
#include <vector>

using nox::lid::LidSection;
using nox::lid::SectionDetectionResult;
using velmor_test::LidInstallation;

namespace {

// The default of 3 examined words is the smallest count that ValidConditionAndUpdate accepts, so a
// piece is valid unless a case passes detected as false or a lower count.
SectionDetectionResult piece(std::string const& language, double probability, bool detected = true,
                             std::int32_t examined = 3)
{
    SectionDetectionResult made;
    made.language = language;
    made.probability = probability;
    made.detected = detected;
    made.examined = examined;
    made.matched = examined;
    return made;
}

// Answers the pieces it is asked for from a script, in order, and records
// their byte ranges.
class ScriptedIdentifier : public nox::lid::LIDStoreInterface {
public:
    // Keeps a reference to the text, not a copy, so the string must outlive the identifier and be
    // the very one handed to find_sections. The answers are copied, because they are used up one
    // by one.
    ScriptedIdentifier(std::string const& text, std::vector<SectionDetectionResult> answers)
        : text_(text), answers_(answers.begin(), answers.end())
    {}

    SectionDetectionResult identify_language(char const* text, std::size_t length) override
    {
        // The offset comes from pointer subtraction, which is only defined while the piece points
        // into the buffer of text_. A caller that passed a copy of the text would break it.
        std::size_t const begin = static_cast<std::size_t>(text - text_.data());
        pieces.emplace_back(begin, begin + length);
        // ADD_FAILURE does not stop the test, so the early return is needed: front() on an empty
        // deque is undefined. Too few requests show up later, when the recorded ranges are
        // compared.
        if (answers_.empty()) {
            ADD_FAILURE() << "more pieces than answers";
            return {};
        }
        SectionDetectionResult answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::string identify_language_sections(char const* /*text*/, std::size_t /*length*/) override { return {}; }

    std::vector<std::pair<std::size_t, std::size_t>> pieces;

private:
    std::string const& text_;
    std::deque<SectionDetectionResult> answers_;
};

// Each expected piece needs one answer, in the same order. There can be fewer sections than
// pieces, since neighbours are joined or folded together.
struct SectionsCase {
    char const* name;
    std::string text;
    std::vector<SectionDetectionResult> answers;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    std::vector<LidSection> sections;
};

// The paragraphs take 20, 11 and 5 bytes, and each pair of line breaks stays with the piece before
// it: 20 + 2 = 22, then 22 + 11 + 2 = 35, and the end is 40. The middle piece has only 13 bytes,
// so the 18-byte minimum is not measured from the previous cut.
std::string const three_paragraphs = "first paragraph here\n\nsecond part\n\nthird"; // cuts at 22 and 35

} // namespace

TEST(LanguageSections, CutJoinAndFold)
{
    // The expected probabilities follow from how pieces merge. A valid piece in the running
    // language is averaged in: 0.8 and 0.6 give 0.7. An invalid piece before the last adds its
    // value: 0.9 + 1 = 1.9, so a probability may exceed 1. With no valid piece, the last one is
    // averaged with the sum so far: (1 + 0.25 + 0.9) / 2 = 1.075. A lone piece is averaged with
    // zero, hence 0.5.
    std::vector<SectionsCase> const cases = {
        {"empty text", "", {}, {}, {}},
        {"no line break: one piece", "the dog is the dog", {piece("EN", 1)}, {{0, 18}}, {{"EN", 0, 18, 0.5}}},
        {"a cut needs more than 18 bytes, even inside a word",
         "0123456789\n\n0123456789",
         {piece("EN", 1), piece("DE", 1)},
         {{0, 19}, {19, 22}},
         {{"EN", 0, 19, 1}, {"DE", 19, 22, 1}}},
        {"single line breaks add up",
         "first line\nsecond line\nthird",
         {piece("EN", 1), piece("DE", 1)},
         {{0, 23}, {23, 28}},
         {{"EN", 0, 23, 1}, {"DE", 23, 28, 1}}},
        {"CR LF counts two; the same language joins",
         "the first line here\r\nsecond line\r\nthird",
         {piece("EN", 0.8), piece("EN", 0.6), piece("DE", 1)},
         {{0, 21}, {21, 34}, {34, 39}},
         {{"EN", 0, 34, 0.7}, {"DE", 34, 39, 1}}},
        {"a cut never splits a character",
         "0123456789\n\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9!",
         {piece("EN", 1), piece("EN", 1)},
         {{0, 20}, {20, 21}},
         {{"EN", 0, 21, 1}}},
        {"an invalid piece stays in the running section",
         three_paragraphs,
         {piece("EN", 0.9), piece("DE", 1, true, 2), piece("DE", 1)},
         {{0, 22}, {22, 35}, {35, 40}},
         {{"EN", 0, 35, 1.9}, {"DE", 35, 40, 1}}},
        {"a piece in a new language opens a section",
         three_paragraphs,
         {piece("EN", 0.9), piece("DE", 0.8), piece("DE", 0.4)},
         {{0, 22}, {22, 35}, {35, 40}},
         {{"EN", 0, 22, 0.9}, {"DE", 22, 40, 0.8}}},
        {"a weak section folds into the one before",
         three_paragraphs,
         {piece("EN", 0.9), piece("DE", 0.4), piece("FR", 0.9)},
         {{0, 22}, {22, 35}, {35, 40}},
         {{"EN", 0, 35, 0.9}, {"FR", 35, 40, 0.9}}},
        {"folding keeps the language and probability folded into",
         three_paragraphs,
         {piece("EN", 0.9), piece("DE", 0.4), piece("EN", 0.6)},
         {{0, 22}, {22, 35}, {35, 40}},
         {{"EN", 0, 40, 0.9}}},
        {"the first section stays however weak",
         three_paragraphs,
         {piece("EN", 0.2), piece("DE", 0.7), piece("DE", 0.1, false, 0)},
         {{0, 22}, {22, 35}, {35, 40}},
         {{"EN", 0, 22, 0.2}, {"DE", 22, 40, 0.7}}},
        {"no valid piece: the last piece's language",
         three_paragraphs,
         {piece("EN", 1, true, 1), piece("FR", 0.25, false, 0), piece("DE", 0.9, false, 5)},
         {{0, 22}, {22, 35}, {35, 40}},
         {{"DE", 0, 40, 1.075}}},
        {"no language at all: the default",
         three_paragraphs,
         {piece("", 0, false, 0), piece("", 0, false, 0), piece("", 0, false, 0)},
         {{0, 22}, {22, 35}, {35, 40}},
         {{"XY", 0, 40, 0}}},
    };
    for (SectionsCase const& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedIdentifier identifier(test.text, test.answers);
        // "XY" is in none of the scripted answers, so a section can only carry it by falling back
        // to the default language.
        std::vector<LidSection> const sections =
            nox::lid::detail::find_sections(identifier, "XY", test.text.data(), test.text.size());
        EXPECT_EQ(identifier.pieces, test.pieces);
        // This has to be fatal, because the loop indexes test.sections by the size of the actual
        // result. A mismatch also ends the test, and the cases after it do not run.
        ASSERT_EQ(sections.size(), test.sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sections[i].language, test.sections[i].language);
            EXPECT_EQ(sections[i].begin, test.sections[i].begin);
            EXPECT_EQ(sections[i].end, test.sections[i].end);
            // Sums and averages such as 0.9 + 1 need not be exact in binary, hence the tolerance.
            EXPECT_NEAR(sections[i].probability, test.sections[i].probability, 1e-12);
        }
    }
}

// A piece is valid when it is detected and at least 3 words were examined; 9 examined words do not
// make up for a missing detection.
TEST(LanguageSections, ValidConditionAndUpdate)
{
    EXPECT_TRUE(nox::lid::valid_condition(piece("EN", 1, true, 3)));
    EXPECT_FALSE(nox::lid::valid_condition(piece("EN", 1, true, 2)));
    EXPECT_FALSE(nox::lid::valid_condition(piece("EN", 1, false, 9)));

    struct Case {
        double running;
        double piece;
        double expected;
    };
    // A piece is averaged in only when its probability is above 0.5. So 0.8 with 0.6 gives 0.7,
    // but 0.8 with exactly 0.5 stays 0.8 instead of becoming 0.65.
    for (Case const& test : std::vector<Case>{{0.8, 0.6, 0.7}, {0.8, 0.5, 0.8}, {0.2, 1.0, 0.6}, {1.5, 0.0, 1.5}}) {
        SectionDetectionResult running = piece("EN", test.running, true, 7);
        SectionDetectionResult const next = piece("DE", test.piece, false, 4);
        nox::lid::update_probability(running, next);
        EXPECT_DOUBLE_EQ(running.probability, test.expected);
        // The counts are taken over from the new piece, 7 becoming 4, even when its probability is
        // ignored. The language stays that of the running result.
        EXPECT_EQ(running.examined, 4);
        EXPECT_EQ(running.matched, 4);
        EXPECT_EQ(running.language, "EN");
    }
}

TEST(LanguageSections, Json)
{
    // Seven raw bytes. The quote and the line breaks grow when escaped in the JSON, but the
    // offsets 5 and 7 still count the bytes of the input.
    std::string const text = "ab\"\n\ncd";
    std::vector<LidSection> const sections = {{"EN", 0, 5, 1}, {"DE", 5, 7, 0.9}};
    EXPECT_EQ(nox::lid::detail::write_sections({}, "", true, true), "[]");
    // Whole strings are compared, so the order of the keys and the absence of spaces are part of
    // what is checked.
    EXPECT_EQ(nox::lid::detail::write_sections(sections, text.data(), false, false),
              "[{\"begin_offset\":0,\"end_offset\":5,\"language\":\"EN\"},"
              "{\"begin_offset\":5,\"end_offset\":7,\"language\":\"DE\"}]");
    EXPECT_EQ(nox::lid::detail::write_sections(sections, text.data(), true, true),
              "[{\"begin_offset\":0,\"end_offset\":5,\"language\":\"english\",\"text\":\"ab\\\"\\n\\n\"},"
              "{\"begin_offset\":5,\"end_offset\":7,\"language\":\"german\",\"text\":\"cd\"}]");
}

TEST(IdentifyLanguageSections, RealNetwork)
{
    LidInstallation installation;
    struct Case {
        char const* name;
        nlohmann::json options;
        std::string text;
        std::string json;
    };
    // The English sentence has 24 bytes and the German one 22. With LF the cut falls at 24 + 2 =
    // 26 and the text ends at 48; with CR LF it falls at 24 + 4 = 28 and the end is 50.
    std::string const lf = "the dog is in the house.\n\nder hund ist das haus.";
    std::string const crlf = "the dog is in the house.\r\n\r\nder hund ist das haus.";
    std::vector<Case> const cases = {
        {"empty", nlohmann::json::object(), "", "[]"},
        {"one piece", nlohmann::json::object(), "the dog is the dog x",
         R"([{"begin_offset":0,"end_offset":20,"language":"english"}])"},
        {"LF", nlohmann::json::object(), lf,
         R"([{"begin_offset":0,"end_offset":26,"language":"english"},)"
         R"({"begin_offset":26,"end_offset":48,"language":"german"}])"},
        {"CR LF, codes",
         {{"long_names", "false"}},
         crlf,
         R"([{"begin_offset":0,"end_offset":28,"language":"EN"},)"
         R"({"begin_offset":28,"end_offset":50,"language":"DE"}])"},
        {"back to the first language",
         {{"long_names", "false"}},
         lf + "\n\nle chien est dans la maison.\n\nthe dog is in the house.",
         R"([{"begin_offset":0,"end_offset":26,"language":"EN"},)"
         R"({"begin_offset":26,"end_offset":50,"language":"DE"},)"
         R"({"begin_offset":50,"end_offset":80,"language":"FR"},)"
         R"({"begin_offset":80,"end_offset":104,"language":"EN"}])"},
        // The 20th byte is inside "ü": the cut waits for the next character.
        {"no cut inside a character", nlohmann::json::object(), "dg\n\nüüüüüüüüüü",
         R"([{"begin_offset":0,"end_offset":24,"language":"english"}])"},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        // The options differ from case to case, so each gets its own store; the engine and its
        // network are shared.
        auto const store = installation.store(test.options);
        EXPECT_EQ(store->identify_language_sections(test.text.data(), test.text.size()), test.json);
    }
}

TEST(IdentifyLanguageSections, TextsJoinToTheInput)
{
    LidInstallation installation;
    auto const store = installation.store({{"section_data", "true"}, {"long_names", "false"}});
    std::string const text = "the dog is in the \"house\".\r\n\r\nder hund ist das haus.\n\n\tle chien est là.\n";
    nlohmann::json const sections = nlohmann::json::parse(store->identify_language_sections(text.data(), text.size()));
    ASSERT_EQ(sections.size(), 3u);
    std::string joined;
    std::size_t offset = 0;
    // Each section must begin where the one before ended, and the text decoded so far must be as
    // long as the end offset. Together these rule out gaps, overlaps and bytes lost in escaping,
    // also for the two-byte "à" and the closing line break.
    for (nlohmann::json const& section : sections) {
        EXPECT_EQ(section["begin_offset"].get<std::size_t>(), offset);
        offset = section["end_offset"].get<std::size_t>();
        joined += section["text"].get<std::string>();
        EXPECT_EQ(joined.size(), offset);
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(sections[0]["language"], "EN");
    EXPECT_EQ(sections[1]["language"], "DE");
    EXPECT_EQ(sections[2]["language"], "FR");
}

TEST(IdentifyLanguageSections, LanguageIsEscaped)
{
    // A code from the options may hold any byte; the JSON stays well formed.
    LidInstallation installation;
    for (bool const long_names : {false, true}) {
        SCOPED_TRACE(long_names);
        // The default language has to be among the language codes, or construction throws, as
        // ConstructionFailures shows; so the odd code is given in both options.
        auto const store = installation.store({{"language_codes", "EN,Q\"}\\"},
                                               {"default_language", "Q\"}\\"},
                                               {"long_names", long_names ? "true" : "false"}});
        // No word here is in the fixture's vocabulary, so the answer falls back to the default
        // language, which is the code under test.
        std::string const text = "zzz zzz";
        std::string const json = store->identify_language_sections(text.data(), text.size());
        nlohmann::json const sections = nlohmann::json::parse(json);
        ASSERT_EQ(sections.size(), 1u);
        // With long names on, this code comes out in lower case, so "Q" turns into "q" while the
        // punctuation is unchanged.
        EXPECT_EQ(sections[0]["language"], long_names ? "q\"}\\" : "Q\"}\\");
        EXPECT_EQ(sections[0]["end_offset"], 7);
    }
}

TEST(IdentifyLanguageSections, InvalidUtf8)
{
    LidInstallation installation;
    auto const store = installation.store();
    // Three kinds of malformed input: a byte that never occurs in UTF-8, placed after the first
    // paragraph; an overlong form of the zero character; and an encoded surrogate.
    for (std::string const text : {"the dog is in the house.\n\nder \xFF hund", "\xC0\x80", "ok \xED\xA0\x80"}) {
        // The texts are not valid UTF-8, so they are printed in escaped form.
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(store->identify_language_sections(text.data(), text.size()), utf8::exception);
    }
}

TEST(Lid, LanguageAndSections)
{
    LidInstallation installation;
    std::shared_ptr<nox::IOptions> const options = std::make_shared<nox::Options>();
    // Takes a raw engine pointer. The installation is declared first and so destroyed last, which
    // keeps the engine alive for as long as lid.
    nox::Lid const lid(installation.engine_.get(), options);
    EXPECT_EQ(lid.lid("", 0), "english");
    std::string const text = "the dog is in the house.\n\nder hund ist das haus.";
    // 24 bytes cover the English sentence without its line breaks; the next call starts at 26,
    // past both of them.
    EXPECT_EQ(lid.lid(text.data(), 24), "english");
    EXPECT_EQ(lid.lid(text.data() + 26, text.size() - 26), "german");
    EXPECT_EQ(lid.language_sections(text.data(), text.size()),
              installation.store()->identify_language_sections(text.data(), text.size()));
    EXPECT_EQ(lid.language_sections("", 0), "[]");
    EXPECT_THROW(lid.lid("\xFF", 1), utf8::exception);
}

TEST(Lid, ConstructionFailures)
{
    LidInstallation installation;
    // No default_language is given, so EN is used, and it is not among DE and FR.
    std::shared_ptr<nox::IOptions> const bad_default =
        std::make_shared<nox::Options>(nlohmann::json{{"language_codes", "DE,FR"}});
    try {
        nox::Lid const lid(installation.engine_.get(), bad_default);
        // Without this the test would pass silently if the constructor did not throw.
        ADD_FAILURE() << "constructed";
    } catch (nox::Exception const& error) {
        EXPECT_STREQ(error.what(), "Invalid default_language option, or is not in the default set: [EN]");
    }
    // A plain installation, into which no "lid.fst" is written. The engine is made outside
    // EXPECT_THROW, so only the construction of Lid can satisfy the check.
    velmor_test::Installation empty;
    auto const engine = empty.engine();
    EXPECT_THROW(nox::Lid(engine.get(), std::make_shared<nox::Options>()), nox::Exception);
}
