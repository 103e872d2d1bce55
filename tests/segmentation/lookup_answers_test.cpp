/*
 * Checks how answer strings of the dictionary lookup turn into readings, properties and flags on a
 * token. A table of single answers goes through import_result_in_token_obj, and readings_of and
 * properties_of then flatten the token into plain strings for comparison; standard error is
 * captured because malformed answers are reported there. The later tests pass whole lists:
 * assigning replaces the readings, appending adds to them, and a kept list is parsed once and
 * shared between tokens.
 */
#include "segmentation/lookup_answers.hpp"

#include "document/annotation.hpp"
#include "document/lookup_cache.hpp"
#include "foundation/pos_table.hpp"
#include "runtime/lookup_conditions.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_predicates.hpp"

#include "support/captured_stream.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A reading as the tests compare it: pos, stem, reading properties,
// components as "pos:stem".
struct Reading {
    std::string pos;
    std::string stem;
    Strings properties;
    Strings components;
    // Leaves out weight and pos_id, so the table cases cannot catch an error in either;
    // PlainReadingsCarryTheWeightAndThePosId checks them instead.
    bool operator==(Reading const& other) const
    {
        return pos == other.pos && stem == other.stem && properties == other.properties &&
               components == other.components;
    }
};

std::ostream& operator<<(std::ostream& out, Reading const& r)
{
    out << "{" << r.pos << ", " << r.stem << ", [";
    for (auto const& p : r.properties) {
        out << p << " ";
    }
    out << "], [";
    for (auto const& c : r.components) {
        out << c << " ";
    }
    return out << "]}";
}

std::vector<Reading> readings_of(nox::Token const& token)
{
    std::vector<Reading> readings;
    for (nox::MorphData const& m : token.morph_data) {
        Reading r{m.pos, m.stem, m.properties, {}};
        for (nox::MorphData const& c : m.components) {
            std::string text = c.pos + ":" + c.stem;
            for (auto const& p : c.properties) {
                text += "+" + p;
            }
            r.components.push_back(text);
        }
        readings.push_back(r);
    }
    return readings;
}

// Keeps the container's iteration order, which the expected lists have to follow: "invalid" stands
// before "x", and "init-cap" before "nf".
Strings properties_of(nox::Token const& token)
{
    return Strings(token.properties.begin(), token.properties.end());
}

struct AnswerCase {
    // A plain answer reads as fields separated by '+'. In "c+++Nn-Sym" they are c, two empty ones
    // and Nn-Sym; the first known part of speech is the fourth, so the three before it form the
    // stem "c++". Empty fields count: "a++b+" gives an empty part of speech and the properties "b"
    // and "".
    std::string answer;
    // Empty when the answer has no '+' and is refused with a message. An invalid compound answer
    // still yields one reading, Nn-Std with the token's literal as stem.
    std::vector<Reading> readings;
    Strings properties;
    // True for each answer in the table that begins with an unescaped '#', even when the entry
    // turns out invalid. A leading backslash keeps \#hash a plain answer and is dropped from the
    // stem.
    bool compound_flag;
    std::string error; // what standard error must hold ("" : nothing)
};

class AnswerImport : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerImport, GivesTheReadingsPropertiesAndMessages)
{
    AnswerCase const& c = GetParam();
    nox::Token token("Wort", 0, 4);
    std::string error;
    {
        // The block limits the life of the capture, so its text has to be copied out before the
        // block closes.
        velmor_test::CapturedStream captured(std::cerr);
        nox::import_result_in_token_obj(&token, c.answer, 0.5);
        error = captured.text();
    }
    EXPECT_EQ(readings_of(token), c.readings);
    EXPECT_EQ(properties_of(token), c.properties);
    EXPECT_EQ((token.flags & nox::token_flag::compound_result) != 0, c.compound_flag);
    EXPECT_EQ(error, c.error);
}

std::string const missing_plus_1 = "Internal Error: Invalid dictionary entry.[";
std::string const missing_plus_2 = "], missing + in output label to separate the POS and the stem.\n";

