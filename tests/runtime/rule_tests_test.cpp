// The attribute and property tests both matchers run: the conditions read
// from ATT texts, the concept and the token each test looks at through the
// walk's stack, and the tests a rule network carries.

#include "runtime/rule_tests.hpp"

#include "core-afst/src/afst.hpp"
#include "support/exception_text.hpp"
#include "support/sentence_layout.hpp"
#include "support/text_network.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nox::matcher::AttributeCondition;
using nox::matcher::invalid_id;
using nox::matcher::make_position;
using nox::matcher::StateItem;
using nox::matcher::StateStack;

class RuleTestsTest : public ::testing::Test {
protected:
    RuleTestsTest()
    {
        sentence = velmor_test::lay_out_sentence(document, "John Smith likes C++ and Mr John");
        tokens = velmor_test::tokens_in(*sentence);
    }
    ~RuleTestsTest() override { nox::destroy_annotations(document); }

    nox::Concept* concept_over(int first, int last, std::string const& canonical = "")
    {
        auto* const made = velmor_test::mark_concept(*sentence, tokens[first], tokens[last], "X");
        if (!canonical.empty()) {
            made->add("canonical", canonical, nox::ConceptAttributeStoreType::own);
        }
        return made;
    }

    // A stack whose entries saved the annotations given, bottom first.
    static StateStack stack_at(std::vector<nox::Annotation*> const& saved)
    {
        StateStack stack;
        for (auto* annotation : saved) {
            stack.items.push_back(StateItem{0, {}, make_position(annotation), invalid_id});
        }
        return stack;
    }

    nox::AnnotationCollection document;
    nox::Sentence* sentence = nullptr;
    std::vector<nox::Token*> tokens;
};

TEST_F(RuleTestsTest, AttributeConditions)
{
    auto* const john_smith = concept_over(0, 1);
    auto* const jones = concept_over(2, 2, "John Jones");
    auto* const cpp = concept_over(3, 3);
    auto* const mr_john = concept_over(5, 6);
    auto* const initials = concept_over(0, 1, "J. S.");
    auto* const female = concept_over(4, 4);
    female->add("gender", "female", nox::ConceptAttributeStoreType::own);

    struct Case {
        char const* text;
        nox::Concept const* concept_;
        bool passes;
    };
    for (auto const& test : std::vector<Case>{
             {"0x50000000@_contains=\"Smith\"", john_smith, true},
             {"0x50000000@_contains=\"smith\"", john_smith, true}, // case ignored
             {"0x50000000@_contains=\"Smith\"", jones, false},
             {"0x50000000@_contains=\"Smith\"", initials, true}, // through the real text
             {"0x50000000@_contains=\"C++\"", cpp, true},        // an exact value stands for itself
             {"0x50000000@_contains=\"C.+\"", cpp, false},
             {"0x50000000@_contains=/C.+/", cpp, true},
             {"0x50000000@_match=/J.*/", john_smith, true},
             {"0x50000000@_match=/J.*/", mr_john, false}, // the whole canonical text
             {"0x50000000@_match=/J.*/", initials, true},
             {"0x50000000@gender=\"female\"", female, true},
             {"0x50000000@gender=/fem.*/", female, true},
             {"0x50000000@gender=\"male\"", female, false},
             {"0x50000000@gender=\"female\";age=\"3\"", female, false},
             {"0x50000000@gender=\"female\"", john_smith, false},
             {"0x50000000", female, false}, // no attribute string: an empty list
         }) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(AttributeCondition(test.text).test(*test.concept_), test.passes);
    }
}

TEST_F(RuleTestsTest, MalformedConditionsAreErrors)
{
    EXPECT_THAT(velmor_test::exception_text([] { AttributeCondition("0x50000000@a=plain"); }),
                ::testing::HasSubstr("@a=plain"));
    EXPECT_THROW(AttributeCondition("0x50000000@a=\"x\\y\""), nox::Exception);
    EXPECT_THROW(AttributeCondition("0x50000000@_match=/(/"), std::runtime_error);
}

