/*
 * Expands whole pipeline descriptions against a small tree of empty files and compares the
 * resulting JSON text character by character. The fixture builds the tree under a temporary root,
 * and descriptions and expected texts write that root as "$R", which is filled in just before the
 * call or the comparison. Results take two ways: a component that is not found becomes an entry of
 * the returned array, while a failure of the whole expansion is thrown, and expand_error turns it
 * back into its JSON text. The base fixture also collects the log messages, which one test
 * compares in full.
 */
#include "analysis/pipeline_expansion.hpp"

#include "foundation/exception.hpp"
#include "pipeline_fixture.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Both texts may hold "$R": expand fills it in for the description, expect_cases for the expected
// result.
struct Case {
    char const* description;
    char const* expected; // "$R" stands for the root folder
};

// Search folders "a" and "b":
//   a/english.language  a/english-entities@1.2.dom  a/plain.dom
//   a/rules/english-rules@2.dom  b/german.language  b/entities.dom
// and, for explicit paths, qel/x.qel, noqel/x.txt, x.app, unknown.txt.
class Expansion : public velmor_test::PipelineTree {
protected:
    void SetUp() override
    {
        // Must run first: it sets root, on which at() builds its paths, and installs the logger
        // that fills messages.
        PipelineTree::SetUp();
        // Empty files are enough, because the results checked depend on names and folders and not
        // on contents.
        touch({"a/english.language", "a/english-entities@1.2.dom", "a/plain.dom", "a/rules/english-rules@2.dom",
               "b/german.language", "b/entities.dom", "qel/x.qel", "noqel/x.txt", "x.app", "unknown.txt"});
        folders = {at("a"), at("b")};
    }

    // `text` with every "$R" replaced by the root folder.
    std::string rooted(std::string text) const
    {
        // The search resumes at the start of the path just inserted, so the root path itself must
        // not contain "$R".
        for (std::size_t at = text.find("$R"); at != std::string::npos; at = text.find("$R", at)) {
            text.replace(at, 2, root.string());
        }
        return text;
    }

    // By default file paths and dev versions are off and no language is preset, so a test names
    // only the setting it is about.
    std::string expand(std::string const& description, bool allow_file_paths = false, bool allow_dev = false,
                       std::string const& default_language = "") const
    {
        return nox::pipeline::expand(rooted(description), folders, allow_file_paths, allow_dev, default_language);
    }

    // The error JSON `expand` throws; empty when it throws nothing.
    std::string expand_error(std::string const& description, bool allow_file_paths = false) const
    {
        // Only the JSON error is caught. An exception of another type passes through and fails the
        // test, so a wrong error type cannot look like an empty result.
        try {
            expand(description, allow_file_paths);
        } catch (nox::JSONThrowException const& error) {
            return error.what();
        }
        return "";
    }

    void expect_cases(std::vector<Case> const& cases, bool allow_file_paths) const
    {
        // A mismatch does not stop the loop; each failing description is reported by its own text.
        for (Case const& c : cases) {
            EXPECT_EQ(expand(c.description, allow_file_paths), rooted(c.expected)) << c.description;
        }
    }

    // The search folders handed to expand. A test may replace them before its first call, as Log
    // does.
    std::vector<std::string> folders;
};

} // namespace

