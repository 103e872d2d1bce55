/*
 * Checks how a JSON option map is parsed, read, changed, copied and printed. Text enters through
 * convert_string_to_api_options or the Options constructor, and the resulting map is read by key,
 * as a flag, as raw JSON or by walking its members. One rule runs through the text readers:
 * strings, numbers and booleans come back as text, an absent key gives the default, and objects,
 * arrays and nulls raise a type error. Each test builds its own maps, so the tests do not depend
 * on each other's order.
 */
#include "foundation/exception.hpp"
#include "foundation/options.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using nox::IOptions;
using nox::Options;

namespace {

// The cast makes members such as get_json, at and operator[] reachable. static_pointer_cast does
// no run-time check, so this holds only while the converter really creates an Options.
std::shared_ptr<Options> parse(char const* text)
{
    return std::static_pointer_cast<Options>(nox::convert_string_to_api_options(text));
}

// The JSON library prefixes its messages with "[json.exception...] "; the
// text that matters is what follows.
template <typename Call>
std::string json_error_text(Call&& call)
{
    try {
        // Only the JSON library's exceptions are turned into text; another type leaves the helper
        // and fails the calling test.
        call();
    } catch (nlohmann::json::exception const& e) {
        std::string const what = e.what();
        std::size_t const end_of_prefix = what.find("] ");
        // Two characters are skipped, the bracket and the space, so
        // "[json.exception.type_error.302] type must be string" gives "type must be string".
        // Without the marker the whole message is returned.
        return end_of_prefix == std::string::npos ? what : what.substr(end_of_prefix + 2);
    }
    return "no exception";
}

} // namespace

// A null pointer, "" and an empty std::string count as no options rather than as bad JSON. The map
// then holds a JSON null, hence the printed "null", and the readers fall back to their defaults.
TEST(Options, EmptyTextGivesEmptyMap)
{
    for (auto const& options :
         {nox::convert_string_to_api_options(static_cast<char const*>(nullptr)), nox::convert_string_to_api_options(""),
          nox::convert_string_to_api_options(std::string())}) {
        EXPECT_EQ(options->str(), "null");
        EXPECT_FALSE(options->has("a"));
        EXPECT_TRUE(options->get_bool("a", true));
        EXPECT_FALSE(options->get_bool("a", false));
        EXPECT_EQ(options->get("a"), "");
        EXPECT_EQ(options->get("a", "z"), "z");
    }
}

TEST(Options, ReadsTextValues)
{
    // "k" is present with an empty value and "c" is absent: get gives "" for both, and only has
    // tells them apart.
    auto const options = parse(R"({"a":"1","b":"x","k":""})");
    EXPECT_EQ(options->get("a"), "1");
    EXPECT_EQ((*options)["b"], "x");
    EXPECT_EQ((*options)[std::string("b")], "x");
    EXPECT_EQ(options->get("c", "z"), "z");
    EXPECT_EQ(options->get("c"), "");
    // Unlike std::map::at, at does not throw for an absent key.
    EXPECT_EQ(options->at("c"), "");
    EXPECT_TRUE(options->has("k"));
    EXPECT_FALSE(options->has("c"));
    EXPECT_TRUE(options->get_bool("a", false));
    // The default must not hide a value that is present but unreadable.
    EXPECT_THROW(options->get_bool("b", true), std::invalid_argument) << "\"x\" is no flag";
    EXPECT_TRUE(options->get_bool("c", true));
    EXPECT_FALSE(options->get_bool("c", false));
    EXPECT_TRUE(options->get_bool("k", true)) << "an empty value counts as unset";
}

TEST(Options, GetBoolTruthSet)
{
    enum Reading { yes, no, refused };
    struct Case {
        char const* value;
        Reading expected;
    };
    // A value that is none of the library's flag texts is refused naming the
    // option (read as false, "TRUE" turned a setting off unseen).
    Case const cases[] = {{"true", yes},   {"on", yes},        {"yes", yes},      {"1", yes},
                          {"True", yes},   {"false", no},      {"off", no},       {"no", no},
                          {"0", no},       {"False", no},      {"TRUE", refused}, {"Yes", refused},
                          {"ON", refused}, {" true", refused}, {"2", refused},    {"FALSE", refused}};
    // One map serves all cases, because add replaces the value of "flag" on each turn.
    Options options;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        options.add("flag", c.value);
        if (c.expected == refused) {
            try {
                options.get_bool("flag", true);
                // Reached only if get_bool returned, whatever it answered.
                ADD_FAILURE() << "read as a flag";
            } catch (std::invalid_argument const& error) {
                std::string const message = error.what();
                EXPECT_NE(message.find("\"flag\""), std::string::npos) << message;
                // The value is looked for with its quotes, so for " true" the message must keep
                // the leading blank that caused the refusal.
                EXPECT_NE(message.find(std::string("\"") + c.value + "\""), std::string::npos) << message;
            }
            continue;
        }
        bool const expected = c.expected == yes;
        // The default is the opposite of the expected answer. For "off" the call passes true and
        // expects false, so returning the default would fail.
        EXPECT_EQ(options.get_bool("flag", !expected), expected);
    }
}

