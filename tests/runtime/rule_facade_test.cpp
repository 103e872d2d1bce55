// Compiled rules made from the rows of real compilations: the form each rule
// gets, its start filters, its candidate prefilter over the id sets of
// encoded sentences, and the errors of corrupt rows.

#include "runtime/rule_facade.hpp"

#include "core-afst/src/afst.hpp"
#include "core-afst/src/files_store.hpp"
#include "core-afst/src/network_rows.hpp"
#include "document/annotation.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/id_stream.hpp"
#include "support/domain_sources.hpp"
#include "support/exception_text.hpp"
#include "support/sentence_layout.hpp"
#include "support/temp_dir.hpp"
#include "support/text_network.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

namespace ser = nox::afst::serialization;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A compiled domain: its rules by the text between "rule_..._rule:" and the
// end of the key, and what the id stream needs.
struct CompiledRules {
    // Compiles the text, builds one rule object per rule row and gathers what encode_stream needs.
    // Rules, encoder and concept ids come from the same database, so the labels of an encoded
    // sentence can be compared with those in the rules' networks.
    explicit CompiledRules(std::string const& text)
    {
        db = velmor_test::compile_rules(sources, text);
        for (auto const& [key, attributes] : velmor_test::rule_rows(db)) {
            // The search includes the colon, so it passes over the "rule_" that opens the key; 5
            // is the length of "rule:". A key ending in "_rule:Place{x}" is filed as "Place{x}".
            auto const name = key.substr(key.find("rule:") + 5);
            rules[name] = nox::make_rule(db, key, attributes);
        }
        domain.encoder = std::make_unique<nox::EncoderFacade>(db, "token_encoder");
        // The second part of the result holds the row's bytes, which are JSON text mapping concept
        // names to numeric ids.
        auto const row = ser::get_binary_data(db.get(), "uniq_concept_map").second;
        auto const concepts = nlohmann::json::parse(std::string(row.begin(), row.end()));
        for (auto const& [name, value] : concepts.items()) {
            domain.concept_to_id[name] = value.get<std::uint32_t>();
        }
    }

    // Members are destroyed in reverse order, so the domain, the rules and this hold on the
    // database go before the sources.
    velmor_test::DomainSources sources;
    std::shared_ptr<sqlite3> db;
    std::map<std::string, std::shared_ptr<nox::RuleInterface>> rules;
    nox::DomainFacade domain{"rules"};
};

// A sentence of the words, encoded for the domain; "[Name a b]" marks the
// concept Name over the words a b.
class EncodedSentence {
public:
    // A concept is a name with the indices of its first and last token, counted from 0 and both
    // included: {"Chain", {0, 1}} over "john smith said" covers "john smith".
    EncodedSentence(CompiledRules const& compiled, std::string const& text,
                    std::vector<std::pair<std::string, std::pair<int, int>>> const& concepts = {})
    {
        sentence = velmor_test::lay_out_sentence(document, text);
        auto const tokens = velmor_test::tokens_in(*sentence);
        for (auto const& [name, span] : concepts) {
            velmor_test::mark_concept(*sentence, tokens[span.first], tokens[span.second], name);
        }
        // Encoding must follow the marking, or the concepts would be missing from the id set:
        // "john smith said" is a candidate for ConceptFirst only with Chain marked.
        nox::encode_stream(document, compiled.domain);
    }
    ~EncodedSentence() { nox::destroy_annotations(document); }

    nox::AnnotationCollection document;
    // Belongs to document, whose annotations the destructor destroys, so it must not be used after
    // this object is gone.
    nox::Sentence* sentence = nullptr;
};

// Tests look a rule up by the start of its name, so no name here may be the beginning of another.
// ConceptFirst needs a Chain concept, which the prefilter cases mark by hand because no matcher
// runs.
std::string const shapes = "rule:{ <\"john\"> <\"smith\"> } = Chain;\n"
                           "rule:{ <\"mary\"> ( <\"ann\"> | <\"jane\"> ) } = Alternatives;\n"
                           "rule:{ <\"the\"> .. <\"end\"> } = Gap;\n"
                           "rule:{ <\"big\"> !(<\"dog\">) } = Negation;\n"
                           "rule:{ Chain <\"said\"> } = ConceptFirst;\n"
                           "rule:{ <> <\"x\"> } = AnyFirst;\n";

class RuleFacadeTest : public ::testing::Test {
protected:
    // Compiled once for the whole suite, which works because the tests only read the rules.
    static void SetUpTestSuite() { compiled = new CompiledRules(shapes); }
    static void TearDownTestSuite()
    {
        delete compiled;
        compiled = nullptr;
    }