TEST_F(Expansion, EntriesByDescription)
{
    // Object keys come out in alphabetical order and entries in the order of the description, so
    // the expected texts must keep both. The type of an undecided name comes from the file found:
    // "plain" matches a ".dom" file and becomes "domain". When nothing is found, the error entry
    // calls such a name a domain too. The empty entry that the parser keeps between two commas
    // leaves no trace in the result.
    std::vector<Case> const cases = {
        {"", "[]"},
        {"english", R"([{"filename":"$R/a/english.language","options":"{}","original":"english","type":"language"}])"},
        {"english.language",
         R"([{"filename":"$R/a/english.language","options":"{}","original":"english.language","type":"language"}])"},
        // The option text is a JSON string, character for character.
        {R"(plain({"a":"b,c","n":[1,2]}))",
         R"([{"filename":"$R/a/plain.dom","options":"{\"a\":\"b,c\",\"n\":[1,2]}","original":"plain","type":"domain"}])"},
        // Plain names in every folder come before the "latest" pass.
        {"entities", R"([{"filename":"$R/b/entities.dom","options":"{}","original":"entities","type":"domain"}])"},
        {"english-entities",
         R"([{"filename":"$R/a/english-entities@1.2.dom","options":"{}","original":"english-entities","type":"domain"}])"},
        {"rules/english-rules",
         R"([{"filename":"$R/a/rules/english-rules@2.dom","options":"{}","original":"rules/english-rules","type":"domain"}])"},
        // A leading language is the file-name prefix of the domains after it.
        {"english,entities@1.2",
         R"([{"filename":"$R/a/english.language","options":"{}","original":"english","type":"language"},)"
         R"({"filename":"$R/a/english-entities@1.2.dom","options":"{}","original":"entities@1.2","type":"domain"}])"},
        {"english,rules",
         R"([{"filename":"$R/a/english.language","options":"{}","original":"english","type":"language"},)"
         R"({"exception_msg":"Domain component not found.","exception_type":"not_found","options":"{}","original":"rules","type":"domain"}])"},
        // ... only when it is the first entry of the result.
        {"missing,english,entities@1.2",
         R"([{"exception_msg":"Domain component not found.","exception_type":"not_found","options":"{}","original":"missing","type":"domain"},)"
         R"({"filename":"$R/a/english.language","options":"{}","original":"english","type":"language"},)"
         R"({"exception_msg":"Domain component not found.","exception_type":"not_found","options":"{}","original":"entities@1.2","type":"domain"}])"},
        {"missing.language",
         R"([{"exception_msg":"Language component not found.","exception_type":"not_found","options":"{}","original":"missing.language","type":"language"}])"},
        // A given version is searched with that version only.
        {"english-entities@2",
         R"([{"exception_msg":"Domain component not found.","exception_type":"not_found","options":"{}","original":"english-entities@2","type":"domain"}])"},
        {"english-entities@latest",
         R"([{"filename":"$R/a/english-entities@1.2.dom","options":"{}","original":"english-entities@latest","type":"domain"}])"},
        {"tools.app,tools@2.app(x)", R"([{"name":"tools","options":"{}","original":"tools.app","type":"app"},)"
                                     R"({"name":"tools@2","options":"x","original":"tools@2.app","type":"app"}])"},
        {"german.language,,plain(y),",
         R"([{"filename":"$R/b/german.language","options":"{}","original":"german.language","type":"language"},)"
         R"({"filename":"$R/a/plain.dom","options":"y","original":"plain","type":"domain"}])"},
        // A leading blank is part of the name.
        {" plain",
         R"([{"exception_msg":"Domain component not found.","exception_type":"not_found","options":"{}","original":" plain","type":"domain"}])"},
    };
    // With file paths off, each of these names has to be resolved through the search folders.
    expect_cases(cases, false);
}

TEST_F(Expansion, ExplicitPaths)
{
    // A folder that holds a ".qel" source is a domain of its own; its entry has no "original",
    // unlike that of a file. For a file the "filename" is canonical, so "a/../a/plain.dom" shrinks
    // to "a/plain.dom", while "original" keeps the text as written.
    std::vector<Case> const cases = {
        {"$R/qel(o)", R"([{"filename":"$R/qel","options":"o","type":"domain"}])"},
        {"$R/a/../a/plain.dom",
         R"([{"filename":"$R/a/plain.dom","options":"{}","original":"$R/a/../a/plain.dom","type":"domain"}])"},
        // An application named as a file gives its entry; the expansion goes on.
        {"$R/x.app,plain",
         R"([{"exception_msg":"Applications can not be filename.","exception_type":"not_supported","options":"{}","original":"$R/x.app","type":"app"},)"
         R"({"filename":"$R/a/plain.dom","options":"{}","original":"plain","type":"domain"}])"},
        // A folder without sources is searched by name.
        {"$R/noqel",
         R"([{"exception_msg":"Domain component not found.","exception_type":"not_found","options":"{}","original":"$R/noqel","type":"domain"}])"},
    };
    expect_cases(cases, true);

    // An existing file with an unknown extension ends the whole expansion, and the entry already
    // made for "plain" is lost. This differs from the application path above, which costs only its
    // own entry.
    EXPECT_EQ(expand_error("plain,$R/unknown.txt", true),
              rooted(R"({"exception_msg":"Unkown Extensions, use one of the following [ .language, .dom, .app ]",)"
                     R"("exception_type":"pipeline_error","name":"$R/unknown.txt"})"));
    // Without file paths, naming something that exists fails the expansion
    // and nothing of the partial result is returned.
    EXPECT_EQ(expand_error("english,plain,$R/qel"),
              rooted(R"({"exception_msg":"Does not have permission for file access.",)"
                     R"("exception_type":"pipeline_error","name":"$R/qel"})"));
}

