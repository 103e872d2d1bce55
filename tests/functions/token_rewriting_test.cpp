// qel::rewrite: the "_tokens" array of the function concept rewrites the
// tokens after it; malformed parts warn on standard error.

#include "functions/token_rewriting.hpp"

#include "foundation/exception.hpp"
#include "runtime/add_concept.hpp"
#include "support/captured_stream.hpp"
#include "support/collector_document.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using velmor_test::CollectorDocument;

namespace {

// The token as "literal|pos/stem/weight{components},...|properties|ids".
std::string token_state(nox::Token const* token)
{
    // Weights use the stream's default format, so 1.0 appears as "1". Of the ids only the number
    // is shown, which is enough to tell kept ids from emptied ones.
    std::ostringstream out;
    out << token->literal << '|';
    for (nox::MorphData const& reading : token->morph_data) {
        out << reading.pos << '/' << reading.stem << '/' << reading.weight;
        if (!reading.components.empty()) {
            out << '{';
            for (nox::MorphData const& component : reading.components) {
                out << component.pos << '/' << component.stem << '/' << component.weight << ' ';
            }
            out << '}';
        }
        out << ',';
    }
    out << '|';
    for (std::string const& property : token->properties) {
        out << property << ',';
    }
    out << '|' << token->ids.size();
    return out.str();
}

// Gives each token one reading, one property and two ids, so that a part the rewriting replaces or
// empties can be told from one it leaves alone. Rewriting changes the tokens in place, so an
// instance carries the effects of earlier calls.
struct RewriteDocument : CollectorDocument {
    RewriteDocument()
    {
        for (nox::Token* token : tokens) {
            token->morph_data = {nox::MorphData("Nn", token->literal, 0.5)};
            token->properties = {"old"};
            token->ids = {5, 6};
        }
    }

    // The call over tokens [first, last) through the collector's attribute
    // list form; no "_tokens" when `tokens_text` is null.
    nox::Concept* rewrite(int first, int last, char const* tokens_text)
    {
        nox::Attributes attributes;
        if (tokens_text != nullptr) {
            attributes.add("_tokens", tokens_text);
        }
        // A cast to a reference throws std::bad_cast if the document has another kind of
        // collector, so the test fails here instead of using a null pointer.
        auto& collector = dynamic_cast<nox::AddConceptToCollection&>(*document.concept_collector);
        // The end is taken from the successor of the last covered token, not from tokens[last],
        // which does not exist when the span reaches the fifth token. The range must not be empty,
        // as last - 1 is used as an index. "1:1" is the rule that the error messages name.
        return collector(nox::AnnotationPosition(this->tokens[first]),
                         nox::AnnotationPosition(this->tokens[last - 1]->next), "qel::rewrite", attributes, nullptr,
                         "1:1");
    }

    std::vector<std::string> states() const
    {
        std::vector<std::string> all;
        for (nox::Token const* token : tokens) {
            all.push_back(token_state(token));
        }
        return all;
    }
};

// The states of untouched tokens, as the constructor leaves them. The trailing 2 is the number of
// ids; a rewritten token ends in 0.
std::string const aa = "aa|Nn/aa/0.5,|old,|2";
std::string const bb = "bb|Nn/bb/0.5,|old,|2";
std::string const cc = "cc|Nn/cc/0.5,|old,|2";
std::string const dd = "dd|Nn/dd/0.5,|old,|2";
std::string const ee = "ee|Nn/ee/0.5,|old,|2";

} // namespace