    // The stored names go on into the rule text, so a rule is found by prefix: rfind with position
    // 0 compares at the start only. With several hits the first in map order wins.
    static nox::RuleInterface const& rule(std::string const& prefix)
    {
        for (auto const& [name, made] : compiled->rules) {
            if (name.rfind(prefix, 0) == 0) {
                return *made;
            }
        }
        // The failure names the missing rule in the report; the throw is needed because there is
        // no rule to return a reference to.
        ADD_FAILURE() << "no rule " << prefix;
        throw std::out_of_range(prefix);
    }

    static CompiledRules* compiled;
};

CompiledRules* RuleFacadeTest::compiled = nullptr;

TEST_F(RuleFacadeTest, PrefilterPerShape)
{
    struct Case {
        char const* rule;
        std::string text;
        std::vector<std::pair<std::string, std::pair<int, int>>> concepts;
        bool candidate;
    };
    std::vector<Case> const cases = {
        {"Chain", "john smith", {}, true},
        {"Chain", "smith said john", {}, true}, // order plays no part
        {"Chain", "john jones", {}, false},
        {"Alternatives", "mary jane", {}, true},
        {"Alternatives", "ann mary", {}, true},
        {"Alternatives", "mary poppins", {}, false},
        {"Gap", "the very end", {}, true},
        {"Gap", "the end", {}, true},
        {"Gap", "the start", {}, false},
        {"Negation", "big cat", {}, true},
        {"Negation", "big dog", {}, true}, // negated parts are no requirement
        {"Negation", "small cat", {}, false},
        {"ConceptFirst", "john smith said", {{"Chain", {0, 1}}}, true},
        {"ConceptFirst", "john smith said", {}, false},
        {"ConceptFirst", "he said", {{"Other", {0, 0}}}, false},
        {"AnyFirst", "a x", {}, true},
        {"AnyFirst", "x", {}, true},
        {"AnyFirst", "a y", {}, false},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(std::string(test.rule) + ": " + test.text);
        EncodedSentence const encoded(*compiled, test.text, test.concepts);
        EXPECT_EQ(rule(test.rule).is_candidate(encoded.sentence), test.candidate);
        // A candidate's id set holds one of its start labels.
        auto const& start = rule(test.rule).start_labels();
        // `always` belongs to prefilters that accept before reading a label; each shape here
        // requires at least one label.
        EXPECT_FALSE(start.always);
        bool holds_start = false;
        for (auto const label : start.labels) {
            holds_start = holds_start || nox::has_sentence_id(*encoded.sentence, label);
        }
        // This is a one-way check. A sentence that is no candidate may still hold a start label,
        // so nothing is asked of it here.
        EXPECT_TRUE(holds_start || !test.candidate);
        // A prefilter of one path answers by its labels alone, as the
        // start-label index then asks it.
        if (!start.path.empty()) {
            EXPECT_EQ(start.path.front(), start.labels.at(0));
            bool const holds_path = std::all_of(start.path.begin(), start.path.end(), [&](std::uint32_t label) {
                return encoded.sentence->ids.contains(label);
            });
            EXPECT_EQ(holds_path, test.candidate);
        }
    }
    // The two labels are "john" and "smith", and for ConceptFirst the Chain concept and "said".
    // Alternatives has no single path, since either "ann" or "jane" will do beside "mary", so its
    // path stays empty and is_candidate has to decide.
    EXPECT_EQ(rule("Chain").start_labels().path.size(), 2u);
    EXPECT_EQ(rule("ConceptFirst").start_labels().path.size(), 2u);
    EXPECT_TRUE(rule("Alternatives").start_labels().path.empty());
    EXPECT_EQ(rule("Chain").is_candidate(nullptr), false);
}

