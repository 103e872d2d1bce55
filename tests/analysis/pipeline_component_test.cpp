/*
 * Checks the early steps of a pipeline expansion with tables of inputs and expected results. A
 * description is split at its top-level commas into components, each holding its text and options;
 * analyze_component then takes one component and fills its type, name, version and language in
 * place from the text. Further tests cover the tables that tie type numbers to names and
 * extensions, the printed form of a name list, and the step that turns folder texts into canonical
 * paths. Only that last group needs real files, which it creates in a temporary folder.
 */
#include "analysis/pipeline_component.hpp"

#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using nox::pipeline::Component;
using velmor_test::TempDir;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Reduces each component to its text and options, so a whole result compares as one vector and a
// failure prints both lists.
Entries parsed(std::string const& description)
{
    Entries entries;
    for (Component const& component : nox::pipeline::parse_components(description)) {
        entries.emplace_back(component.original, component.options);
    }
    return entries;
}

} // namespace

TEST(ParseComponents, EntriesAndOptions)
{
    struct Case {
        std::string description;
        Entries entries;
    };
    // A comma splits only outside parentheses: in "a(x,y),b" the first one belongs to the options
    // "x,y" and the second starts the entry "b". Missing and empty parentheses both give the
    // options "{}", so "a" and "a()" have the same result.
    Case const cases[] = {
        {"", {}},
        {"a", {{"a", "{}"}}},
        {"a(x,y),b", {{"a", "x,y"}, {"b", "{}"}}},
        {"a(f(x))", {{"a", "f(x)"}}},
        {"a()", {{"a", "{}"}}},
        {"a,,b", {{"a", "{}"}, {"", "{}"}, {"b", "{}"}}},
        {"a,", {{"a", "{}"}}},
        {",a", {{"", "{}"}, {"a", "{}"}}},
        {" a , b", {{" a ", "{}"}, {" b", "{}"}}},
        // Text after the ')' is appended; a second '(' replaces the entry text.
        {"a(x)b", {{"ab", "x"}}},
        {"a(x)(y)", {{"a(x)", "y"}}},
        {"a(x)()", {{"a(x)", "{}"}}},
        // An unclosed second '(' keeps the options of the first.
        {"a(x)(y", {{"a(x)", "x"}}},
        {"a(x", {{"a", "{}"}}},
        {"a(x,b", {{"a", "{}"}}},
        // An unmatched ')' swallows the rest.
        {"a)b,c", {{"a", "{}"}}},
        // ... until a '(' brings the depth back to 0.
        {"a)b(c,d", {{"ac", "{}"}, {"d", "{}"}}},
        // The last entry is dropped only when its text is empty.
        {"(x)", {}},
        {"a,(x)", {{"a", "{}"}}},
        {"(x),a", {{"", "x"}, {"a", "{}"}}},
        {R"(english,entities({"cache":"false","x":[1,2]}))",
         {{"english", "{}"}, {"entities", R"({"cache":"false","x":[1,2]})"}}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(parsed(c.description), c.entries) << c.description;
    }
}

TEST(ParseComponents, ManyParenthesesStayCheap)
{
    // Every depth-0 '(' restarts the entry text; each entry still costs its
    // own length only, and deep nesting needs no recursion.
    std::string repeated = "a";
    for (int i = 0; i < 200000; ++i) {
        repeated += "()";
    }
    std::string const deep = "a" + std::string(200000, '(') + "x" + std::string(200000, ')');
    auto const from_repeated = parsed(repeated);
    // A wrong count ends the test at once, because the next lines index entry 0.
    ASSERT_EQ(from_repeated.size(), 1u);
    // The last "()" is taken as the options and leaves the text; the pairs before it stay, as in
    // "a(x)(y)". Of 400001 characters 399999 remain.
    EXPECT_EQ(from_repeated[0].first.size(), repeated.size() - 2);
    EXPECT_EQ(from_repeated[0].second, "{}");
    auto const from_deep = parsed(deep);
    ASSERT_EQ(from_deep.size(), 1u);
    EXPECT_EQ(from_deep[0].first, "a");
    // The options run from index 2, behind the outermost '(', up to its matching ')' at the very
    // end. Three of the 400002 characters fall away: the "a" and that one pair.
    EXPECT_EQ(from_deep[0].second, deep.substr(2, deep.size() - 3));
}

TEST(AnalyzeComponent, NameParts)
{
    using Strings = std::vector<std::string>;
    // An undecided component (type 0) carries both extensions. The vectors compare in order, so
    // ".language" has to come first.
    Strings const both{".language", ".dom"};
    Strings const dom{".dom"};
    Strings const language{".language"};
    Strings const app{".app"};
    struct Case {
        std::string original;
        // An index into the type tables that the PipelineTables tests check: 0 undecided, 1
        // domain, 2 language, 3 app.
        int type;
        Strings extensions;
        std::string name;
        std::string stem;
        std::string subdir;
        std::string version;
        // Set only when a known language stands before the first '-'. A pure language component
        // such as "english" leaves it empty and is told by its type.
        std::string language;
    };
    // Example: "rules/english-entities@latest" has no extension, so its type stays 0. The '@' cuts
    // off the version "latest", the '/' parts the subdir "rules" from the stem "english-entities",
    // and the piece before '-' yields the language "english".
    Case const cases[] = {
        {"english", 2, language, "english", "english", "", "", ""},
        {"english-entities", 0, both, "english-entities", "english-entities", "", "", "english"},
        {"entities@1.2.dom", 1, dom, "entities", "entities", "", "1.2", ""},
        {"rules/english-entities@latest", 0, both, "rules/english-entities", "english-entities", "rules", "latest",
         "english"},
        {"tools.app", 3, app, "tools", "", "", "", ""},
        {"tools@2.app", 3, app, "tools", "", "", "2", ""},
        {"english.language", 2, language, "english", "english", "", "", ""},
        {"de.language", 2, language, "de", "de", "", "", ""},
        // A known language name without '-' makes a language component.
        {"english.dom", 2, language, "english", "english", "", "", ""},
        {"english.app", 2, language, "english", "", "", "", ""},
        // Extensions are compared byte for byte.
        {"x.DOM", 0, both, "x.DOM", "x.DOM", "", "", ""},
        // ".dom" before the '@' is part of the name.
        {"x.dom@1.2", 0, both, "x.dom", "x.dom", "", "1.2", ""},
        // The version is the second '@' piece, as written.
        {"x@1.2@y.dom", 1, dom, "x", "x", "", "1.2", ""},
        {"x@@1.dom", 1, dom, "x", "x", "", "", ""},
        {"x@.dom", 1, dom, "x", "x", "", "", ""},
        {"x@dev", 0, both, "x", "x", "", "dev", ""},
        {"-x", 0, both, "-x", "-x", "", "", ""},
        // Language candidate: the second '/' piece of the first '-' piece.
        {"a/b/english-x", 0, both, "a/b/english-x", "english-x", "a/b", "", ""},
        {"/english-x", 0, both, "/english-x", "english-x", "", "", "english"},
        {"a/english/b-x.dom", 1, dom, "a/english/b-x", "b-x", "a/english", "", "english"},
        {"a/english", 2, language, "a/english", "english", "a", "", ""},
        // No '/' in the first '-' piece: the whole name is the stem.
        {"sub-dir/english-x", 0, both, "sub-dir/english-x", "sub-dir/english-x", "", "", ""},
        {"rules/x.dom", 1, dom, "rules/x", "x", "rules", "", ""},
        {"EN-x", 0, both, "EN-x", "EN-x", "", "", ""},
        {"@1.dom", 1, dom, "", "", "", "1", ""},
        {".dom", 1, dom, "", "", "", "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.original);
        Component component(c.original, "{}");
        nox::pipeline::analyze_component(component);
        EXPECT_EQ(component.type, c.type);
        EXPECT_EQ(component.extensions, c.extensions);
        EXPECT_EQ(component.name, c.name);
        EXPECT_EQ(component.stem, c.stem);
        EXPECT_EQ(component.subdir, c.subdir);
        EXPECT_EQ(component.version, c.version);
        EXPECT_EQ(component.language, c.language);
        // The text as written must survive the analysis, since the expansion repeats it in its
        // entries and errors.
        EXPECT_EQ(component.original, c.original);
        // Analysis looks at the text only; no file has been searched for yet, so there is no
        // filename.
        EXPECT_EQ(component.filename, "");
    }
}

TEST(PipelineTables, TypesAndExtensions)
{
    using nox::pipeline::from_component_type_to_string;
    using nox::pipeline::from_extension_to_component;
    // Both tables share one index, so position 1 is "domain" in the first and ".dom" in the
    // second. Adding a type means extending them together.
    EXPECT_EQ(nox::pipeline::from_component_type_to_string_names,
              (std::vector<std::string>{"", "domain", "language", "app"}));
    EXPECT_EQ(nox::pipeline::from_extension_string_to_component_type,
              (std::vector<std::string>{"", ".dom", ".language", ".app"}));
    EXPECT_EQ(from_component_type_to_string(0), "");
    EXPECT_EQ(from_component_type_to_string(3), "app");
    // 4 is one past the last type. Numbers outside the table throw on either side of it.
    EXPECT_THROW(from_component_type_to_string(4), std::out_of_range);
    EXPECT_THROW(from_component_type_to_string(-1), std::out_of_range);
    EXPECT_EQ(from_extension_to_component(""), 0);
    EXPECT_EQ(from_extension_to_component(".dom"), 1);
    EXPECT_EQ(from_extension_to_component(".language"), 2);
    EXPECT_EQ(from_extension_to_component(".app"), 3);
    // An unknown extension gives -1, which differs from the 0 of an empty extension. The dot is
    // part of the match, so "dom" is unknown too.
    EXPECT_EQ(from_extension_to_component(".qel"), -1);
    EXPECT_EQ(from_extension_to_component("dom"), -1);
}

TEST(PipelineTables, NameList)
{
    EXPECT_EQ(nox::pipeline::pipeline2str({}), "[]");
    EXPECT_EQ(nox::pipeline::pipeline2str({"a"}), "['a']");
    EXPECT_EQ(nox::pipeline::pipeline2str({"a", "b"}), "['a','b']");
    // Quotes inside a name are not escaped, so the printed list is meant for reading and cannot be
    // split back reliably.
    EXPECT_EQ(nox::pipeline::pipeline2str({"it's", ""}), "['it's','']");
}

TEST(ConvertToPaths, CanonicalExistingFolders)
{
    TempDir temp;
    // The temporary folder may itself be reached through a symbolic link. Results are canonical,
    // so the expected paths must start from a canonical root as well.
    fs::path const root = fs::canonical(temp.path());
    fs::create_directories(root / "data" / "zorvik" / "velmor");
    fs::create_directories(root / "other" / "velmor");
    fs::create_directories(root / "nozorvik");
    temp.write("file.txt", "");
    fs::create_symlink(root / "data", root / "link");
    std::string const r = root.string();
    using Paths = std::vector<fs::path>;

    // Existing texts only, canonical, in input order; any kind of file counts.
    EXPECT_EQ(nox::pipeline::convert2paths({r + "/missing", r + "/link/../other", r + "/file.txt", r + "/link"}),
              (Paths{root / "other", root / "file.txt", root / "data"}));
    EXPECT_EQ(nox::pipeline::convert2paths({}), Paths{});
    // An empty text names nothing that exists and is dropped like a missing folder.
    EXPECT_EQ(nox::pipeline::convert2paths({""}), Paths{});

    // A "zorvik" folder adds its "velmor" sub-folder, joined as written.
    EXPECT_EQ(nox::pipeline::convert2paths({r + "/link/zorvik", r + "/other"}),
              (Paths{root / "data" / "zorvik", root / "other", fs::path(r + "/link/zorvik") / "velmor"}));
    // ... unless a text already ends in "/velmor" ...
    EXPECT_EQ(nox::pipeline::convert2paths({r + "/data/zorvik", r + "/other/velmor"}),
              (Paths{root / "data" / "zorvik", root / "other" / "velmor"}));
    // ... or the sub-folder does not exist; the last "zorvik" text counts.
    EXPECT_EQ(nox::pipeline::convert2paths({r + "/data/zorvik", r + "/nozorvik"}),
              (Paths{root / "data" / "zorvik", root / "nozorvik"}));
    // The same two folders in the other order: now "data/zorvik" is the last match, and its
    // sub-folder exists, so it is appended after all the inputs. In the check before, "nozorvik"
    // was the last match, which shows that the end of the text is compared and not a whole folder
    // name.
    EXPECT_EQ(nox::pipeline::convert2paths({r + "/nozorvik", r + "/data/zorvik"}),
              (Paths{root / "nozorvik", root / "data" / "zorvik", fs::path(r + "/data/zorvik") / "velmor"}));
}

TEST(ConvertToPaths, UnreadableParentIsReported)
{
    TempDir temp;
    fs::create_directories(temp.path() / "closed" / "inner");
    // Permission bits do not stop a privileged user, so the check has to run without those rights.
    velmor_test::run_unprivileged(temp.path(), [&] {
        // Without search permission on "closed", looking up "inner" fails with an access error.
        // That is not the same as a missing file and must not be dropped silently.
        fs::permissions(temp.path() / "closed", fs::perms::none);
        EXPECT_THROW(nox::pipeline::convert2paths({(temp.path() / "closed" / "inner").string()}), fs::filesystem_error);
        // Gives the rights back, as a closed folder could not be emptied when the tree is removed.
        fs::permissions(temp.path() / "closed", fs::perms::owner_all);
    });
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
