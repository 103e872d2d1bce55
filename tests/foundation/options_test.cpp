#include "foundation/exception.hpp"
#include "foundation/options.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using nox::IOptions;
using nox::Options;

namespace {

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
        call();
    } catch (nlohmann::json::exception const& e) {
        std::string const what = e.what();
        std::size_t const end_of_prefix = what.find("] ");
        return end_of_prefix == std::string::npos ? what : what.substr(end_of_prefix + 2);
    }
    return "no exception";
}

} // namespace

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
    auto const options = parse(R"({"a":"1","b":"x","k":""})");
    EXPECT_EQ(options->get("a"), "1");
    EXPECT_EQ((*options)["b"], "x");
    EXPECT_EQ((*options)[std::string("b")], "x");
    EXPECT_EQ(options->get("c", "z"), "z");
    EXPECT_EQ(options->get("c"), "");
    EXPECT_EQ(options->at("c"), "");
    EXPECT_TRUE(options->has("k"));
    EXPECT_FALSE(options->has("c"));
    EXPECT_TRUE(options->get_bool("a", false));
    EXPECT_FALSE(options->get_bool("b", true));
    EXPECT_TRUE(options->get_bool("c", true));
    EXPECT_FALSE(options->get_bool("c", false));
    EXPECT_TRUE(options->get_bool("k", true)) << "an empty value counts as unset";
}

TEST(Options, GetBoolTruthSet)
{
    struct Case {
        char const* value;
        bool expected;
    };
    Case const cases[] = {{"true", true}, {"on", true},    {"yes", true},    {"1", true},
                          {"True", true}, {"TRUE", false}, {"Yes", false},   {"false", false},
                          {"0", false},   {"ON", false},   {" true", false}, {"2", false}};
    Options options;
    for (Case const& c : cases) {
        options.add("flag", c.value);
        EXPECT_EQ(options.get_bool("flag", !c.expected), c.expected) << c.value;
    }
}

// Flags and numbers written as JSON values read as their texts.
TEST(Options, BooleansAndNumbersReadAsTheirTexts)
{
    // Floats in plain digits, as the options' integer readers (strtol and
    // the like) take them: 1e16 read as "1e+16" would be 1, 1.0 as "1.0" no flag.
    auto const options = parse(
        R"({"t":true,"f":false,"n":5,"m":-2,"d":1.5,"w":1.0,"k":1e3,"h":1e16,"s":-2.5e-5,"u":18446744073709551615})");
    struct Case {
        char const* key;
        char const* text;
        bool flag; // get_bool with the opposite default
    };
    Case const cases[] = {{"t", "true", true},       {"f", "false", false},
                          {"n", "5", false},         {"m", "-2", false},
                          {"d", "1.5", false},       {"w", "1", true},
                          {"k", "1000", false},      {"h", "10000000000000000", false},
                          {"s", "-0.000025", false}, {"u", "18446744073709551615", false}};
    for (Case const& c : cases) {
        EXPECT_EQ(options->get(c.key), c.text) << c.key;
        EXPECT_EQ(options->get(c.key, "default"), c.text) << c.key;
        EXPECT_EQ(options->get_bool(c.key, !c.flag), c.flag) << c.key;
    }
    EXPECT_EQ(parse(R"({"one":1})")->get_bool("one", false), true);
}

TEST(Options, OtherNonTextValuesRaiseTheJsonTypeError)
{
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
    Options copy = options;
    copy.add("b", "2");
    EXPECT_TRUE(options.has("b"));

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
        std::string str() const override { return "{}"; }
        bool has(char const*) const override { return false; }
    };
    std::ostringstream out;
    EXPECT_THROW(out << std::shared_ptr<IOptions>(std::make_shared<View>()), nox::Exception);
    EXPECT_THROW(out << std::shared_ptr<IOptions>(), nox::Exception);
    EXPECT_EQ(out.str(), "");
}

TEST(Options, ParseErrors)
{
    for (char const* text : {"{", "{\"a\":\"1\"} trailing", "not json", "{\"a\":}", "}"}) {
        EXPECT_THROW(nox::convert_string_to_api_options(text), nlohmann::json::parse_error) << text;
        EXPECT_THROW(nox::convert_string_to_api_options(std::string(text)), nlohmann::json::parse_error) << text;
    }
    // The stream-reading constructor stops after the first complete value.
    Options const lenient("{\"a\":\"1\"} trailing");
    EXPECT_EQ(lenient.get("a"), "1");
    EXPECT_THROW(Options(""), nlohmann::json::parse_error);
    EXPECT_THROW(Options(static_cast<char const*>(nullptr)), nlohmann::json::parse_error);
    EXPECT_THROW(Options("{"), nlohmann::json::parse_error);
}

TEST(Options, NonObjectMapsReadAsEmpty)
{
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
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "c=3"}));

    int calls = 0;
    nox::foreach_option(Options(), [&](std::string, std::string) { ++calls; });
    EXPECT_EQ(calls, 0);
}