TEST_F(RuleFacadeTest, FormsAndStartFilters)
{
    // Run a second time by CTest with VELMOR_OPTIMIZATION_LEVEL=0.
    char const* const level = std::getenv("VELMOR_OPTIMIZATION_LEVEL");
    // An unset variable leaves the forward form allowed. atoi yields 0 for text without leading
    // digits, so such a value counts as level 0 here.
    bool const forward_allowed = level == nullptr || std::atoi(level) != 0;
    EXPECT_EQ(nox::optimization_level(), forward_allowed ? 1 : 0);

    auto const& chain = rule("Chain");
    // The attribute keeps its stored value at both levels. At level 0 the rule still says "2"
    // although the full-automaton form is built.
    EXPECT_EQ(chain.attribute("rt"), "2");
    EXPECT_EQ(chain.attribute("absent"), "");
    EXPECT_THAT(chain.id(), StartsWith("rule_"));
    auto const* const forward = dynamic_cast<nox::matcher::forward::RuleFacade const*>(&chain);
    auto const* const full = dynamic_cast<nox::matcher::afst::RuleFacade const*>(&chain);
    // Exactly one of the two casts must succeed. These are assertions because the branches below
    // dereference the pointer that matches.
    ASSERT_EQ(forward != nullptr, forward_allowed);
    ASSERT_EQ(full != nullptr, !forward_allowed);
    auto const& base = static_cast<nox::RuleBaseFacade const&>(chain);
    EXPECT_EQ(base.matcher_kind, forward_allowed ? 2u : 1u);
    std::uint32_t const john = base.start_labels().labels.at(0);
    // The top byte of a label is its kind and the lower 24 bits its index: 0x10000005 has kind
    // 0x10000000 and index 5.
    EXPECT_EQ(john & 0xFF000000u, 0x10000000u);
    if (forward != nullptr) {
        EXPECT_TRUE(forward->has_top_level_id());
        // The forward form keeps one top-level id, which equals the start label of a plain chain;
        // the full form is asked through contains_top_level_id alone.
        EXPECT_EQ(forward->top_level_id, john);
        EXPECT_TRUE(forward->contains_top_level_id(john));
        EXPECT_FALSE(forward->contains_top_level_id(john + 1));
        // CAPBEG and CAPEND in the full list only.
        EXPECT_EQ(forward->states.size(), forward->content_states.size() + 2);
    } else {
        EXPECT_TRUE(full->has_top_level_id());
        EXPECT_TRUE(full->contains_top_level_id(john));
        EXPECT_FALSE(full->contains_top_level_id(0x90000000));
    }

    // Alternatives make a full-automaton rule whatever the level.
    auto const* const alternatives = dynamic_cast<nox::matcher::afst::RuleFacade const*>(&rule("Alternatives"));
    ASSERT_NE(alternatives, nullptr);
    EXPECT_EQ(alternatives->attribute("rt"), "1");
    EXPECT_TRUE(alternatives->has_top_level_id());
}

TEST(RuleForwardStates, CollectStatesStartStateFirst)
{
    velmor_test::TextNetwork network;
    // State 0 is not the start here: state 2 is.
    network.arc(0, 1, 0x10000005u).arc(2, 0, 0x60000001u).arc(2, 0, 0x50000003u).arc(1, 3, 0x70000001u);
    network.arc(1, 3, 5u).final_state(3);
    auto const built = network.network();
    // With the start moved to 2, the walk has to run 2, 0, 1, 3, so a walk in order of state
    // numbers would fail the comparison below.
    built->SetStart(2);
    auto const collected = nox::matcher::forward::collect_states(built);
    std::vector<std::uint32_t> full;
    for (auto const& element : collected.full) {
        full.push_back(nox::afst::label_bits(element.arc.ilabel));
    }
    // State 2 gives its two arcs in the order they were added, then state 0 gives 0x10000005, and
    // state 1 gives 0x70000001 and 5.
    EXPECT_EQ(full, (std::vector<std::uint32_t>{0x60000001, 0x50000003, 0x10000005, 0x70000001, 5}));
    // Of the five labels only 0x10000005 and 5 are content; those of kinds 0x50000000, 0x60000000
    // and 0x70000000 stay in the full list alone.
    ASSERT_EQ(collected.content.size(), 2u);
    EXPECT_EQ(collected.content[0].kind, 0x10000000u);
    EXPECT_EQ(collected.content[0].index, 5u);
    EXPECT_EQ(collected.content[1].kind, 5u); // a text label keeps its whole label
    EXPECT_EQ(collected.content[1].index, 0u);

    // A network without states has no start state, and both lists come back empty.
    auto const empty = nox::matcher::forward::collect_states(std::make_shared<nox::afst::Network>());
    EXPECT_TRUE(empty.full.empty());
    EXPECT_TRUE(empty.content.empty());
}

// Hand-made rows: one rule whose rows are replaced piece by piece.
class CorruptRuleRows : public ::testing::Test {
protected:
    // Stores a valid pair of rows, so that a test breaks just the part it is about. The number
    // 268435457 is 0x10000001, the label on the rule's middle arc. Each test gets a new fixture
    // and thus a new database file.
    CorruptRuleRows()
    {
        db = ser::open_file(dir.path() / "corrupt.dom");
        ser::create_cbf_table(db.get());
        velmor_test::TextNetwork rule;
        rule.arc(0, 1, 0x60000001u).arc(1, 2, 0x10000001u).arc(2, 3, 0x70000001u).final_state(3);
        ser::store_fsm(*rule.network(), db, key, "captures=1;rt=1");
        bitset({0x10000001u}, R"({"tlb":[268435457]})");
    }