// The default language acts like a leading language component without adding an entry. For
// "rules/rules@latest" the subdir is "rules" and the stem "rules", so the prefix gives
// "rules/english-rules", and "latest" accepts the file with version 2.
TEST_F(Expansion, DefaultLanguageAndSearchFolders)
{
    // The caller's default language prefixes domain names.
    EXPECT_EQ(expand("rules/rules@latest", false, false, "english"),
              rooted(R"([{"filename":"$R/a/rules/english-rules@2.dom","options":"{}",)"
                     R"("original":"rules/rules@latest","type":"domain"}])"));
    // Without search folders only applications resolve.
    EXPECT_EQ(
        nox::pipeline::expand("english,x.app", {}, false, false, ""),
        R"([{"exception_msg":"Language component not found.","exception_type":"not_found","options":"{}",)"
        R"("original":"english","type":"language"},{"name":"x","options":"{}","original":"x.app","type":"app"}])");
    // Folder texts that do not exist are dropped.
    EXPECT_EQ(nox::pipeline::expand("german", {at("missing"), at("b")}, false, false, ""),
              rooted(R"([{"filename":"$R/b/german.language","options":"{}","original":"german","type":"language"}])"));
    // The path overload takes the folders as given.
    json const entries = nox::pipeline::expand2json("plain", std::vector<fs::path>{root / "b/../a"}, false, false, "");
    // The folder was passed as "b/../a", yet the filename in the entry is canonical.
    EXPECT_EQ(entries.dump(),
              rooted(R"([{"filename":"$R/a/plain.dom","options":"{}","original":"plain","type":"domain"}])"));
}

TEST_F(Expansion, Log)
{
    // One folder keeps the message list short; with two, the folder steps would appear for each.
    folders = {at("a")};
    // The result is dropped, since only the messages it leaves behind matter.
    expand("english,rules");
    std::string const a = at("a");
    // The trailing 1 or 0 tells whether the file exists. "english" is a known language, so only
    // ".language" is tried, and the hit ends its search. "rules" is undecided: both ".language"
    // names come before the ".dom" ones, and for each extension the name with the language prefix
    // comes before the plain one. Only after these exact names fail does a second pass over the
    // folder look for any version, with one pattern per extension in which the prefix is optional.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "DEBUG:[PIPELINE] DESCRIPTION:english,rules",
                            "DEBUG:[PIPELINE] COMPONENT:english",
                            "TRACE:[PIPELINE]   -- PATH:\"" + a + "\"",
                            "TRACE:[PIPELINE]     -- check:" + a + "/english.language:1",
                            "TRACE:[PIPELINE]   -- Found:" + a + "/english.language:1",
                            "DEBUG:[PIPELINE] COMPONENT:rules",
                            "TRACE:[PIPELINE]   -- PATH:\"" + a + "\"",
                            "TRACE:[PIPELINE]     -- check:" + a + "/english-rules.language:0",
                            "TRACE:[PIPELINE]     -- check:" + a + "/rules.language:0",
                            "TRACE:[PIPELINE]     -- check:" + a + "/english-rules.dom:0",
                            "TRACE:[PIPELINE]     -- check:" + a + "/rules.dom:0",
                            "TRACE:[PIPELINE]   -- PATH:\"" + a + "\"",
                            "TRACE:[PIPELINE]     -- Pattern:" + a + "/(?:english-)?rules(?:@(.*))?\\.language",
                            "TRACE:[PIPELINE]     -- Pattern:" + a + "/(?:english-)?rules(?:@(.*))?\\.dom",
                        }));
}

TEST_F(Expansion, FailuresBecomeErrorJson)
{
    // A symbolic link that loops.
    fs::create_symlink(root / "a" / "loop.language", root / "a" / "loop.language");
    // Following the link never ends, so the system reports an error instead of a missing file, and
    // the expansion fails where "not found" would have given an entry.
    std::string const loop_text = expand_error("loop");
    json const loop = json::parse(loop_text);
    EXPECT_EQ(loop["exception_type"], "std");
    // An error from the standard library carries no component text, so a fixed word stands in its
    // place.
    EXPECT_EQ(loop["name"], "unknown");
    // The wording comes from the system and differs between platforms, so it only has to be
    // present.
    EXPECT_FALSE(loop["exception_msg"].get<std::string>().empty());
    // The message must be the first key of the text; parsing the JSON would not show the order.
    EXPECT_EQ(loop_text.rfind(R"({"exception_msg":)", 0), 0u);

    // expand2json lets the errors through as they are.
    EXPECT_THROW(nox::pipeline::expand2json("loop", folders, false, false, ""), std::runtime_error);
    // The folder exists but file paths are off, so the pipeline's own error type arrives. The loop
    // above arrives as a std::filesystem error, which derives from std::runtime_error.
    EXPECT_THROW(nox::pipeline::expand2json(at("qel"), folders, false, false, ""), nox::pipeline::pipeline_error);
}

