/*
 * Checks how a JSON configuration becomes an ordered list of lookup conditions, and what each
 * condition then does with a token. The helpers build a token with chosen readings and wrap
 * entries under the "conditions" key. Some tests go through make_conditions, for whole sections
 * and their errors, and others call condition_factory on a single entry. From there a condition is
 * asked whether a token qualifies, which text to look up, and what to do to the token's existing
 * data.
 */
#include "runtime/lookup_conditions.hpp"
#include "support/exception_text.hpp"

#include "document/annotation.hpp"
#include "foundation/exception.hpp"
#include "foundation/pos_table.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

using nox::LookupConditionInterface;

namespace {

// The built list is discarded, since only the text of the exception raised while building it
// matters here.
std::string exception_text(nlohmann::json const& config)
{
    return velmor_test::exception_text([&] { nox::make_conditions(config); });
}

// A token with readings (pos, stem), the first reading holding `components`.
std::unique_ptr<nox::Token> token(std::string const& literal,
                                  std::vector<std::pair<std::string, std::string>> const& readings = {},
                                  std::vector<std::pair<std::string, std::string>> const& components = {})
{
    auto made = std::make_unique<nox::Token>(literal, 0, static_cast<std::uint32_t>(literal.size()));
    for (auto const& [pos, stem] : readings) {
        made->morph_data.emplace_back(pos, stem, 0.0);
    }
    // Components are attached to the first reading, so passing any requires at least one entry in
    // `readings`; front() on an empty list would be undefined.
    for (auto const& [pos, stem] : components) {
        made->morph_data.edit().front().components.emplace_back(pos, stem, 0.0);
    }
    return made;
}

nlohmann::json config_of(nlohmann::json conditions)
{
    // The inner pair starts with a string, so the JSON library builds an object with one key. A
    // null argument still leaves the key present, which is a different case from a configuration
    // without it.
    return {{"conditions", std::move(conditions)}};
}

} // namespace

TEST(LookupConditions, SectionForms)
{
    auto const by_default = nox::make_conditions(nlohmann::json::object());
    ASSERT_EQ(by_default.size(), 1u);
    auto found = token("x");
    EXPECT_FALSE(by_default[0]->is_valid(found.get()));
    found->properties.insert("nf");
    EXPECT_TRUE(by_default[0]->is_valid(found.get())) << "the default holds for tokens not found";
    EXPECT_EQ(by_default[0]->get_action(), LookupConditionInterface::overwrite);
    EXPECT_EQ(nox::make_conditions(nlohmann::json::array()).size(), 1u) << "not an object: the default";

    // A section that is present but empty or null switches conditions off, whereas a missing
    // section gives the single default. With no conditions, get_condition returns null, so callers
    // have to expect that.
    EXPECT_TRUE(nox::make_conditions(config_of(nlohmann::json::array())).empty());
    EXPECT_TRUE(nox::make_conditions(config_of(nullptr)).empty());
    EXPECT_EQ(nox::get_condition(nox::make_conditions(config_of(nullptr)), found.get()), nullptr);

    // An object's entries apply in the order of their keys.
    auto const keyed = nox::make_conditions(
        config_of({{"b", {{"type", "property"}, {"value", "b"}}}, {"a", {{"type", "property"}, {"value", "a"}}}}));
    // This token satisfies both entries, so the result shows which is tried first: "a" wins
    // although "b" is written first. Once "a" is erased, the search falls through to "b".
    auto both = token("x");
    both->properties.insert("a");
    both->properties.insert("b");
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_EQ(nox::get_condition(keyed, both.get()), keyed[0].get());
    both->properties.erase("a");
    EXPECT_EQ(nox::get_condition(keyed, both.get()), keyed[1].get());
}

TEST(LookupConditions, ConfigurationErrors)
{
    std::string const prefix = "Invalid language configuration in conditions sections. ";
    std::vector<std::pair<nlohmann::json, std::string>> const cases = {
        {"pos", prefix + "type missing"},
        {5, prefix + "type missing"},
        {nlohmann::json::array({nlohmann::json::object()}), prefix + "type missing"},
        {nlohmann::json::array({{{"type", "Pos"}, {"value", "Nn"}}}), prefix + "type not supported"},
        {nlohmann::json::array({{{"type", 1}, {"value", "Nn"}}}), prefix + "type not supported"},
        {nlohmann::json::array({{{"type", "pos"}}}), prefix + "value missing"},
        {nlohmann::json::array({{{"type", "pos"}, {"value", "Nn"}, {"action", "replace"}}}),
         prefix + "unknown action, choices [overwrite,merge]"},
        {nlohmann::json::array({{{"type", "pos"}, {"value", "Nn"}, {"input", "Literal"}}}),
         "Invalid input configuration in conditions sections. unknown input_type, choices [literal,lemma]"},
    };
    // The whole message is compared, so any change of wording, including the listed choices, has
    // to be made here too.
    for (auto const& [conditions, message] : cases) {
        EXPECT_EQ(exception_text(config_of(conditions)), message) << conditions.dump();
    }
    // A wrong JSON type for value or action surfaces as the JSON library's own type_error, unlike
    // a numeric type, which gets the "type not supported" message above.
    EXPECT_THROW(nox::make_conditions(config_of({{{"type", "property"}, {"value", 1}}})), nlohmann::json::type_error);
    EXPECT_THROW(nox::make_conditions(config_of({{{"type", "pos"}, {"value", "Nn"}, {"action", true}}})),
                 nlohmann::json::type_error);
    // The unclosed group is rejected while the condition is built, before any token is tested.
    EXPECT_THROW(nox::make_conditions(config_of({{{"type", "regex"}, {"value", "(a"}}})), std::runtime_error);
}