    // A prefilter over a chain of the labels.
    void bitset(std::vector<std::uint32_t> const& labels, std::string const& attributes, bool cycle = false)
    {
        // Labels become arcs between consecutive states, so n labels make n + 1 states with the
        // last one final.
        velmor_test::TextNetwork network;
        int state = 0;
        for (auto const label : labels) {
            network.arc(state, state + 1, label);
            ++state;
        }
        if (cycle) {
            // The closing arc repeats the first label, so `labels` must not be empty here. No
            // state is final, and the walk can go round without being accepted.
            network.arc(state, 0, labels.front());
        } else {
            network.final_state(state);
        }
        ser::store_fsm(*network.network(), db, "bitset_r1", attributes);
    }

    // The attributes are passed in directly, so the text stored with the rule row does not decide
    // the form; a test can vary it without rewriting the row.
    std::shared_ptr<nox::RuleInterface> make(std::string const& attributes = "rt=1") const
    {
        return nox::make_rule(db, key, attributes);
    }

    // Declared before db, so the fixture lets go of the database before the directory object is
    // destroyed.
    velmor_test::TempDir dir;
    std::shared_ptr<sqlite3> db;
    std::string const key = "rule_r1";
};

TEST_F(CorruptRuleRows, MissingOrUnreadableNetworksNameRowAndFile)
{
    ser::delete_binary_data(db.get(), "bitset_r1");
    EXPECT_THAT(velmor_test::exception_text([&] { make(); }),
                ::testing::AllOf(HasSubstr("\"bitset_r1\""), HasSubstr("corrupt.dom")));
    // The row exists again, but its 10 bytes are no network. The error must still name the row.
    ser::store_binary_data(db.get(), "bitset_r1", "{}", "no network", 10);
    EXPECT_THAT(velmor_test::exception_text([&] { make(); }), HasSubstr("\"bitset_r1\""));
    // A readable prefilter is put back first, so the next failure can only come from the deleted
    // rule row.
    bitset({0x10000001u}, "{}");
    ser::delete_binary_data(db.get(), key);
    EXPECT_THAT(velmor_test::exception_text([&] { make(); }),
                ::testing::AllOf(HasSubstr("\"rule_r1\""), HasSubstr("corrupt.dom")));
    // This key ends before the "_" and the name that should follow it, and is refused with
    // out_of_range.
    EXPECT_THROW(nox::make_rule(db, "rule", ""), std::out_of_range);
}

TEST_F(CorruptRuleRows, TopLevelLabels)
{
    struct Case {
        char const* attributes;
        bool present;
        std::vector<std::uint32_t> ids;
    };
    // 2415919104 is 0x90000000. Alone in the list it counts as no top-level label, yet beside
    // another label it is kept. An object gives its values in key order, so {"b":2,"a":1} yields
    // 1, 2, and true is read as 1.
    for (auto const& test : std::vector<Case>{
             {"{}", false, {}},
             {R"({"tlb":null})", false, {}},
             {R"({"tlb":[]})", false, {}},
             {R"({"tlb":{}})", false, {}},
             {R"({"tlb":[2415919104]})", false, {}},
             {R"({"tlb":[2415919104, 268435457]})", true, {0x90000000, 0x10000001}},
             {R"({"tlb":{"b":2,"a":1}})", true, {1, 2}},
             {R"({"tlb":[true]})", true, {1}},
             {"[1]", false, {}},
         }) {
        SCOPED_TRACE(test.attributes);
        bitset({0x10000001u}, test.attributes);
        auto const made = make();
        auto const& full = dynamic_cast<nox::matcher::afst::RuleFacade const&>(*made);
        // Asserted rather than expected, because top_level_ids is dereferenced next when labels
        // are present.
        ASSERT_EQ(full.has_top_level_id(), test.present);
        if (test.present) {
            EXPECT_EQ(*full.top_level_ids, test.ids);
            for (auto const id : test.ids) {
                EXPECT_TRUE(full.contains_top_level_id(id));
            }
        }
    }
    // Text that is not JSON, the empty text included, raises a JSON exception instead of passing
    // for a row without labels.
    for (char const* bad : {"", "{", R"({"tlb":"x"})", R"({"tlb":5})", R"({"tlb":{"a":1}})", R"({"tlb":["x"]})"}) {
        SCOPED_TRACE(bad);
        bitset({0x10000001u}, bad);
        EXPECT_THROW(make(), nlohmann::json::exception);
    }
}