TEST(RewriteFunction, RewritesTheTokensAfterTheFunctionConcept)
{
    // The deleted field separates two kinds of malformed input. A value that is no array, an
    // element that is no object or a literal that is no string ends the rewriting and keeps the
    // function concept. Faults in the morphology or the properties only warn, and the concept is
    // deleted as after a clean call.
    struct Case {
        char const* name;
        int first, last;
        char const* tokens_text;
        std::vector<std::string> states;
        bool deleted;
        char const* warning;
    };
    // Elements are matched to tokens from the start of the span, one by one. Two elements over
    // tokens 1 to 3 change bb and cc and leave dd with its ids. Four elements starting at cc reach
    // cc, dd and ee, and the fourth finds no token. Elements before a faulty one stay applied: "B"
    // is in although the element after it is a number.
    std::vector<Case> const cases{
        {"no _tokens", 1, 4, nullptr, {aa, bb, cc, dd, ee}, true, ""},
        {"two elements over three tokens",
         1,
         4,
         R"([{"literal": "BB", "properties": ["x", "y", "x"]}, {"morphology": {"pos": "Vb", "stem": "see"}}])",
         {aa, "BB|Nn/bb/0.5,|x,y,|0", "cc|Vb/see/1,|old,|0", dd, ee},
         true,
         ""},
        {"elements past the span rewrite the tokens after it; the surplus is ignored",
         2,
         3,
         R"([{"literal": "C"}, {"literal": "D"}, {"literal": "E"}, {"literal": "F"}])",
         {aa, bb, "C|Nn/cc/0.5,|old,|0", "D|Nn/dd/0.5,|old,|0", "E|Nn/ee/0.5,|old,|0"},
         true,
         ""},
        {"an empty object only empties the ids", 1, 2, "[{}]", {aa, "bb|Nn/bb/0.5,|old,|0", cc, dd, ee}, true, ""},
        {"an empty property list", 1, 2, R"([{"properties": []}])", {aa, "bb|Nn/bb/0.5,||0", cc, dd, ee}, true, ""},
        {"components",
         1,
         2,
         R"([{"morphology": {"pos": "Nn", "stem": "ab", "components": [{"pos": "A", "stem": "a"}, {"pos": "B"}]}}])",
         {aa, "bb|Nn/ab/1{A/a/1 },|old,|0", cc, dd, ee},
         true,
         R"(Domain:Warning: component does not have a pos and stem:{"pos":"B"})"},
        {"a component that is no object",
         1,
         2,
         R"([{"morphology": {"pos": "Nn", "stem": "ab", "components": [3]}}])",
         {aa, "bb|Nn/ab/1,|old,|0", cc, dd, ee},
         true,
         "Domain:Warning: component is not an object:3"},
        {"components that are no array",
         1,
         2,
         R"([{"morphology": {"pos": "Nn", "stem": "ab", "components": {"pos": "A"}}}])",
         {aa, "bb|Nn/ab/1,|old,|0", cc, dd, ee},
         true,
         R"(Domain:Warning: components is not an array:{"pos":"A"})"},
        {"a reading without a stem keeps the old readings",
         1,
         2,
         R"([{"morphology": {"pos": "Vb"}}])",
         {aa, "bb|Nn/bb/0.5,|old,|0", cc, dd, ee},
         true,
         R"(Domain:Warning: morphology does not have a pos and stem or are not string objects{"pos":"Vb"})"},
        {"a stem that is no string",
         1,
         2,
         R"([{"morphology": {"pos": "Vb", "stem": 1}}])",
         {aa, "bb|Nn/bb/0.5,|old,|0", cc, dd, ee},
         true,
         R"(Domain:Warning: morphology does not have a pos and stem or are not string objects{"pos":"Vb","stem":1})"},
        {"a morphology that is no object",
         1,
         2,
         R"([{"morphology": "Vb"}])",
         {aa, "bb|Nn/bb/0.5,|old,|0", cc, dd, ee},
         true,
         "Domain:Warning: morphology is not an object:\"Vb\"Domain:Warning: morphology does not have a pos and stem "
         "or are not string objects\"Vb\""},
        {"the second element not an object",
         1,
         4,
         R"([{"literal": "B"}, 2])",
         {aa, "B|Nn/bb/0.5,|old,|0", cc, dd, ee},
         false,
         R"(Domain:Warning: token is not an object:[{"literal":"B"},2])"},
        {"a literal that is no string",
         1,
         4,
         R"([{"literal": ["B"]}])",
         {aa, bb, cc, dd, ee},
         false,
         R"(Domain:Warning: literal is not a string:["B"])"},
        {"properties that are no array",
         1,
         2,
         R"([{"properties": "x"}])",
         {aa, "bb|Nn/bb/0.5,|old,|0", cc, dd, ee},
         true,
         R"(Domain:Warning: properties is not an array:"x")"},
        {"not an array",
         1,
         4,
         R"({"literal": "B"})",
         {aa, bb, cc, dd, ee},
         false,
         R"(Domain:Warning: tokens is not an array:{"literal":"B"})"},
    };
    for (Case const& c : cases) {
        RewriteDocument d;
        // One capture for each case, so that warnings of an earlier case do not count. It must be
        // in place before the call, which writes to the stream directly.
        velmor_test::CapturedStream const errors(std::cerr);
        nox::Concept* function = d.rewrite(c.first, c.last, c.tokens_text);
        ASSERT_NE(function, nullptr) << c.name;
        EXPECT_EQ(d.states(), c.states) << c.name;
        // Deletion is a mark on the concept, so the returned pointer can still be asked.
        EXPECT_EQ(function->is_deleted(), c.deleted) << c.name;
        // The comparison is exact, and warnings carry no line break: the morphology given as a
        // plain string yields two of them joined in one text.
        EXPECT_EQ(errors.text(), c.warning) << c.name;
    }
}

