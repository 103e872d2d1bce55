/*
 * Checks the fixed lookup tables: languages, text stream types and the texts that belong to break
 * statuses. A static object takes six answers before main runs, and the first test compares them
 * afterwards, so the lookups must not rely on other static objects being ready. The remaining
 * tests go through names, codes and kinds in both directions. Table sizes are pinned as well, so
 * adding or removing an entry needs a matching change here.
 */
#include "foundation/break_status.hpp"
#include "foundation/language_table.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/regex_cache.hpp"
#include "foundation/stream_type.hpp"
#include "foundation/version.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using nox::text_stream_type;

namespace {

// Read while this program's static objects are initialised, as a host's own
// static constructors may do; the tables must already answer.
struct ReadAtLoad {
    std::uint32_t det_id = nox::language::pos_table::id("Det");
    std::string danish_code = nox::language::get_code("danish");
    text_stream_type lemma = nox::get_stream_type("lemma");
    std::size_t token_map_size = nox::icu_detail::init_token_map().size();
    bool version_valid = nox::version::is_valid_version_format("1.2.3");
    bool regex_matches = nox::qel_regex("lo+ad").regex_match("looad");
};
// Built before main. The language leaves open whether static objects of other source files are
// ready by then, so a table that is an ordinary global elsewhere could still be empty at this
// point.
ReadAtLoad const read_at_load;

} // namespace

TEST(LoadTimeTables, AnswerDuringStaticInitialisation)
{
    EXPECT_EQ(read_at_load.det_id, 0x10000Cu);
    EXPECT_EQ(read_at_load.danish_code, "DA");
    EXPECT_EQ(read_at_load.lemma, text_stream_type::stem);
    EXPECT_EQ(read_at_load.token_map_size, 37u);
    EXPECT_TRUE(read_at_load.version_valid);
    EXPECT_TRUE(read_at_load.regex_matches);
}

TEST(LanguageTable, CodesAndNames)
{
    auto const& codes = nox::language::get_language_codes();
    EXPECT_EQ(codes.size(), 186u);
    EXPECT_EQ(nox::language::language_map().size(), 186u);
    // The addresses are compared: both functions must give one and the same map, not equal copies.
    EXPECT_EQ(&nox::language::language_map(), &nox::language::get_language_map());
    EXPECT_EQ(codes.count("ZH-HANS"), 1u);
    for (std::string const& code : codes) {
        for (char c : code) {
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '-') << code;
        }
    }

    struct Case {
        char const* name;
        char const* code;
    };
    // Names are matched exactly, in lower case and UTF-8: "danish" is known and "Danish" is not.
    // Some familiar other names, such as "manx" beside "gaelic-manx", are expected to be unknown.
    Case const cases[] = {
        {"danish", "DA"},
        {"portuguese", "PO"},
        {"Danish", "not-supported"},
        {"english", "EN"},
        {"gaelic-manx", "GV"},
        {"greenlandic", "KL"},
        {"nuosu", "II"},
        {"siswati", "SS"},
        {"manx", "not-supported"},
        {"kalaallisut", "not-supported"},
        {"swati", "not-supported"},
        {"sichuan yi", "not-supported"},
        {"southern ndebele", "NR"},
        {"p\xC4\x81li", "PI"},
        {"volap\xC3\xBCk", "VO"},
        {"chinese-simplified", "ZH-HANS"},
        {"zulu", "ZU"},
        {"", "not-supported"},
    };
    std::set<std::string> names;
    for (auto const& [code, name] : nox::language::language_map()) {
        names.insert(name);
    }
    // With 186 codes and 184 names, some codes share a name. Going from a code to its name and
    // back can therefore end at another code, so the loop at the end starts from the names.
    EXPECT_EQ(names.size(), 184u);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nox::language::get_code(c.name), c.code);
        // Taken from the expected code, so that the round trip below asks the map only for codes
        // it should hold; at throws on a missing key.
        bool const known = std::string(c.code) != "not-supported";
        EXPECT_EQ(nox::language::is_known_language(c.name), known);
        if (known) {
            // Round trip code -> name -> code.
            EXPECT_EQ(nox::language::language_map().at(c.code), c.name);
        }
    }
    for (std::string const& name : names) {
        EXPECT_EQ(nox::language::language_map().at(nox::language::get_code(name)), name);
    }
}

TEST(LanguageTable, Longname)
{
    velmor_test::TempDir dir;
    // The full path of a file written for this test. With check set it comes back unchanged,
    // neither put in lower case nor refused, although it is no language name.
    std::string const file = dir.write("Custom.language", "{}").string();
    struct Case {
        std::string text;
        bool check;
        std::string expected;
    };
    // Two letters are looked up as a code in either case, and an unknown one such as "qq" is
    // refused even without check. Longer text counts as a name: "Klingon" becomes "klingon"
    // without check and "not-supported" with it. "ZH-HANS" goes the same way, although it is a
    // code in the table.
    Case const cases[] = {
        {"da", false, "danish"},
        {"DA", false, "danish"},
        {"dK", false, "danish"},
        {"qq", false, "not-supported"},
        {"English", false, "english"},
        {"Klingon", true, "not-supported"},
        {"Klingon", false, "klingon"},
        {"ZH-HANS", false, "zh-hans"},
        {"ZH-HANS", true, "not-supported"},
        {"English", true, "english"},
        {file, true, file},
        {"", false, ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::language::longname(c.text, c.check), c.expected) << c.text;
    }
}