// In a compound answer '#' starts a segment. Traced for "#+sep#$ab#ab+Part#fahren+V": the segment
// with '+' gives the token property sep, the one with '$' sets the stem ab, and the other two
// become components. The reading takes its part of speech, V, from the last component. A trailing
// Clit is passed over: "#da+V#lo+Clit" takes V and the stem from da and is marked clitic instead
// of compound.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerImport,
    ::testing::Values(
        // Plain answers.
        AnswerCase{"walk+V+Pres", {{"V", "walk", {"Pres"}, {}}}, {}, false, ""},
        AnswerCase{"walk+V", {{"V", "walk", {}, {}}}, {}, false, ""},
        AnswerCase{"a++b+", {{"", "a", {"b", ""}, {}}}, {}, false, ""},
        AnswerCase{"\\#hash+Nn-Sym", {{"Nn-Sym", "#hash", {}, {}}}, {}, false, ""},
        // A stem holding '+' stays whole: the part of speech is the first
        // field after it that the table knows.
        AnswerCase{"a+b@gmail.com+Nn-Sg+guess", {{"Nn-Sg", "a+b@gmail.com", {"guess"}, {}}}, {}, false, ""},
        AnswerCase{
            "x+y+z@example.org+Nn-Sg+guess+nf", {{"Nn-Sg", "x+y+z@example.org", {"guess", "nf"}, {}}}, {}, false, ""},
        AnswerCase{"https,+http+Nn-Sg+guess", {{"Nn-Sg", "https,+http", {"guess"}, {}}}, {}, false, ""},
        AnswerCase{"c+++Nn-Sym", {{"Nn-Sym", "c++", {}, {}}}, {}, false, ""},
        AnswerCase{"a+b+Prop-Std", {{"Prop-Std", "a+b", {}, {}}}, {}, false, ""},
        AnswerCase{"+1+Num", {{"Num", "+1", {}, {}}}, {}, false, ""},
        // Their controls: a known part of speech second, or none known.
        AnswerCase{"ab@gmail.com+Nn-Sg+guess", {{"Nn-Sg", "ab@gmail.com", {"guess"}, {}}}, {}, false, ""},
        AnswerCase{"a+V+Nn-Sg", {{"V", "a", {"Nn-Sg"}, {}}}, {}, false, ""},
        AnswerCase{"a+X+Y", {{"X", "a", {"Y"}, {}}}, {}, false, ""},
        AnswerCase{"walk", {}, {}, false, missing_plus_1 + "walk" + missing_plus_2},
        AnswerCase{"", {}, {}, false, missing_plus_1 + missing_plus_2},
        AnswerCase{"\\", {}, {}, false, missing_plus_1 + "\\" + missing_plus_2},
        // Compound answers: the four worked examples.
        AnswerCase{"#haus+Nn#tür+Nn", {{"Nn", "haustür", {"compound"}, {"Nn:haus", "Nn:tür"}}}, {}, true, ""},
        AnswerCase{"#da+V#lo+Clit", {{"V", "da", {"clitic"}, {"V:da", "Clit:lo"}}}, {}, true, ""},
        AnswerCase{
            "#+sep#$ab#ab+Part#fahren+V", {{"V", "ab", {"compound"}, {"Part:ab", "V:fahren"}}}, {"sep"}, true, ""},
        AnswerCase{"#auto+Nn+Sg#bahn+Nn-Std+Pl",
                   {{"Nn-Std", "autobahn", {"compound"}, {"Nn:auto+Sg", "Nn-Std:bahn+Pl"}}},
                   {},
                   true,
                   ""},
        // A stem field with part of speech settles the reading: invalid.
        AnswerCase{"#$ab+V#ab+Part#fahren+V", {{"Nn-Std", "Wort", {}, {}}}, {"invalid"}, true, ""},
        AnswerCase{"#", {{"Nn-Std", "Wort", {}, {}}}, {"invalid"}, true, ""},
        // Clitics do not count before the last component either.
        AnswerCase{"#lo+Clit#la+Clit", {{"Nn-Std", "Wort", {}, {}}}, {"invalid"}, true, ""},
        AnswerCase{"#lo+Clit", {{"Nn-Std", "Wort", {}, {}}}, {"invalid"}, true, ""},
        // Properties are kept; "compound" is removed from an invalid entry.
        AnswerCase{"#+compound+x#$a+B", {{"Nn-Std", "Wort", {}, {}}}, {"invalid", "x"}, true, ""},
        // The last component lacks its part of speech: a "none" component.
        AnswerCase{"#haus+Nn#tür",
                   {{"", "", {"compound"}, {"Nn:haus", "none:tür"}}},
                   {"missing_pos"},
                   true,
                   "Error in dictionary fst:[#haus+Nn#tür], literal:[Wort]. Missing Pos for component:tür\n"},
        AnswerCase{"#$stamm#haus+Nn#",
                   {{"", "stamm", {"compound"}, {"Nn:haus", "none:no_stem"}}},
                   {"missing_pos"},
                   true,
                   "Error in dictionary fst:[#$stamm#haus+Nn#], literal:[Wort]. Missing Pos for component:\n"}));

