// Formatted attribute values resolved through the analyzer's plug-in
// function.

#include "document/formatted_attributes.hpp"

#include "document/blackboard.hpp"
#include "support/document_fixture.hpp"
#include "functions/plugin_calls.hpp"
#include "support/plugin_folder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using velmor_test::AnalysedDocument;
using velmor_test::LanguageEngine;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Follows a template value in braces from an attribute list through the plug-in function named in
// the analyzer's options and back into the list. A usable answer replaces the template as plain
// text, a missing or empty one removes the entry, and an error of the plug-in or an answer in
// broken UTF-8 is thrown to the caller. The tests compare the list as text pairs and count the
// calls the plug-in has recorded, which shows when no call was made.
Pairs texts(nox::Attributes const& attributes)
{
    Pairs pairs;
    for (auto const& entry : attributes) {
        pairs.emplace_back(entry.first, nox::to_string(entry.second));
    }
    return pairs;
}

// The template stands between two plain values, so a comparison shows both what became of it and
// that its neighbours kept their values and order.
nox::Attributes sample()
{
    nox::Attributes attributes;
    attributes.entries.emplace_back("a", std::string("1"));
    attributes.entries.emplace_back("b", nox::AttributeFormatValue{"{capture.uri}", ""});
    attributes.entries.emplace_back("c", std::string("3"));
    return attributes;
}

// Counts how often the word occurs in the plug-in's recorded calls. The count covers the calls
// made so far, so a test that expects no further call checks that the number stays the same.
int triggers(fs::path const& library)
{
    std::string const calls = velmor_test::plugin_calls(library);
    int count = 0;
    for (auto at = calls.find("trigger"); at != std::string::npos; at = calls.find("trigger", at + 1)) {
        ++count;
    }
    return count;
}

// The order of the members matters: they are initialised as declared, and the library path is
// built from the engine's root folder.
struct PluginEngine {
    LanguageEngine engine;
    fs::path library = velmor_test::install_plugin(engine.root() / "lib", "plain", "x.so");
};

} // namespace

TEST(FormattedAttributes, ResolvedThroughTheAnalyzersFunction)
{
    PluginEngine setup;
    // The last part of the function name decides the plug-in's answer: answer_xyz gives "xyz", and
    // answer_ in the next test gives an empty text.
    AnalysedDocument analysed(setup.engine, {{"resolve_formated_attribute_function", "::x::m::answer_xyz"}});
    nox::Concept concept_("Person", 0, 3);
    nox::runtime::Context context(analysed.document.get(), nullptr, &concept_, nullptr);

    nox::Attributes attributes = sample();
    nox::resolve_attributes(*analysed.document, attributes, context);
    EXPECT_EQ(texts(attributes), (Pairs{{"a", "1"}, {"b", "xyz"}, {"c", "3"}}));
    EXPECT_EQ(triggers(setup.library), 1);

    // Resolved once: a second pass calls nothing.
    nox::resolve_attributes(*analysed.document, attributes, context);
    EXPECT_EQ(texts(attributes), (Pairs{{"a", "1"}, {"b", "xyz"}, {"c", "3"}}));
    EXPECT_EQ(triggers(setup.library), 1);

    // No variable in braces: removed without a call; plain lists unchanged.
    nox::Attributes plain;
    plain.entries.emplace_back("a", std::string("1"));
    plain.entries.emplace_back("b", nox::AttributeFormatValue{"no variables", ""});
    nox::resolve_attributes(*analysed.document, plain, context);
    EXPECT_EQ(texts(plain), (Pairs{{"a", "1"}}));
    EXPECT_EQ(triggers(setup.library), 1);
    // Resolves a single template directly to its text, with no list around it.
    EXPECT_EQ(nox::resolve_attribute(*analysed.document, "{capture.uri}", context), "xyz");
    // The match context can still be read after the call, and it holds the address of this concept
    // and not of a copy.
    EXPECT_EQ(nox::plugins::get_match_context().concept, &concept_) << "the plug-in saw the concept being made";
}

// Three different reasons lead to the same result: the template entry is dropped, the plain values
// stay and nothing is thrown. A plug-in that cannot be used therefore does not stop the analysis.
TEST(FormattedAttributes, UnresolvableValuesLeaveTheList)
{
    PluginEngine setup;
    struct Case {
        nlohmann::json options;
        char const* why;
    };
    for (Case const& c : std::vector<Case>{
             {{{"resolve_formated_attribute_function", "::x::m::answer_xyz"}, {"allow_plugins", "no"}}, "refused"},
             {{{"resolve_formated_attribute_function", "::x::m::answer_"}}, "empty answer"},
             {{{"resolve_formated_attribute_function", "::missing::m::f"}}, "no such plug-in"},
         }) {
        AnalysedDocument analysed(setup.engine, c.options);
        nox::runtime::Context context(analysed.document.get());
        nox::Attributes attributes = sample();
        nox::resolve_attributes(*analysed.document, attributes, context);
        EXPECT_EQ(texts(attributes), (Pairs{{"a", "1"}, {"c", "3"}})) << c.why;
    }
}

// An error raised by the plug-in function itself is not treated like a missing answer. It leaves
// resolve_attributes as a std::logic_error instead of just dropping the entry.
TEST(FormattedAttributes, PluginErrorsPassOut)
{
    PluginEngine setup;
    AnalysedDocument analysed(setup.engine, {{"resolve_formated_attribute_function", "::x::m::code4"}});
    nox::runtime::Context context(analysed.document.get());
    nox::Attributes attributes = sample();
    EXPECT_THROW(nox::resolve_attributes(*analysed.document, attributes, context), std::logic_error);
}

TEST(FormattedAttributes, AnAnswerThatIsNotUtf8IsRefused)
{
    PluginEngine setup;
    AnalysedDocument analysed(setup.engine, {{"resolve_formated_attribute_function", "::x::m::echo"}});
    nox::Concept concept_("Person", 0, 3);
    nox::runtime::Context context(analysed.document.get(), nullptr, &concept_, nullptr);
    // The rule id is set because the error text ends with it, which tells a rule writer where the
    // template came from.
    context.rule_id = "rules.qel:4";
    // The echo function answers its arguments, the template among them.
    nox::Attributes attributes;
    // The byte C3 opens a two-byte UTF-8 sequence and needs a second byte from 80 to BF. The
    // bracket is 28, so the sequence is broken.
    attributes.entries.emplace_back("b", nox::AttributeFormatValue{"{capture.uri}\xC3(", ""});
    try {
        nox::resolve_attributes(*analysed.document, attributes, context);
        ADD_FAILURE() << "no error";
    } catch (std::invalid_argument const& error) {
        EXPECT_STREQ(error.what(),
                     "The plug-in function ::x::m::echo answered a text that is not valid UTF-8. [rule rules.qel:4]");
    }
    // The call did take place: it is the answer that gets checked, not the template before the
    // call.
    EXPECT_EQ(triggers(setup.library), 1);

    nox::Attributes valid;
    // C3 A9 is a complete two-byte character, so the same function's answer is now accepted. The
    // template arrives with its braces untouched, so filling in the variable is left to the
    // plug-in.
    valid.entries.emplace_back("b", nox::AttributeFormatValue{"{capture.uri}\xC3\xA9", ""});
    nox::resolve_attributes(*analysed.document, valid, context);
    EXPECT_EQ(texts(valid), (Pairs{{"b", "m|echo|{capture.uri}\xC3\xA9"}}));
}