// The message of the error the call raises, after checking that the C
// interface reports it as the JSON library's own errors (neither a
// runtime_error nor a logic_error).
std::string json_error_of(RewriteDocument& d, int first, int last, char const* tokens_text)
{
    // The order of the handlers matters. Both named types derive from std::exception, so the
    // general handler would swallow them if it came first. The JSON library's errors derive from
    // std::exception directly and reach the last handler.
    try {
        d.rewrite(first, last, tokens_text);
    } catch (std::runtime_error const& error) {
        ADD_FAILURE() << "runtime_error: " << error.what();
    } catch (std::logic_error const& error) {
        ADD_FAILURE() << "logic_error: " << error.what();
    } catch (std::exception const& error) {
        return error.what();
    }
    ADD_FAILURE() << "no error for " << tokens_text;
    return {};
}

TEST(RewriteFunction, JsonErrorsLeaveTheHandlerNamingTheRule)
{
    RewriteDocument d;
    // An array that is not closed, text after a complete value, and no JSON at all. One document
    // serves all three, since a text that fails to parse changes no token; the check after the
    // loop confirms it.
    for (char const* text : {"[{\"literal\": \"B\"}", "[] trailing", "not json"}) {
        std::string const message = json_error_of(d, 1, 2, text);
        EXPECT_NE(message.find("[json.exception.parse_error.101]"), std::string::npos) << message;
        // 11 is the length of " [rule 1:1]" with its leading space, so the rule must stand at the
        // very end of the message.
        EXPECT_EQ(message.substr(message.size() - 11), " [rule 1:1]") << message;
    }
    EXPECT_EQ(d.states(), (std::vector<std::string>{aa, bb, cc, dd, ee}));

    struct Case {
        char const* element;
        char const* type;
    };
    for (Case const& c :
         std::vector<Case>{{"null", "null"}, {"{}", "object"}, {"[]", "array"}, {"true", "boolean"}, {"1", "number"}}) {
        RewriteDocument e;
        // The faulty element sits between two good ones, as in ["a", null, "b"], to show how far
        // the list gets before the error.
        std::string const text = std::string(R"([{"properties": ["a", )") + c.element + R"(, "b"]}])";
        std::string const message = json_error_of(e, 2, 3, text.c_str());
        EXPECT_NE(message.find("[json.exception.type_error.302]"), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("type must be string, but is ") + c.type), std::string::npos) << message;
        EXPECT_EQ(message.substr(message.size() - 11), " [rule 1:1]") << message;
        // "old" is gone and "a" is in, so the properties are cleared and then filled one at a
        // time, without going back on an error. The ids still number 2, so they are emptied only
        // after the properties.
        EXPECT_EQ(token_state(e.tokens[2]), "cc|Nn/cc/0.5,|a,|2") << "the earlier properties are in";
    }
}