TEST_F(RuleTestsTest, AttributeSubject)
{
    auto* const person = concept_over(0, 1);
    auto* const other = concept_over(3, 3);
    AttributeCondition const any_x("0x50000000@_match=/.*/");
    // The remembered concept first.
    EXPECT_EQ(nox::matcher::attribute_subject(other, stack_at({person})), other);
    // Else the concept at the top entry's position.
    EXPECT_EQ(nox::matcher::attribute_subject(nullptr, stack_at({tokens[0], person})), person);
    EXPECT_TRUE(nox::matcher::attribute_test(any_x, nullptr, stack_at({person})));
    // A token there, or no entry: no concept, the test fails.
    EXPECT_EQ(nox::matcher::attribute_subject(nullptr, stack_at({person, tokens[2]})), nullptr);
    EXPECT_FALSE(nox::matcher::attribute_test(any_x, nullptr, stack_at({person, tokens[2]})));
    EXPECT_FALSE(nox::matcher::attribute_test(any_x, nullptr, StateStack()));
}

TEST_F(RuleTestsTest, PropertySubject)
{
    tokens[1]->properties.insert("cap");
    tokens[2]->morph_data.emplace_back("V", "like", 0.0);
    tokens[2]->morph_data.edit().back().properties = {"pres"};
    auto* const before = concept_over(1, 1);
    auto const last = nox::matcher::end_position();

    // After an any-token that began its search at a concept: the token after it.
    EXPECT_EQ(nox::matcher::property_subject(stack_at({before}), last), tokens[1]);
    EXPECT_TRUE(nox::matcher::property_test("cap", stack_at({before}), last));
    // A property test's own entry is saved at the range end: the entry below
    // it tells the token, so two tests in a row test the same token.
    auto stack = stack_at({tokens[0], tokens[2]});
    stack.items.push_back(StateItem{0, {}, last, 0xA0000001});
    EXPECT_EQ(nox::matcher::property_subject(stack, last), tokens[2]);
    EXPECT_TRUE(nox::matcher::property_test("pres", stack, last));
    EXPECT_FALSE(nox::matcher::property_test("cap", stack, last));
    // Only the bottom entry left: it is taken whatever its position.
    EXPECT_EQ(nox::matcher::property_subject(stack_at({sentence->annotations.tail}), last), nullptr);
    EXPECT_EQ(nox::matcher::property_subject(StateStack(), last), nullptr);

    EXPECT_EQ(nox::matcher::property_name("0xa0000000+nf"), "nf");
    EXPECT_EQ(nox::matcher::property_name("a+b+c"), "b+c");
    EXPECT_EQ(nox::matcher::property_name("plain"), "plain");
}

TEST(RuleNetworkTests, ReadOnceFromTheSymbolTexts)
{
    velmor_test::TextNetwork network;
    std::uint32_t const attribute = network.symbol("0x50000000@gender=\"female\"");
    std::uint32_t const property = network.symbol("0xa0000000+nf");
    network.arc(0, 1, 0x20000001u)
        .arc(1, 2, 0x50000000u | attribute)
        .arc(2, 3, 0xA0000000u | property)
        .arc(1, 3, 0x50000000u | attribute)
        .final_state(3);
    nox::afst::AFst const automaton(network.network());
    nox::matcher::RuleTests const tests(automaton, "rule_x");
    EXPECT_EQ(tests.property(0xA0000000u | property), "nf");
    EXPECT_EQ(tests.property(property), "nf");
    nox::Concept female("X", 0, 1);
    female.add("gender", "female", nox::ConceptAttributeStoreType::own);
    EXPECT_TRUE(tests.attribute(0x50000000u | attribute).test(female));
    EXPECT_THROW(tests.attribute(property), std::out_of_range);
    EXPECT_THROW(tests.property(attribute), std::out_of_range);
    EXPECT_THROW(tests.property(4000), std::out_of_range);
}

} // namespace