TEST(LanguageTable, Genitives)
{
    for (char const* name : {"danish", "norwegian", "german", "dutch", "swedish"}) {
        EXPECT_EQ(nox::language::get_genitive_form(name), "s") << name;
    }
    // Case matters here too: "swedish" has a genitive ending and "Swedish" gets the empty string,
    // which is the answer where there is no ending, not an error.
    for (char const* name : {"english", "Swedish", ""}) {
        EXPECT_EQ(nox::language::get_genitive_form(name), "") << name;
    }
}

TEST(StreamTypes, NamesAndKinds)
{
    struct Case {
        char const* name;
        text_stream_type kind;
    };
    // One quote character is taken off each end, and the two need not match, as "head with a
    // double and a single quote shows. What is left must fit exactly, so "Stem" gives no_stream.
    Case const cases[] = {
        {"literal", text_stream_type::literal},
        {"stem", text_stream_type::stem},
        {"lemma", text_stream_type::stem},
        {"normalized_literal", text_stream_type::normalized_literal},
        {"normalized_stem", text_stream_type::normalized_stem},
        {"normalized_lemma", text_stream_type::normalized_stem},
        {"component", text_stream_type::component},
        {"head", text_stream_type::head},
        {"canonical", text_stream_type::canonical},
        {"\"stem\"", text_stream_type::stem},
        {"\"head'", text_stream_type::head},
        {"Stem", text_stream_type::no_stream},
        {"", text_stream_type::no_stream},
        {"\"\"", text_stream_type::no_stream},
        {"unknown", text_stream_type::no_stream},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::get_stream_type(c.name), c.kind) << c.name;
    }
    // Seven kinds with nine names: the stem and the normalized stem kinds can each be called lemma
    // as well.
    EXPECT_EQ(nox::stream_types().size(), 9u);
    EXPECT_EQ(static_cast<std::uint32_t>(text_stream_type::canonical), 6u);
    EXPECT_EQ(static_cast<std::uint32_t>(text_stream_type::no_stream), 7u);

    std::vector<std::string> names;
    // Runs past canonical (6) to no_stream (7) and one value further, to show that both are named
    // "literal".
    for (std::uint32_t kind = 0; kind <= 8; ++kind) {
        names.push_back(nox::get_stream_name(static_cast<text_stream_type>(kind)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"literal", "lemma", "normalized_literal", "normalized_lemma",
                                               "component", "head", "canonical", "literal", "literal"}));
    // Every name leads back to its kind.
    for (auto const& [name, kind] : nox::stream_types()) {
        // The kinds are compared and not the names, because "stem" comes back as "lemma", the name
        // given for that kind.
        EXPECT_EQ(nox::get_stream_type(nox::get_stream_name(kind)), kind) << name;
    }
}

TEST(BreakStatus, DefaultTokenMap)
{
    auto const& map = nox::icu_detail::init_token_map();
    EXPECT_EQ(&map, &nox::icu_detail::init_token_map());
    struct Case {
        std::int32_t status;
        std::vector<std::string> texts;
    };
    Case const cases[] = {
        {100, {"+Num"}},
        {101, {"breakline"}},
        {400, {"+Punct-Header", "hdr-prefix"}},
        {500, {"+Punct"}},
        {501, {"+Punct-Sent"}},
        {502, {"+Punct-Comma"}},
        {503, {"+Punct-Quote"}},
        {504, {"+Punct-Open"}},
        {505, {"+Punct-Close"}},
        {506, {"+Punct-Line"}},
        {510, {"abbrev"}},
        {511, {"+Num", "_not_a_noun_"}},
        {512, {"markup"}},
        {513, {"+Punct-Quote"}},
        {514, {"+Nn-Sym", "currency"}},
        {515, {"+Num", "_not_a_noun_"}},
        {516, {"+Nn-Sym"}},
        {520, {"e-mail"}},
        {521, {"separator"}},
        {522, {"emoticon"}},
        {523, {"alphanum"}},
        {524, {"ipaddress"}},
        {525, {"code-block"}},
        {527, {"sequence"}},
        {600, {"+Prop-Std", "nf"}},
        {621, {"internet"}},
        {630, {"e-mail"}},
        {700, {"+Num", "measure", "_not_a_noun_"}},
        {1900, {"uuid"}},
        {2000, {"tag"}},
        {0, {}},
        {517, {}},
        {526, {}},
        {-1, {}},
    };
    std::size_t total = 0;
    std::set<std::int32_t> statuses;
    for (Case const& c : cases) {
        std::vector<std::string> texts;
        // A status may have several texts, which are compared in the order the map holds them. For
        // a status it lacks, such as 517, the range is empty and so is the expected list.
        auto const [first, last] = map.equal_range(c.status);
        for (auto it = first; it != last; ++it) {
            texts.push_back(it->second);
        }
        EXPECT_EQ(texts, c.texts) << c.status;
        total += c.texts.size();
        if (!c.texts.empty()) {
            statuses.insert(c.status);
        }
    }
    // Equal totals show that the map has no status beyond those listed: one more would make it
    // larger than the sum of the expected texts.
    EXPECT_EQ(map.size(), total);
    EXPECT_EQ(map.size(), 37u);
    // The table lists 34 statuses, four of them without texts. Of the other 30, five have two
    // texts and one has three, which makes the 37 entries.
    EXPECT_EQ(statuses.size(), 30u);
}