TEST(AnswerImport, PlainReadingsCarryTheWeightAndThePosId)
{
    nox::Token token("walks", 0, 5);
    nox::import_result_in_token_obj(&token, "walk+V+Pres", 0.25);
    ASSERT_EQ(token.morph_data.size(), 1u);
    EXPECT_DOUBLE_EQ(token.morph_data[0].weight, 0.25);
    EXPECT_EQ(token.morph_data[0].pos_id, nox::language::pos_table::id("V"));
    // The second import adds to the first reading instead of replacing it. The compound reading
    // gets weight 1.0 although 0.25 is passed in.
    nox::import_result_in_token_obj(&token, "#haus+Nn#tür+Nn", 0.25);
    ASSERT_EQ(token.morph_data.size(), 2u);
    EXPECT_DOUBLE_EQ(token.morph_data[1].weight, 1.0);
    EXPECT_EQ(token.morph_data[1].pos_id, nox::language::pos_table::id("Nn"));
    EXPECT_EQ(token.morph_data[1].components[0].pos_id, nox::language::pos_table::id("Nn"));
}

// The weight is one over the number of answers, refused ones included: four answers give 0.25 each
// although "broken", which has no '+', leaves just three readings.
TEST(AnswerLists, AssignSharesTheWeightOverAllAnswers)
{
    nox::Token token("x", 0, 1);
    token.morph_data.emplace_back("Old", "old", 1.0);
    velmor_test::CapturedStream captured(std::cerr);
    nox::assign_afst_results_token_obj(&token, {"a+N", "broken", "b+V", "c+Adj"});
    ASSERT_EQ(token.morph_data.size(), 3u);
    for (nox::MorphData const& reading : token.morph_data) {
        EXPECT_DOUBLE_EQ(reading.weight, 0.25);
    }
    EXPECT_EQ(token.morph_data[0].stem, "a");
    EXPECT_EQ(token.morph_data[2].stem, "c");

    nox::assign_afst_results_token_obj(&token, {"d+N"});
    ASSERT_EQ(token.morph_data.size(), 1u);
    EXPECT_DOUBLE_EQ(token.morph_data[0].weight, 1.0);

    // An empty list does not clear the token: the reading d+N from the call before stays.
    nox::assign_afst_results_token_obj(&token, {});
    EXPECT_EQ(token.morph_data.size(), 1u);
}

TEST(AnswerLists, KeptListsAreReadOnceForEveryDocument)
{
    // Two documents' entries over one list a language keeps.
    nox::core::KeptAnswers const plain(Strings{"walk+V+Pres", "walk+Nn"});
    nox::core::LookupEntry first;
    nox::core::LookupEntry second;
    first.kept = second.kept = &plain;

    nox::Token a("walk", 0, 4);
    nox::assign_cached_answers(&a, first);
    std::vector<Reading> const expected = {{"V", "walk", {"Pres"}, {}}, {"Nn", "walk", {}, {}}};
    EXPECT_EQ(readings_of(a), expected);
    // The first call stores the parsed readings in the kept list itself, where later tokens find
    // them.
    ASSERT_NE(plain.readings.get(), nullptr);

    nox::Token b("walk", 10, 14);
    nox::assign_cached_answers(&b, second);
    EXPECT_EQ(readings_of(b), expected);
    EXPECT_EQ(&b.morph_data.items(), &a.morph_data.items()) << "read once, shared by the other document";
    EXPECT_DOUBLE_EQ(b.morph_data[1].weight, 0.5);

    // Another thread reads the same readings (a copy of its own or these).
    nox::core::LookupEntry elsewhere;
    elsewhere.kept = &plain;
    nox::Token t("walk", 0, 4);
    std::thread([&] { nox::assign_cached_answers(&t, elsewhere); }).join();
    EXPECT_EQ(readings_of(t), expected);
    EXPECT_DOUBLE_EQ(t.morph_data[1].weight, 0.5);

    // A token that changes its readings changes them alone.
    b.morph_data.edit().front().set_pos("Adj");
    // Asks the kept list again after the edit of b. Had edit() changed the shared readings in
    // place, both c and a would now show Adj in their first reading.
    nox::Token c("walk", 20, 24);
    nox::assign_cached_answers(&c, second);
    EXPECT_EQ(readings_of(c), expected);
    EXPECT_EQ(readings_of(a), expected);

    // A compound answer is read for every token: its readings set flags.
    nox::core::KeptAnswers const compound(Strings{"#haus+Nn#tuer+Nn"});
    nox::core::LookupEntry third;
    third.kept = &compound;
    nox::Token d("haustuer", 0, 8);
    nox::assign_cached_answers(&d, third);
    EXPECT_EQ(compound.readings.get(), nullptr);
    EXPECT_NE(d.flags & nox::token_flag::compound_result, 0u);
}