TEST(RewriteFunction, DeepNestingIsRefusedAndWarningsShowAnExcerpt)
{
    struct Case {
        char const* name;
        std::size_t depth;
        bool refused;
    };
    for (Case const& c :
         std::vector<Case>{{"64 levels", 64, false}, {"65 levels", 65, true}, {"200 KB", 100000, true}}) {
        RewriteDocument d;
        // Each level takes one opening and one closing bracket, so a depth of 100000 gives 200000
        // bytes. The outermost array counts as a level: 64 brackets are just accepted and 65 are
        // refused.
        std::string const text = std::string(c.depth, '[') + std::string(c.depth, ']');
        velmor_test::CapturedStream const errors(std::cerr);
        if (c.refused) {
            try {
                d.rewrite(1, 2, text.c_str());
                ADD_FAILURE() << "no error: " << c.name;
            } catch (nox::Exception const& error) {
                EXPECT_STREQ(error.what(),
                             "qel::rewrite: _tokens nests arrays and objects deeper than 64 levels. [rule 1:1]")
                    << c.name;
            }
            // The refusal comes before any handling of the elements, so there is neither a warning
            // nor a changed token.
            EXPECT_EQ(errors.text(), "") << c.name;
        } else {
            EXPECT_NO_THROW(d.rewrite(1, 2, text.c_str())) << c.name;
            // Within the limit, the outer array is accepted but its only element is another array,
            // not an object. The warning shows the whole text, as its 128 bytes are below the
            // length at which values are cut.
            EXPECT_EQ(errors.text(), "Domain:Warning: token is not an object:" + text) << c.name;
        }
        EXPECT_EQ(d.states(), (std::vector<std::string>{aa, bb, cc, dd, ee})) << c.name;
    }

    // Brackets inside strings do not nest.
    RewriteDocument d;
    // 300 brackets are far beyond the 64 levels, so a depth count that did not skip string
    // contents would refuse this text. The literal is stored in full, because only warnings are
    // shortened.
    std::string const literal(300, '[');
    EXPECT_NO_THROW(d.rewrite(1, 2, ("[{\"literal\": \"" + literal + "\"}]").c_str()));
    EXPECT_EQ(token_state(d.tokens[1]), literal + "|Nn/bb/0.5,|old,|0");

    // A long value is cut after 256 bytes, at a character's start.
    RewriteDocument e;
    velmor_test::CapturedStream const errors(std::cerr);
    // The opening quote and 254 letters fill 255 bytes, so the first accented character takes
    // bytes 256 and 257. A cut after 256 would split it; the excerpt therefore goes back to 255
    // bytes before the dots. The value is a JSON string, which brings up the warning about a
    // missing array.
    std::string const long_text = "\"" + std::string(254, 'x') + "\u00e9\u00e9\"";
    e.rewrite(1, 2, long_text.c_str());
    EXPECT_EQ(errors.text(), "Domain:Warning: tokens is not an array:\"" + std::string(254, 'x') + "...")
        << "byte 256 of the dump is inside the first two-byte character";
}

TEST(RewriteFunction, TheLastTokenAndReadingsReplacedDirectly)
{
    RewriteDocument d;
    // The span ends at the successor of the last token, so this call checks that the rewriting
    // copes with the end of the token chain.
    nox::Concept* function = d.rewrite(4, 5, R"([{"literal": "E"}])");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(token_state(d.tokens[4]), "E|Nn/ee/0.5,|old,|0");
    EXPECT_TRUE(function->is_deleted());

    // Readings replaced directly.
    std::vector<nox::MorphData> readings{nox::MorphData("A", "a", 0.2), nox::MorphData("B", "b", 0.3)};
    // The braced list of string-keyed pairs becomes a JSON object. Its reading replaces both old
    // ones instead of joining them. The weight is 1 because it is not taken over from the old
    // readings, and the unknown key "extra" has no effect.
    nox::add_morphdata(readings, nlohmann::json{{"pos", "C"}, {"stem", "c"}, {"extra", 1}});
    ASSERT_EQ(readings.size(), 1U);
    EXPECT_EQ(readings[0].pos, "C");
    EXPECT_EQ(readings[0].stem, "c");
    EXPECT_EQ(readings[0].weight, 1.0);
}