// Flags and numbers written as JSON values read as their texts.
TEST(Options, BooleansAndNumbersReadAsTheirTexts)
{
    // Floats in plain digits, as the options' integer readers (strtol and
    // the like) take them: 1e16 read as "1e+16" would be 1, 1.0 as "1.0" no flag.
    auto const options = parse(
        R"({"t":true,"f":false,"n":5,"m":-2,"d":1.5,"w":1.0,"k":1e3,"h":1e16,"s":-2.5e-5,"u":18446744073709551615})");
    enum Reading { yes, no, refused };
    struct Case {
        char const* key;
        char const* text;
        Reading flag; // get_bool with either default
    };
    // The flag follows from the text: 1.0 is written "1" and so reads as true, while 1e3 becomes
    // "1000", which is no flag text.
    Case const cases[] = {{"t", "true", yes},          {"f", "false", no},
                          {"n", "5", refused},         {"m", "-2", refused},
                          {"d", "1.5", refused},       {"w", "1", yes},
                          {"k", "1000", refused},      {"h", "10000000000000000", refused},
                          {"s", "-0.000025", refused}, {"u", "18446744073709551615", refused}};
    for (Case const& c : cases) {
        EXPECT_EQ(options->get(c.key), c.text) << c.key;
        EXPECT_EQ(options->get(c.key, "default"), c.text) << c.key;
        if (c.flag == refused) {
            EXPECT_THROW(options->get_bool(c.key, true), std::invalid_argument) << c.key;
        } else {
            // Again the default is the wrong answer: true for a "no" case, false for a "yes" case.
            EXPECT_EQ(options->get_bool(c.key, c.flag == no), c.flag == yes) << c.key;
        }
    }
    EXPECT_EQ(parse(R"({"one":1})")->get_bool("one", false), true);
    EXPECT_EQ(parse(R"({"zero":0})")->get_bool("zero", true), false);
    EXPECT_THROW(parse(R"({"two":2})")->get_bool("two", false), std::invalid_argument);
}

// An integer too long for 64 bits (a document id, say), which the JSON
// library reads as a double, keeps the digits written; other numbers read
// as before.
TEST(Options, IntegersBeyondSixtyFourBitsKeepTheirDigits)
{
    // "u" is the largest unsigned 64-bit value and still fits, whereas "id" has 30 digits and does
    // not. "d" has a fraction and an exponent, so it takes the ordinary number path and reads as
    // "1500".
    auto const options = parse(R"({"id":123456789012345678901234567890,"n":-98765432109876543210987,)"
                               R"("u":18446744073709551615,"d":1.5e3,"list":[123456789012345678901234567890]})");
    EXPECT_EQ(options->get("id"), "123456789012345678901234567890");
    EXPECT_EQ(options->get("n"), "-98765432109876543210987");
    EXPECT_EQ(options->get("u"), "18446744073709551615");
    EXPECT_EQ(options->get("d"), "1500");
    ASSERT_NE(options->get_json("list"), nullptr);
    // Inside an array the long integer has become a JSON string, so whoever reads the raw JSON
    // must expect quotes around it.
    EXPECT_EQ(options->get_json("list")->dump(), R"(["123456789012345678901234567890"])");
    // Keeping the digits must not loosen the syntax check: the closing brace is missing here.
    EXPECT_THROW(parse(R"({"id":123456789012345678901234567890)"), nlohmann::json::parse_error);
}

TEST(Options, OtherNonTextValuesRaiseTheJsonTypeError)
{
    // A key whose value is null is still present, so has answers true and the default is not used.
    auto const options = parse(R"({"o":{},"a":[],"z":null})");
    struct Case {
        char const* key;
        char const* type;
    };
    Case const cases[] = {{"o", "object"}, {"a", "array"}, {"z", "null"}};
    for (Case const& c : cases) {
        std::string const expected = std::string("type must be string, but is ") + c.type + " (the option \"" + c.key +
                                     "\" takes a text, a number or true/false)";
        EXPECT_TRUE(options->has(c.key)) << c.key;
        EXPECT_EQ(json_error_text([&] { options->get(c.key); }), expected);
        EXPECT_EQ(json_error_text([&] { options->get(c.key, "default"); }), expected);
        EXPECT_EQ(json_error_text([&] { (*options)[c.key]; }), expected);
        EXPECT_EQ(json_error_text([&] { options->at(c.key); }), expected);
        EXPECT_EQ(json_error_text([&] { options->get_bool(c.key, true); }), expected);
    }
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(options->get_json("o"), nullptr);
    EXPECT_TRUE(options->get_json("o")->is_object());
    EXPECT_EQ(options->get_json("missing"), nullptr);
}