// The first "rt" counts and its leading digits are enough: "rt=2x;rt=1" is read as 2. A missing,
// empty or non-numeric value gives the full-automaton form, as does every value at level 0.
TEST_F(CorruptRuleRows, FormFromTheRtAttribute)
{
    bool const forward_allowed = nox::optimization_level() != 0;
    struct Case {
        char const* attributes;
        bool forward;
    };
    for (auto const& test : std::vector<Case>{{"rt=2", forward_allowed},
                                              {"captures=1;rt=2x;rt=1", forward_allowed},
                                              {"rt=1", false},
                                              {"", false},
                                              {"rt=", false},
                                              {"rt=two", false}}) {
        SCOPED_TRACE(test.attributes);
        auto const made = make(test.attributes);
        EXPECT_EQ(dynamic_cast<nox::matcher::forward::RuleFacade const*>(made.get()) != nullptr, test.forward);
    }
}

TEST_F(CorruptRuleRows, PrefilterEdgeCases)
{
    nox::Sentence sentence(0, 1);
    // A final start state: a candidate even for an empty id set.
    velmor_test::TextNetwork always;
    always.final_state(0);
    ser::store_fsm(*always.network(), db, "bitset_r1", "{}");
    auto const any = make();
    EXPECT_TRUE(any->start_labels().always);
    EXPECT_TRUE(any->is_candidate(&sentence));

    // No start state: never a candidate.
    auto none = std::make_shared<nox::afst::Network>(*always.network());
    // Works on a copy of the network; deleting its states also takes away the start state.
    none->DeleteStates();
    ser::store_fsm(*none, db, "bitset_r1", "{}");
    auto const never = make();
    EXPECT_FALSE(never->start_labels().always);
    EXPECT_TRUE(never->start_labels().labels.empty());
    EXPECT_FALSE(never->is_candidate(&sentence));

    // A cycle of member labels without a final state ends at the step limit.
    bitset({0x10000001u, 0x10000002u}, "{}", true);
    auto const cyclic = make();
    // Both labels must be in the id set, or the walk would stop at the first missing one and never
    // reach the step limit.
    nox::add_sentence_id(sentence, 0x10000001u);
    nox::add_sentence_id(sentence, 0x10000002u);
    EXPECT_FALSE(cyclic->is_candidate(&sentence));
    // Only labels on arcs leaving the start state count, so 0x10000002, one step further on, is
    // absent.
    EXPECT_EQ(cyclic->start_labels().labels, (std::vector<std::uint32_t>{0x10000001u}));
}

TEST_F(CorruptRuleRows, AttributeTestTheGrammarRejectsNamesTheRule)
{
    velmor_test::TextNetwork rule;
    // The symbol's text holds a backslash followed by an n, not a line break. The error is
    // expected to show it in that same spelling, along with the rule's id.
    std::uint32_t const symbol = rule.symbol("0x50000000@name=\"a\\nb\"");
    rule.arc(0, 1, 0x20000001u).arc(1, 2, 0x50000000u | symbol).final_state(2);
    ser::store_fsm(*rule.network(), db, key, "rt=1");
    EXPECT_THAT(velmor_test::exception_text([&] { make(); }),
                ::testing::AllOf(HasSubstr("[rule rule_r1]"), HasSubstr("a\\nb")));

    velmor_test::TextNetwork beyond;
    // Index 999 has no entry in this small network, so building the rule fails with out_of_range.
    beyond.arc(0, 1, 0xA0000000u | 999u).final_state(1);
    ser::store_fsm(*beyond.network(), db, key, "rt=1");
    EXPECT_THROW(make(), std::out_of_range);
}

TEST(RuleRows, EveryRuleHasItsRowAndItsPrefilterRow)
{
    velmor_test::DomainSources sources;
    // Both rules share the target Person, and each must still get a row of its own.
    auto const db = velmor_test::compile_rules(sources, "rule:{ <\"john\"> <\"smith\"> } = Person;\n"
                                                        "rule:{ <\"mary\"> } = Person;\n");
    auto const rows = velmor_test::rule_rows(db);
    ASSERT_EQ(rows.size(), 2u);
    for (auto const& [key, attributes] : rows) {
        EXPECT_THAT(key, StartsWith("rule_"));
        EXPECT_THAT(attributes, HasSubstr("rt="));
        // Dropping the 5 characters of "rule_" leaves the name both rows share: "rule_r1" goes
        // with "bitset_r1".
        EXPECT_TRUE(ser::has_binary_data(db.get(), "bitset_" + key.substr(5))) << key;
    }
}

} // namespace