TEST(LookupConditions, Kinds)
{
    struct Case {
        nlohmann::json entry;
        std::unique_ptr<nox::Token> token;
        bool valid;
    };
    // Rows are pushed one at a time because Case owns its token through a unique_ptr, and an
    // initializer list would need to copy it.
    std::vector<Case> cases;
    nlohmann::json const nouns = {{"type", "pos"}, {"value", "Nn"}};
    cases.push_back({nouns, token("x", {{"Nn", "x"}}), true});
    cases.push_back({nouns, token("x", {{"V", "x"}}, {{"Nn", "y"}}), true}); // a compound's component
    cases.push_back({nouns, token("x", {{"V", "x"}}), false});
    cases.push_back({nouns, token("x"), false});
    // A value can match as a prefix: "Adj-C" accepts "Adj-Comp", in a reading or a component, but
    // not the shorter "Adj".
    nlohmann::json const prefix = {{"type", "pos"}, {"value", "Adj-C"}};
    cases.push_back({prefix, token("x", {{"Adj-Comp", "x"}}), true});
    cases.push_back({prefix, token("x", {{"V", "x"}}, {{"Adj-Comp", "y"}}), true});
    cases.push_back({prefix, token("x", {{"Adj", "x"}}), false});
    nlohmann::json const regex = {{"type", "regex"}, {"value", "[a-z]+"}, {"input", "lemma"}};
    cases.push_back({regex, token("abc", {{"Nn", "ABC"}}), true}); // the literal, whatever the input
    cases.push_back({regex, token("ABC", {{"Nn", "abc"}}), false});
    // The pattern must cover the whole literal: "[a-z]+" would find "abc" inside "abc1", yet the
    // token is refused.
    cases.push_back({regex, token("abc1"), false});
    nlohmann::json const properties = {{"type", "property"}, {"value", "cap,!nf"}};
    // The property sits on a reading, not on the token, and still counts. Comma-separated names
    // must all hold, and "!" demands absence.
    auto with_cap = token("x", {{"Nn", "x"}});
    with_cap->morph_data.edit().front().properties.push_back("cap");
    cases.push_back({properties, std::move(with_cap), true});
    // "cap" is met but "!nf" is not, so the token fails; the bare token below fails the other way
    // round, lacking "cap".
    auto both = token("x");
    both->properties.insert("cap");
    both->properties.insert("nf");
    cases.push_back({properties, std::move(both), false});
    cases.push_back({properties, token("x"), false});
    cases.push_back({{{"type", "property"}, {"value", ""}}, token("x"), true});
    auto spaced = token("x");
    spaced->properties.insert("b");
    cases.push_back({{{"type", "property"}, {"value", " b"}}, std::move(spaced), false}); // names are not trimmed

    // Stops the test before the rows run if the table has no nonzero root id for "Nn", which the
    // noun rows rely on.
    ASSERT_NE(nox::language::pos_table::get_root_pos_id("Nn"), 0u);
    for (Case const& c : cases) {
        auto const condition = nox::condition_factory(c.entry);
        EXPECT_EQ(condition->is_valid(c.token.get()), c.valid) << c.entry.dump() << " " << c.token->literal;
    }
    EXPECT_TRUE(nox::AnyLookup().is_valid(token("x").get()));
}

TEST(LookupConditions, InputAndAction)
{
    auto const literal = nox::condition_factory({{"type", "property"}, {"value", ""}});
    auto const stem = nox::condition_factory({{"type", "property"}, {"value", ""}, {"input", "stem"}});
    auto const lemma = nox::condition_factory({{"type", "property"}, {"value", ""}, {"input", "lemma"}});
    auto const merge = nox::condition_factory({{"type", "property"}, {"value", ""}, {"action", "merge"}});

    // The two stems differ, so getting "dog" shows that the first reading supplies the text.
    auto read = token("Dogs", {{"Nn", "dog"}, {"Nn", "dogs"}});
    auto bare = token("Dogs");
    EXPECT_EQ(literal->text(read.get()), "Dogs");
    EXPECT_EQ(stem->text(read.get()), "dog");
    EXPECT_EQ(lemma->text(read.get()), "dog");
    // Without readings there is no stem to take, so the literal is used instead.
    EXPECT_EQ(stem->text(bare.get()), "Dogs");

    // Merge has to run before overwrite on this shared token: it must leave both readings and the
    // property in place, while overwrite, the action when none is configured, clears them and
    // keeps only the literal.
    read->properties.insert("nf");
    merge->action(read.get());
    EXPECT_EQ(read->morph_data.size(), 2u);
    EXPECT_EQ(read->properties.size(), 1u);
    literal->action(read.get());
    EXPECT_TRUE(read->morph_data.empty());
    EXPECT_TRUE(read->properties.empty());
    EXPECT_EQ(read->literal, "Dogs");
}