TEST(Options, AddReplacesAndKeepsKeyOrder)
{
    Options options;
    options.add("k", "v");
    EXPECT_EQ(options.str(), R"({"k":"v"})");
    options.add("k", std::string("w"));
    options.add(std::string("b"), std::string("2"));
    options.add("a", "1");
    // Members print sorted by key, not in the order k, b, a in which they were first added.
    EXPECT_EQ(options.str(), R"({"a":"1","b":"2","k":"w"})");

    // Through the interface slot as well.
    IOptions& base = options;
    base.add("c", "3");
    EXPECT_EQ(options.get("c"), "3");
}

TEST(Options, CopiesShareAndClonesAreIndependent)
{
    Options options;
    options.add("a", "1");
    // Copying an Options copies a handle to the same JSON, so a change through either one shows in
    // both.
    Options copy = options;
    copy.add("b", "2");
    EXPECT_TRUE(options.has("b"));

    // clone returns a raw pointer that the caller owns; the unique_ptr deletes it.
    std::unique_ptr<Options> clone(options.clone());
    clone->add("c", "3");
    EXPECT_FALSE(options.has("c"));
    EXPECT_EQ(clone->get("a"), "1");
}

TEST(Options, StrWritesCompactUtf8)
{
    auto const options = parse("{ \"z\" : \"volap\xC3\xBCk\", \"a\" : \"x\" }");
    EXPECT_EQ(options->str(), "{\"a\":\"x\",\"z\":\"volap\xC3\xBCk\"}");
    std::ostringstream out;
    // The conversion to the interface pointer picks the operator that writes JSON; the standard
    // operator for shared_ptr prints an address.
    out << std::shared_ptr<IOptions>(options);
    EXPECT_EQ(out.str(), options->str());
}

TEST(Options, PrintingAMapThatIsNoJsonMapThrows)
{
    // A view that is not a JSON option map (and an empty pointer) cannot be
    // written as JSON: a clear error rather than a read of the wrong object.
    struct View : IOptions {
        std::string get(char const*) const override { return ""; }
        std::string get(char const*, std::string fallback) const override { return fallback; }
        bool get_bool(char const*, bool fallback) const override { return fallback; }
        // Returns valid JSON text on purpose: printing must still throw, which shows that it does
        // not fall back on str().
        std::string str() const override { return "{}"; }
        bool has(char const*) const override { return false; }
    };
    std::ostringstream out;
    EXPECT_THROW(out << std::shared_ptr<IOptions>(std::make_shared<View>()), nox::Exception);
    EXPECT_THROW(out << std::shared_ptr<IOptions>(), nox::Exception);
    // The check comes before any output, so a failed print leaves the stream untouched.
    EXPECT_EQ(out.str(), "");
}

TEST(Options, ParseErrors)
{
    // The converter takes exactly one complete value, so text after a finished object is an error
    // here, unlike in the constructor below.
    for (char const* text : {"{", "{\"a\":\"1\"} trailing", "not json", "{\"a\":}", "}"}) {
        EXPECT_THROW(nox::convert_string_to_api_options(text), nlohmann::json::parse_error) << text;
        EXPECT_THROW(nox::convert_string_to_api_options(std::string(text)), nlohmann::json::parse_error) << text;
    }
    // The stream-reading constructor stops after the first complete value.
    Options const lenient("{\"a\":\"1\"} trailing");
    EXPECT_EQ(lenient.get("a"), "1");
    // The constructor needs a value to read, so empty and null text, which the converter accepts,
    // throw here.
    EXPECT_THROW(Options(""), nlohmann::json::parse_error);
    EXPECT_THROW(Options(static_cast<char const*>(nullptr)), nlohmann::json::parse_error);
    EXPECT_THROW(Options("{"), nlohmann::json::parse_error);
}

TEST(Options, NonObjectMapsReadAsEmpty)
{
    // An array is valid JSON and gets through parsing. Lookups then behave as if no key existed,
    // but adding or walking members raises the library's own error.
    auto const options = parse(R"(["a","b"])");
    EXPECT_FALSE(options->has("a"));
    EXPECT_EQ(options->get("a", "d"), "d");
    EXPECT_EQ(options->get_json("a"), nullptr);
    EXPECT_EQ(json_error_text([&] { options->add("k", "v"); }), "cannot use emplace() with array");
    EXPECT_EQ(json_error_text([&] { nox::foreach_option(*options, [](std::string, std::string) {}); }),
              "cannot use key() for non-object iterators");
}

TEST(Options, ForeachVisitsTextMembersInKeyOrder)
{
    auto const options = parse(R"({"c":"3","n":1,"a":"1","o":{"x":"y"}})");
    std::vector<std::string> seen;
    nox::foreach_option(*options, [&](std::string key, std::string value) { seen.push_back(key + "=" + value); });
    // The number "n" and the object "o" are passed over, although get would return the number as
    // text.
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "c=3"}));

    int calls = 0;
    nox::foreach_option(Options(), [&](std::string, std::string) { ++calls; });
    EXPECT_EQ(calls, 0);
}