// Parentheses that do not pair up make a description malformed: the error
// names the text from the entry holding the stray one.
TEST_F(Expansion, UnbalancedParenthesesFail)
{
    // The two beginnings of the error text; each case adds its quoted name and the closing brace.
    // The delimiter x is needed where a name ends in ')', because )" would end a plain raw string.
    std::string const unclosed = R"x({"exception_msg":"Malformed pipeline description: '(' without its ')'.",)x"
                                 R"x("exception_type":"pipeline_error","name":)x";
    std::string const unopened = R"x({"exception_msg":"Malformed pipeline description: ')' without its '('.",)x"
                                 R"x("exception_type":"pipeline_error","name":)x";
    struct Unbalanced {
        char const* description;
        std::string expected;
    };
    // The name runs from the start of the faulty entry to the end of the description. In
    // "plain(x,y),english(z" the first entry is closed, so the name starts at "english". In
    // "english(a(b),plain" the outer '(' stays open, the comma lies inside it, and the name covers
    // everything. parse_components alone accepts such texts; expand does not.
    Unbalanced const cases[] = {
        {"english,(((", unclosed + R"x("((("})x"},
        {"english,plain(x", unclosed + R"x("plain(x"})x"},
        {"plain(x,y),english(z", unclosed + R"x("english(z"})x"},
        {"english(a(b),plain", unclosed + R"x("english(a(b),plain"})x"},
        {"plain)x,english", unopened + R"x("plain)x,english"})x"},
        {"english,plain(x))", unopened + R"x("plain(x))"})x"},
    };
    for (Unbalanced const& c : cases) {
        EXPECT_EQ(expand_error(c.description), c.expected) << c.description;
    }
    // Paired parentheses stay options, nested ones included.
    EXPECT_EQ(expand_error("plain(f(x)),english(y)"), "");
}

// The bytes 0xff and 0xfe occur in no UTF-8 text, and a strict JSON writer throws on them. Both
// outputs must therefore treat them in a way of their own.
TEST_F(Expansion, BytesThatAreNotUtf8)
{
    // The answer leaves them out ...
    EXPECT_EQ(expand("te\xffst.dom"), R"([{"exception_msg":"Domain component not found.","exception_type":"not_found",)"
                                      R"("options":"{}","original":"test.dom","type":"domain"}])");
    // ... and the error JSON writes U+FFFD, keeping the error and its component.
    touch({"bad\xff.dom", "bad\xfe.txt"});
    // U+FFFD is the bytes ef bf bd. They stand in an ordinary literal between the raw ones,
    // because raw strings do not read escapes.
    EXPECT_EQ(expand_error("$R/bad\xff.dom"), rooted(R"({"exception_msg":"Does not have permission for file access.",)"
                                                     R"("exception_type":"pipeline_error","name":"$R/bad)"
                                                     "\xef\xbf\xbd"
                                                     R"(.dom"})"));
    EXPECT_EQ(expand_error("$R/bad\xfe.txt", true),
              rooted(R"({"exception_msg":"Unkown Extensions, use one of the following [ .language, .dom, .app ]",)"
                     R"("exception_type":"pipeline_error","name":"$R/bad)"
                     "\xef\xbf\xbd"
                     R"(.txt"})"));
}

TEST(ExpandedPipeline, WritableCheck)
{
    using nox::pipeline::test_expanded_pipeline;
    // A writable value gives true, and a null value counts as writable. A value that cannot be
    // written is reported by the JSON library's exception and not by false.
    EXPECT_TRUE(test_expanded_pipeline(json()));
    EXPECT_TRUE(test_expanded_pipeline(json::parse(R"([{"a":"b"},"c",1])")));
    // A two-byte UTF-8 character passes, so the check is about valid encoding and not about plain
    // ASCII.
    EXPECT_TRUE(test_expanded_pipeline(json("\xc3\xa9")));
    EXPECT_THROW(test_expanded_pipeline(json("\xff")), json::type_error);
    // The bad byte is found inside arrays and object values too, not only at the top level.
    EXPECT_THROW(test_expanded_pipeline(json::array({"ok", "\xff"})), json::type_error);
    EXPECT_THROW(test_expanded_pipeline(json::object({{"k", "\xfe"}})), json::type_error);
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