// Each call weighs its own answers and leaves earlier weights alone: a+N keeps 1.0 from its list
// of one, and d+V gets 0.5 from a list of two. The tag flag comes from the "+tag" segment, so it
// is still clear after the first call.
TEST(AnswerLists, AppendKeepsReadingsAndSetsTheTagFlag)
{
    nox::Token token("x", 0, 1);
    nox::append_afst_results_token_obj(&token, {"a+N"});
    EXPECT_EQ(token.flags & nox::token_flag::tag, 0u);
    nox::append_afst_results_token_obj(&token, {"#+tag#b+N#c+N", "d+V"});
    ASSERT_EQ(token.morph_data.size(), 3u);
    EXPECT_DOUBLE_EQ(token.morph_data[0].weight, 1.0);
    EXPECT_DOUBLE_EQ(token.morph_data[2].weight, 0.5);
    EXPECT_NE(token.flags & nox::token_flag::tag, 0u);
    EXPECT_NE(token.flags & nox::token_flag::compound_result, 0u);
}

TEST(AnswerLists, AppendWithAConditionActsFirstThenAddsProperties)
{
    // With no action set, the lookup clears the token's readings and properties before adding
    // "nf". The property init-cap is named by neither the lookup nor the answer and comes from the
    // call itself.
    nox::PropertyLookup overwrite("nf");
    nox::Token token("Paris", 0, 5);
    token.properties.insert("old");
    token.morph_data.emplace_back("Old", "old", 1.0);

    // With no answers the condition must not act at all, or an unsuccessful lookup would wipe what
    // the token already has.
    nox::append_afst_results_token_obj(&token, {}, overwrite);
    EXPECT_EQ(properties_of(token), Strings{"old"});
    EXPECT_EQ(token.morph_data.size(), 1u);

    nox::append_afst_results_token_obj(&token, {"paris+Prop"}, overwrite);
    EXPECT_EQ(properties_of(token), (Strings{"init-cap", "nf"}));
    EXPECT_EQ(readings_of(token), (std::vector<Reading>{{"Prop", "paris", {}, {}}}));

    // Under "merge" nothing is cleared first: Prop from the call before stays and Nn joins it.
    nox::PropertyLookup merging("nf");
    merging.set_action("merge");
    nox::append_afst_results_token_obj(&token, {"paris+Nn"}, merging);
    EXPECT_EQ(token.morph_data.size(), 2u);
}

TEST(AnswerLists, MergeAppendsWhatTheTargetLacks)
{
    struct Case {
        Strings target;
        Strings source;
        Strings merged;
    };
    // In the first case b is already there, and c is added once although the source lists it
    // twice. An empty target takes the source as it is, so {"b", "b"} keeps its duplicate. The
    // target's own order is kept.
    for (Case const& c : {Case{{"a", "b"}, {"b", "c", "c"}, {"a", "b", "c"}}, Case{{}, {"b", "b"}, {"b", "b"}},
                          Case{{"a"}, {}, {"a"}}, Case{{"b", "a"}, {"a", "c", "b"}, {"b", "a", "c"}}}) {
        Strings target = c.target;
        nox::merge_lookup_results(target, c.source);
        EXPECT_EQ(target, c.merged);
    }
}

TEST(Readings, RemovingByTagKeepsTheOthersInOrder)
{
    nox::Token token("x", 0, 1);
    // Pl counts wherever it stands among the properties: it is second in c+N+Sg+Pl, and that
    // reading goes along with a+N+Pl.
    nox::append_afst_results_token_obj(&token, {"a+N+Pl", "b+V", "c+N+Sg+Pl", "d+Adj+Sg"});
    nox::remove_pos_with_morpho_syntax(&token, "Pl");
    ASSERT_EQ(token.morph_data.size(), 2u);
    EXPECT_EQ(token.morph_data[0].stem, "b");
    EXPECT_EQ(token.morph_data[1].stem, "d");
    nox::remove_pos_with_morpho_syntax(&token, "N");
    EXPECT_EQ(token.morph_data.size(), 2u);
}

} // namespace
