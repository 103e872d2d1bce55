/*
 * Tests the numbering of tokens, concepts and captures, and the token encoder, a network that
 * spells out each token's tests and ends in its id. Adding a token registers its key and, if it
 * has tests, queues a path for the encoder; finalize() stores the tables and the network in the
 * database. The tests then reread the network and probe it with accepts() or count its paths. The
 * small helpers build the expected symbol sequences from the same encoder marks that the product
 * code uses.
 */
#include "compiler/builder/result_store.hpp"
#include "compiler/builder/rule_labels.hpp"
#include "compiler/builder/token_encoder.hpp"

#include "compiler/frontend/rule_printer.hpp"
#include "core-afst/src/builder.hpp"
#include "core-afst/src/network_algorithms.hpp"
#include "core-afst/src/network_rows.hpp"
#include "foundation/exception.hpp"
#include "foundation/pos_table.hpp"
#include "foundation/unicode.hpp"

#include "store_fixture.hpp"
#include "support/network_paths.hpp"
#include "support/rule_tree.hpp"

#include <fst/vector-fst.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace ser = nox::afst::serialization;
namespace node = nox::compiler::ast::node;
using namespace nox::compiler;
using velmor_test::tree::token;
using velmor_test::tree::TokenBuilder;

namespace {

// Zero is pushed by hand so that a length of 0 contributes one NUL byte to its symbol instead of
// nothing.
std::string cp(std::uint32_t code_point)
{
    std::string text;
    if (code_point == 0) {
        text.push_back('\0');
        return text;
    }
    nox::string::append_utf8(text, code_point);
    return text;
}

// The id is written in decimal after the mark, so id 3 is the mark followed by "3".
std::string id_label(std::uint64_t id)
{
    return std::string(encoder::id) + std::to_string(id);
}

// The symbols of a literal (or stem ...) test: start mark, characters, end.
std::vector<std::string> text_test(char const* start, std::vector<std::string> characters)
{
    std::vector<std::string> symbols{start};
    symbols.insert(symbols.end(), characters.begin(), characters.end());
    symbols.push_back(encoder::end_text);
    return symbols;
}

// Takes its left side by value, so a chain of additions appends to one growing vector. It lets
// expected paths be written in the order they are read.
std::vector<std::string> operator+(std::vector<std::string> a, std::vector<std::string> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// True when the network accepts exactly this sequence of input symbols (a
// linear acceptor composed with it has a path); false also when a symbol is
// not in its input table.
bool accepts(nox::afst::Network const& network, std::vector<std::string> const& symbols)
{
    // Symbols are looked up by text because label numbers are specific to each network's own
    // table.
    auto const* table = network.InputSymbols();
    if (table == nullptr) {
        return false;
    }
    fst::StdVectorFst line;
    auto state = line.AddState();
    line.SetStart(state);
    for (auto const& symbol : symbols) {
        auto const label = table->Find(symbol);
        if (label == fst::kNoSymbol) {
            return false;
        }
        auto const next = line.AddState();
        // The same label goes on both sides, since composition matches the output of this line
        // with the input of the network. With at most one arc per state the line is sorted by
        // label, which Compose needs of one side.
        line.AddArc(state, fst::StdArc(label, label, fst::StdArc::Weight::One(), next));
        state = next;
    }
    line.SetFinal(state, fst::StdArc::Weight::One());
    fst::StdVectorFst composed;
    fst::Compose(line, network, &composed);
    // Connect removes every state that is not on a path from the start to a final state. Whatever
    // is left therefore proves that a full match exists.
    fst::Connect(&composed);
    return composed.NumStates() > 0;
}

// Label 0 is epsilon in OpenFst. The encoder gives its answer through the id symbol on the input
// side, so its output side must stay empty.
bool every_output_is_eps(nox::afst::Network const& network)
{
    for (fst::StateIterator<nox::afst::Network> states(network); !states.Done(); states.Next()) {
        for (fst::ArcIterator<nox::afst::Network> arcs(network, states.Value()); !arcs.Done(); arcs.Next()) {
            if (arcs.Value().olabel != 0) {
                return false;
            }
        }
    }
    return true;
}

node::RuleToken at_line(TokenBuilder const& built, std::size_t line)
{
    // Static because the location keeps an iterator into this text, which must stay valid after
    // the function returns.
    static std::string const text = "x";
    node::RuleToken token = built;
    token.location = SourceIterator(text.begin(), line);
    return token;
}

// Rereading from the database checks what was really stored, not only what the builder held.
// Tokens must be added before encoder_of() is called, as it finalizes the store.
class ElementIdsTest : public velmor_test::StoreFixture {
protected:
    // Finalizes the store and rereads the stored encoder.
    std::shared_ptr<nox::afst::Network> encoder_of(ResultStore& s)
    {
        s.finalize();
        return ser::get_fsm(blackboard.database->main_db, "token_encoder");
    }
};

TEST_F(ElementIdsTest, TablesNumberNewKeysFromOneAndKeepIds)
{
    auto s = store();
    EXPECT_EQ(s->add_token(token().literal("a")), 1U);
    EXPECT_EQ(s->add_token(token().literal("b")), 2U);
    EXPECT_EQ(s->add_token(token().literal("a")), 1U);
    node::RuleConcept title;
    title.uri = "Title";
    EXPECT_EQ(s->add_concept(title), 1U);
    // A capture enters both tables; the concept id is what it answers.
    EXPECT_EQ(s->add_capture("Person"), 2U);
    EXPECT_EQ(s->capture_ids.at("Person"), IdInfo{1});
    EXPECT_EQ(s->concept_ids.at("Person"), IdInfo{2});
    EXPECT_EQ(s->add_capture("Title"), 1U);
    EXPECT_EQ(s->capture_ids.at("Title"), IdInfo{2});

    node::RuleCapture person;
    person.assignment.uri_ = "Person";
    // A capture is looked up by its concept id, the same number that add_capture() answered.
    EXPECT_EQ(s->get_id(person), 2U);
    EXPECT_EQ(s->get_id(title), 1U);
    EXPECT_EQ(s->get_id(token().literal("b")), 2U);
    // Looking up never registers: an unknown key throws instead of getting a new id.
    EXPECT_THROW(s->get_id(token().literal("never")), std::logic_error);

    // Functions register nothing.
    EXPECT_EQ(s->add_capture("qel::filter"), UINT64_MAX);
    EXPECT_EQ(s->capture_ids.size(), 2U);
    EXPECT_EQ(s->concept_ids.size(), 2U);

    std::ostringstream view;
    // Printed in id order, one "id:name" pair per row.
    view << s->capture_ids;
    EXPECT_EQ(view.str(), "1:Person\n2:Title\n");
}

// The limit is exclusive: ids start at 1, so a limit of 3 leaves room for 1 and 2. The second part
// of the result tells whether the key is new, and a known key is still answered when the table is
// full.
TEST_F(ElementIdsTest, AFullTableRefusesItsNextKeyByName)
{
    Id2Info table;
    EXPECT_EQ(register_key(table, "a", "token", 3), std::make_pair(std::uint64_t{1}, true));
    EXPECT_EQ(register_key(table, "b", "token", 3), std::make_pair(std::uint64_t{2}, true));
    EXPECT_EQ(register_key(table, "a", "token", 3), std::make_pair(std::uint64_t{1}, false));
    try {
        register_key(table, "c", "token", 3);
        ADD_FAILURE() << "a third key fitted";
    } catch (nox::Exception const& error) {
        EXPECT_STREQ(error.what(), "The token table is full: it holds at most 2 ids.");
    }
    // The refused key was not entered before the exception, so the table is unchanged.
    EXPECT_EQ(table.size(), 2U);
}

TEST_F(ElementIdsTest, LabelTextsAreHexadecimal)
{
    // A label joins a kind in its high bits with an index in its low bits. Index 26 is 0x1a, hence
    // 0x1000001a; digits are lower case, and zero is a plain "0x0".
    EXPECT_EQ(detail::make_string_id(labels::TK | 26), "0x1000001a");
    EXPECT_EQ(detail::make_string_id(labels::SHRTMATCH), "0x80000000");
    EXPECT_EQ(detail::make_string_id(labels::PROP), "0xa0000000");
    EXPECT_EQ(detail::make_string_id(0), "0x0");
    EXPECT_EQ(labels::kind_of(labels::CAPEND | 0xABCDEF), labels::CAPEND);
    EXPECT_EQ(labels::index_of(labels::CAPEND | 0xABCDEF), 0xABCDEFU);
}

TEST_F(ElementIdsTest, EncoderPathsFollowTheFixedOrder)
{
    auto s = store();
    struct Case {
        node::RuleToken token;
        std::vector<std::string> symbols; // without the id
    };
    std::vector<Case> const cases = {
        {token().literal("ab"), text_test(encoder::literal, {"a", "b"})},
        {token().stem("go"), text_test(encoder::stem, {"g", "o"})},
        // A group of parts of speech is one label with the group's code point.
        {token().pos("V"), {encoder::pos_group + cp(0x1000)}},
        {token().pos("Nn-Pl"), text_test(encoder::pos_text, {"N", "n", "-", "P", "l"})},
        {token().property("nf").property("a"),
         {encoder::property + std::string("a"), encoder::property + std::string("nf")}},
        {token().h_text("x"), text_test(encoder::head, {"x"})},
        {token().pattern("c").pattern("b"),
         text_test(encoder::component, {"b"}) + text_test(encoder::component, {"c"})},
        {token().length(2, 5), {encoder::length + cp(2) + cp(5)}},
        {token().length(0), {encoder::length + cp(0)}},
        // Bounds on both sides of the surrogates stay two code points.
        {token().length(static_cast<std::int16_t>(0xD7FF), static_cast<std::int16_t>(0xE000)),
         {encoder::length + cp(0xD7FF) + cp(0xE000)}},
        {token().literal(".").stem("[:digit:]"),
         text_test(encoder::literal, {"??"}) + text_test(encoder::stem, {":digit:"})},
        {token().literal("[:#a-z#:]"), text_test(encoder::literal, {":#a-z#:"})},
        {token().length(1).literal("a").stem("b").pos("Adj").property("p").h_text("h").pattern("c"),
         std::vector<std::string>{encoder::length + cp(1)} + text_test(encoder::literal, {"a"}) +
             text_test(encoder::stem, {"b"}) + std::vector<std::string>{encoder::pos_group + cp(0x0001)} +
             std::vector<std::string>{encoder::property + std::string("p")} + text_test(encoder::head, {"h"}) +
             text_test(encoder::component, {"c"})},
    };
    // Guards the expectation above: the group number of a part of speech sits above the low 16
    // bits of its id, and for "Adj" it must be 1 to match cp(0x0001).
    ASSERT_EQ(nox::language::pos_table::get_root_pos_id("Adj") >> 16, 1U);
    for (auto const& test : cases) {
        s->add_token(test.token);
    }
    auto const encoder = encoder_of(*s);
    ASSERT_TRUE(encoder);
    EXPECT_TRUE(every_output_is_eps(*encoder));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The id is found through the token's key, so the check does not depend on the order of
        // the cases.
        auto const id = s->token_ids.at(make_id(cases[i].token)).id;
        EXPECT_TRUE(accepts(*encoder, cases[i].symbols + std::vector<std::string>{id_label(id)}))
            << make_id(cases[i].token);
        // No path answers another id.
        EXPECT_FALSE(accepts(*encoder, cases[i].symbols + std::vector<std::string>{id_label(id + 100)}));
    }
    // Closure-free patterns: exactly these paths and no others.
    EXPECT_EQ(velmor_test::network_paths(*encoder, 20).size(), cases.size());
}

TEST_F(ElementIdsTest, PatternsKeepTheirGroupsAndClosures)
{
    auto s = store();
    // Accepts one or more "a" followed by exactly one "b" or "c". The repetition makes a loop with
    // endless paths, so samples are tried here and paths are not counted.
    s->add_token(token().literal("(a)+(b|c)"));
    auto const encoder = encoder_of(*s);
    auto const literal = [](std::vector<std::string> characters) {
        return text_test(encoder::literal, std::move(characters)) + std::vector<std::string>{id_label(1)};
    };
    EXPECT_TRUE(accepts(*encoder, literal({"a", "b"})));
    EXPECT_TRUE(accepts(*encoder, literal({"a", "a", "a", "c"})));
    EXPECT_FALSE(accepts(*encoder, literal({"b"})));
    EXPECT_FALSE(accepts(*encoder, literal({"a", "b", "c"})));
}

TEST_F(ElementIdsTest, AnyTokensGetAnIdAndNoPath)
{
    auto s = store();
    // A token without any test still needs an id for rules to refer to, but there is nothing to
    // spell out in the encoder. As no path exists, no network is stored at all.
    EXPECT_EQ(s->add_token(token().closure("*")), 1U);
    s->finalize();
    EXPECT_FALSE(ser::get_fsm(blackboard.database->main_db, "token_encoder"));
    EXPECT_EQ(s->token_ids.size(), 1U);
}

TEST_F(ElementIdsTest, PatternsTheEncoderCannotHoldAreErrorsAtTheirLine)
{
    auto s = store();
    s->add_token(token().literal("ok"));
    struct Case {
        node::RuleToken token;
        char const* error;
    };
    // 55296 and 57343 are 0xD800 and 0xDFFF, the first and last surrogates, which UTF-8 cannot
    // encode and which therefore cannot be written into a length symbol. The pattern cases put a
    // valid literal before the bad part, so a path is already begun when the error is found.
    std::vector<Case> const cases = {
        {at_line(token().length(static_cast<std::int16_t>(0xD800)), 3), "3:Token length 55296 is not supported."},
        {at_line(token().length(1, static_cast<std::int16_t>(0xDFFF)), 4), "4:Token length 57343 is not supported."},
        {at_line(token().literal("ab").stem("(x"), 5), "5:Token pattern "},
        {at_line(token().literal("x").stem("(a){1,99999}"), 6), "6:Token pattern "},
        {at_line(token().literal("y").h_text("(a|b"), 7), "7:Token pattern "},
    };
    for (auto const& test : cases) {
        s->add_token(test.token);
    }
    auto const found = errors();
    ASSERT_EQ(found.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Searching backwards from position 0 is a test for a prefix. The details after "Token
        // pattern " are left open.
        EXPECT_EQ(found[i].rfind(cases[i].error, 0), 0U) << found[i];
    }
    // The refused patterns left nothing behind; the good one is whole.
    auto const encoder = encoder_of(*s);
    EXPECT_EQ(velmor_test::network_paths(*encoder, 20).size(), 1U);
    EXPECT_TRUE(accepts(*encoder, text_test(encoder::literal, {"o", "k"}) + std::vector<std::string>{id_label(1)}));
}

TEST_F(ElementIdsTest, ManyPatternsAreUnitedInBatches)
{
    auto s = store();
    for (int i = 0; i < 5000; ++i) {
        s->add_token(token().literal("w" + std::to_string(i)));
    }
    // Checked before finalizing, while the builder still holds its paths: fewer children than
    // tokens means that some have already been united.
    EXPECT_LT(s->encoder_builder->stack.back()->children.size(), 5000U);
    auto const encoder = encoder_of(*s);
    // The first and last words and two neighbours in between must all survive the uniting. Word i
    // has id i + 1, so "w0" ends in 1 and "w4999" in 5000.
    for (int i : {0, 4095, 4096, 4999}) {
        auto const word = std::to_string(i);
        std::vector<std::string> characters{"w"};
        for (char c : word) {
            // The encoder reads one symbol per character, so "w4095" is spelled as five symbols.
            characters.emplace_back(1, c);
        }
        EXPECT_TRUE(accepts(*encoder, text_test(encoder::literal, characters) +
                                          std::vector<std::string>{id_label(static_cast<std::uint64_t>(i) + 1)}));
    }
}

TEST_F(ElementIdsTest, IncrementalBuildsContinueIdsAndExtendTheEncoder)
{
    {
        // The first build leaves tokens 1 and 2 and capture 1 in the database, and its store is
        // gone before the next one opens.
        auto s = store();
        s->add_token(token().literal("a"));
        s->add_token(token().length(0));
        s->add_capture("Person");
        s->finalize();
    }
    auto s = store(false);
    EXPECT_EQ(s->add_token(token().literal("a")), 1U);
    EXPECT_EQ(s->pending_encoder_paths, 0U); // no second path
    // Numbering goes on after the two stored tokens, while captures count on their own and give
    // "Place" 2.
    EXPECT_EQ(s->add_token(token().literal("b")), 3U);
    EXPECT_EQ(s->add_capture("Person"), 1U);
    EXPECT_EQ(s->add_capture("Place"), 2U);
    auto const encoder = encoder_of(*s);
    // Two paths come from the first build and one from this one. A count of 4 would mean that the
    // repeated "a" had been added twice.
    EXPECT_EQ(velmor_test::network_paths(*encoder, 20).size(), 3U);
    EXPECT_TRUE(accepts(*encoder, text_test(encoder::literal, {"a"}) + std::vector<std::string>{id_label(1)}));
    EXPECT_TRUE(accepts(*encoder, {encoder::length + cp(0), id_label(2)}));
    EXPECT_TRUE(accepts(*encoder, text_test(encoder::literal, {"b"}) + std::vector<std::string>{id_label(3)}));
}

} // namespace

} // namespace VELMOR_TEST_FILE_ID
} // namespace
