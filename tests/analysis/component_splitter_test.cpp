/*
 * Exercises how a component name is turned into a file: by trying candidate names in a folder, by
 * picking the highest version for "latest", or by taking the name as a path that already exists. A
 * test lays out files under root, analyzes the component text and passes the result to a
 * ComponentSplitter. It then checks the changed component, the JSON entry or the log lines in
 * messages. The searched component lives in the fixture's found member, which search() replaces,
 * so checks on it must come before the next search.
 */
#include "analysis/component_splitter.hpp"

#include "foundation/regex_cache.hpp"
#include "pipeline_fixture.hpp"
#include "support/unprivileged.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace fs = std::filesystem;
using nlohmann::json;
using nox::pipeline::Component;
using nox::pipeline::ComponentSplitter;

namespace {

// The splitter's methods get a component that analyze_component has already worked on in place, so
// tests build theirs here. The options are JSON kept as text, an empty object by default.
Component analyzed(std::string const& original, std::string const& options = "{}")
{
    Component component(original, options);
    nox::pipeline::analyze_component(component);
    return component;
}

class ComponentSearch : public velmor_test::PipelineTree {
protected:
    // The defaults are the strictest setting: no file paths, no dev versions, no default language.
    // A test therefore names just the permission it is about. The first constructor argument stays
    // empty, as the tests hand the folder to add_identifier themselves.
    ComponentSplitter splitter(bool allow_file_paths = false, bool allow_dev = false,
                               std::string const& default_language = "") const
    {
        return ComponentSplitter({}, allow_file_paths, allow_dev, default_language);
    }

    // Runs the search of `original` in `folder`; the component is kept in
    // `found` for the checks.
    bool search(ComponentSplitter const& with, std::string const& original, std::string const& folder,
                std::string const& version = "")
    {
        // A new component for each search, so that a filename, language or type left by an earlier
        // one can't satisfy a check.
        found = analyzed(original);
        // Set after the analysis, so it replaces a version read from the name. An empty string
        // means "keep what the analysis found" and can't be used to clear it.
        if (!version.empty()) {
            found.version = version;
        }
        // The folder has to be relative: joining an absolute path with "/" would drop root.
        return with.add_identifier(found, root / folder);
    }

    Component found{"", ""};
};

} // namespace

// With nothing to find, the search runs through all its candidates and the log shows their order:
// the name with the default language before the plain one, and .language before .dom. The ":0" at
// the end marks a miss, ":1" a hit.
TEST_F(ComponentSearch, NamedCandidatesInOrder)
{
    make_folder("empty");
    EXPECT_FALSE(search(splitter(false, false, "english"), "entities", "empty"));
    std::string const f = at("empty");
    // The whole log is compared, so an additional line from the analysis or the search fails the
    // test too.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "TRACE:[PIPELINE]     -- check:" + f + "/english-entities.language:0",
                            "TRACE:[PIPELINE]     -- check:" + f + "/entities.language:0",
                            "TRACE:[PIPELINE]     -- check:" + f + "/english-entities.dom:0",
                            "TRACE:[PIPELINE]     -- check:" + f + "/entities.dom:0",
                        }));
}

TEST_F(ComponentSearch, CandidateWithDefaultLanguage)
{
    touch({"s/english-entities.dom", "s/entities.dom", "s/german-x@2.dom"});
    // Both english-entities.dom and entities.dom would fit; the prefixed name is tried first and
    // wins.
    ASSERT_TRUE(search(splitter(false, false, "english"), "entities", "s"));
    EXPECT_EQ(found.filename, at("s") + "/english-entities.dom");
    EXPECT_EQ(found.type, 1);
    EXPECT_EQ(found.language, "english");
    // The log level is checked as well: a hit through the default language is logged as DEBUG, the
    // plain hit further down as TRACE.
    EXPECT_EQ(messages.back(), "DEBUG:[PIPELINE]   -- Found:" + at("s") + "/english-entities.dom:1");

    // A language already set stays; the folder text is used as given.
    messages.clear();
    ComponentSplitter const english = splitter(false, false, "english");
    found = analyzed("german-x@2");
    ASSERT_TRUE(english.add_identifier(found, root / "s/../s"));
    EXPECT_EQ(found.filename, at("s") + "/../s/german-x@2.dom");
    EXPECT_EQ(found.language, "german");
    EXPECT_EQ(found.version, "2");
    EXPECT_EQ(messages.back(), "TRACE:[PIPELINE]   -- Found:" + at("s") + "/../s/german-x@2.dom:1");
}

TEST_F(ComponentSearch, PlainCandidateKeepsLanguage)
{
    touch({"s/entities.language"});
    ASSERT_TRUE(search(splitter(false, false, "english"), "entities", "s"));
    EXPECT_EQ(found.filename, at("s") + "/entities.language");
    EXPECT_EQ(found.type, 2);
    // The default language is filled in when the file carrying its prefix is the one found. Here
    // the plain name matched, so the language stays empty.
    EXPECT_EQ(found.language, "");
    // A type given by the extension is not changed.
    touch({"s/x.language.dom"});
    // The ".language" inside the stem must not count: the last extension, .dom, decides the type.
    ASSERT_TRUE(search(splitter(), "x.language.dom", "s"));
    EXPECT_EQ(found.type, 1);
    EXPECT_EQ(found.filename, at("s") + "/x.language.dom");
}

TEST_F(ComponentSearch, GivenVersionsAreNamed)
{
    touch({"s/x@dev.dom", "s/x@1.2.dom", "s/rules/x@3.dom"});
    // "dev" given in the description is found whatever allow_dev says.
    ASSERT_TRUE(search(splitter(false, false), "x@dev", "s"));
    EXPECT_EQ(found.filename, at("s") + "/x@dev.dom");
    ASSERT_TRUE(search(splitter(), "x@1.2.dom", "s"));
    EXPECT_FALSE(search(splitter(), "x@1.2.0.dom", "s"));
    ASSERT_TRUE(search(splitter(), "rules/x@3", "s"));
    EXPECT_EQ(found.filename, at("s") + "/rules/x@3.dom");
    // Never a plain name for a versioned component.
    EXPECT_FALSE(search(splitter(), "x", "s", "2"));
}

TEST_F(ComponentSearch, LatestTakesTheHighestVersion)
{
    // Versions compare part by part as numbers: 1.10 beats 1.2 because 10 > 2, where a text
    // comparison would pick 1.2. y@3 is higher still but has another stem.
    touch({"numbers/x@1.2.dom", "numbers/x@1.10.dom", "numbers/y@3.dom"});
    ASSERT_TRUE(search(splitter(), "x@latest", "numbers"));
    EXPECT_EQ(found.filename, at("numbers") + "/x@1.10.dom");
    EXPECT_EQ(found.version, "1.10");
    EXPECT_EQ(found.type, 1);
    EXPECT_EQ(messages.back(), "DEBUG:[PIPELINE]   -- Found " + at("numbers") + "/x@1.10.dom");
    // The '@' part is optional in the pattern, so a file without a version is matched as well; the
    // group holds the version.
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "TRACE:[PIPELINE]     -- Pattern:" + at("numbers") + "/x(?:@(.*))?\\.language"),
              messages.end());
    // The losing file is logged too, whichever of the two the folder lists first.
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "TRACE:[PIPELINE]       --   CANDIDATE:" + at("numbers") + "/x@1.2.dom"),
              messages.end());

    // Not versions: never chosen.
    touch({"odd/x@beta.dom", "odd/x@1.2.3.4.dom", "odd/x@.dom.txt"});
    EXPECT_FALSE(search(splitter(), "x@latest", "odd"));
    EXPECT_EQ(found.filename, "");
}

TEST_F(ComponentSearch, LatestEqualVersionsTakeTheOneListedLast)
{
    // A missing part counts as zero, so 1.2 and 1.2.0 tie. The order in which a folder is listed
    // is unspecified, so the expected name is taken from listing() instead of being fixed.
    touch({"equal/x@1.2.dom", "equal/x@1.2.0.dom"});
    auto const names = listing("equal");
    ASSERT_TRUE(search(splitter(), "x@latest", "equal"));
    EXPECT_EQ(found.filename, at("equal") + "/" + names.back());
    EXPECT_EQ(found.version, names.back() == "x@1.2.dom" ? "1.2" : "1.2.0");
}

TEST_F(ComponentSearch, LatestUnversionedFileDependsOnListing)
{
    touch({"mixed/x.dom", "mixed/x@2.dom"});
    auto const names = listing("mixed");
    ASSERT_TRUE(search(splitter(), "x@latest", "mixed"));
    // The unversioned file is taken when met and leaves the best version;
    // a later x@2 still beats 0.0.0.
    std::string const expected = names.back() == "x.dom" ? "x.dom" : "x@2.dom";
    EXPECT_EQ(found.filename, at("mixed") + "/" + expected);
    EXPECT_EQ(found.version, expected == "x.dom" ? "" : "2");
}

TEST_F(ComponentSearch, LatestDevOnlyWhenAllowed)
{
    // When allowed, dev ranks above any number here, even 9; when not, it is passed over and 9
    // wins.
    touch({"dev/x@dev.dom", "dev/x@9.dom"});
    ASSERT_TRUE(search(splitter(false, false), "x@latest", "dev"));
    EXPECT_EQ(found.version, "9");
    ASSERT_TRUE(search(splitter(false, true), "x@latest", "dev"));
    EXPECT_EQ(found.version, "dev");
    EXPECT_EQ(found.filename, at("dev") + "/x@dev.dom");
    touch({"onlydev/x@dev.dom"});
    // With dev refused and no other file, the search fails instead of falling back to it.
    EXPECT_FALSE(search(splitter(false, false), "x@latest", "onlydev"));
}

TEST_F(ComponentSearch, LatestListsOneFolder)
{
    touch({"top/rules/english-x@1.dom", "top/english.language"});
    // Files in sub-folders are found only through the component's folder part.
    EXPECT_FALSE(search(splitter(), "english-x@latest", "top"));
    ASSERT_TRUE(search(splitter(), "rules/english-x@latest", "top"));
    EXPECT_EQ(found.filename, at("top") + "/rules/english-x@1.dom");
    EXPECT_EQ(found.language, "english");
    // The default language is optional in the file name and fills an empty language.
    ASSERT_TRUE(search(splitter(false, false, "english"), "rules/x@latest", "top"));
    EXPECT_EQ(found.filename, at("top") + "/rules/english-x@1.dom");
    EXPECT_EQ(found.language, "english");
    // The type comes from the file found.
    touch({"top/y.language"});
    ASSERT_TRUE(search(splitter(), "y@latest", "top"));
    EXPECT_EQ(found.type, 2);
    EXPECT_EQ(found.version, "");
    // A missing folder, or a plain file in the place of one, counts as "not found". A folder that
    // exists but can't be read throws instead, see UnreadableFolderIsReported.
    EXPECT_FALSE(search(splitter(), "x@latest", "missing"));
    touch({"top/notafolder"});
    EXPECT_FALSE(search(splitter(), "notafolder/x@latest", "top"));
}

// Folder, default language and stem are names: each matches itself only, so
// a folder such as "d (1)" finds its files and "x.z" no "xyz".
TEST_F(ComponentSearch, LatestMatchesNamesLiterally)
{
    // These characters are legal in Linux file names, but several of them are not on Windows.
    for (std::string const op : {"(", ")", "[", "]", ".", "+", "*", "?", "$", "^", "|", " ", "\\", "{", "}"}) {
        SCOPED_TRACE("'" + op + "'");
        std::string const folder = "d" + op + "1";
        std::string const stem = "s" + op + "t";
        // A decoy that an operator reading of the stem could take, of a higher version.
        touch({folder + "/" + stem + "@2.dom", folder + "/sXt@3.dom", folder + "/st@3.dom",
               folder + "/s" + op + op + "t@3.dom"});
        ASSERT_TRUE(search(splitter(), stem + "@latest", folder));
        EXPECT_EQ(found.filename, at(folder) + "/" + stem + "@2.dom");
        EXPECT_EQ(found.version, "2");

        // The default language as prefix, matched as written too.
        std::string const language = "e" + op;
        touch({folder + "/" + language + "-" + stem + "@4.dom", folder + "/eX-" + stem + "@5.dom"});
        // The files from above are still in the folder. Version 4 beats the plain stem's 2, and
        // eX- with 5 would win for '.' if the language were read as a pattern.
        ASSERT_TRUE(search(splitter(false, false, language), stem + "@latest", folder));
        EXPECT_EQ(found.filename, at(folder) + "/" + language + "-" + stem + "@4.dom");
    }
    // A stem holding a group: the version is still the '@' part.
    touch({"g/(a)x@2.dom", "g/(a)x@10.dom", "g/ax@11.dom"});
    ASSERT_TRUE(search(splitter(), "(a)x@latest", "g"));
    EXPECT_EQ(found.version, "10");
    EXPECT_EQ(found.filename, at("g") + "/(a)x@10.dom");
    // As a pattern, nested repeats like these can take very long to fail; as a name, it simply
    // matches no file.
    EXPECT_FALSE(search(splitter(), "(a*)*(a*)*c@latest", "g"));
}

TEST_F(ComponentSearch, LatestPatternsStayOutOfTheProcessCache)
{
    touch({"c/unique-stem-for-cache@1.dom"});
    // The factory pointer may be null, which counts as size 0. The stem is used nowhere else in
    // these tests: a pattern cached earlier would leave the size unchanged and hide a new entry.
    std::size_t const before = nox::gfactory ? nox::gfactory->size() : 0;
    ASSERT_TRUE(search(splitter(), "unique-stem-for-cache@latest", "c"));
    std::size_t const after = nox::gfactory ? nox::gfactory->size() : 0;
    EXPECT_EQ(after, before);
}

TEST_F(ComponentSearch, ParentPartsStayInsideTheSearchFolder)
{
    touch({"secret.language", "search/inner/x.dom", "search/y.dom", "other/z@1.dom"});
    // The folder must exist, because the system resolves "sub/.." by going through sub.
    make_folder("search/sub");
    // Without file paths a ".." name may not leave the folder ...
    EXPECT_FALSE(search(splitter(), "../secret", "search"));
    EXPECT_FALSE(search(splitter(false, false, "x"), "../../secret", "search/inner"));
    EXPECT_FALSE(search(splitter(), "../other/z@latest", "search"));
    EXPECT_FALSE(search(splitter(), "//z@latest", "search"));
    // ... but may move inside it.
    ASSERT_TRUE(search(splitter(), "sub/../y", "search"));
    EXPECT_EQ(found.filename, at("search") + "/sub/../y.dom");
    // What counts is where the path ends, not how far up it goes: this one leaves search and comes
    // back to search/y.dom.
    ASSERT_TRUE(search(splitter(), "inner/../../search/y", "search"));
    // With file paths allowed, the name is taken as written.
    ASSERT_TRUE(search(splitter(true), "../secret", "search"));
    EXPECT_EQ(found.filename, at("search") + "/../secret.language");
    ASSERT_TRUE(search(splitter(true), "../other/z@latest", "search"));
    EXPECT_EQ(found.filename, at("search") + "/../other/z@1.dom");
}

TEST_F(ComponentSearch, SymbolicLinksAreFollowed)
{
    touch({"elsewhere/real.dom"});
    make_folder("s");
    // Stem and version come from the link's name, and the link's path is reported, not real.dom.
    fs::create_symlink(root / "elsewhere" / "real.dom", root / "s" / "linked@1.dom");
    fs::create_symlink(root / "elsewhere" / "gone.dom", root / "s" / "dangling@1.dom");
    ASSERT_TRUE(search(splitter(), "linked@1", "s"));
    ASSERT_TRUE(search(splitter(), "linked@latest", "s"));
    EXPECT_EQ(found.filename, at("s") + "/linked@1.dom");
    // A link whose target is gone is treated like a missing file: false, no exception.
    EXPECT_FALSE(search(splitter(), "dangling@1", "s"));
    EXPECT_FALSE(search(splitter(), "dangling@latest", "s"));
    // Created last on purpose: a link to itself can't be resolved, and from here on even a
    // "latest" search for another stem in this folder throws.
    fs::create_symlink(root / "s" / "loop@1.dom", root / "s" / "loop@1.dom");
    EXPECT_THROW(search(splitter(), "loop@1", "s"), fs::filesystem_error);
    EXPECT_THROW(search(splitter(), "linked@latest", "s"), fs::filesystem_error);
}

TEST_F(ComponentSearch, UnreadableFolderIsReported)
{
    touch({"closed/inner/x.dom"});
    // Permission bits do not hold back root, so the checks run without its privileges.
    velmor_test::run_unprivileged(root, [&] {
        fs::permissions(root / "closed", fs::perms::none);
        // EXPECT rather than ASSERT, so that a failure here still reaches the lines that give the
        // permissions back.
        EXPECT_THROW(search(splitter(), "inner/x", "closed"), fs::filesystem_error);
        fs::permissions(root / "closed", fs::perms::owner_all);
        // The outer folder is open again, so the error now comes from listing inner, which needs
        // the read permission.
        fs::permissions(root / "closed" / "inner", fs::perms::owner_write);
        EXPECT_THROW(search(splitter(), "inner/x@latest", "closed"), fs::filesystem_error);
        fs::permissions(root / "closed" / "inner", fs::perms::owner_all);
    });
}

TEST_F(ComponentSearch, ExistingPaths)
{
    // qel holds a .qel file directly, noqel has one just in a sub-folder. That difference decides
    // whether a folder is accepted as a domain.
    touch({"qel/a.qel", "noqel/a.txt", "noqel/sub/b.qel", "x.app", "english.language", "d.dom", "unknown.txt"});
    make_folder("qel/sub.qel");
    ComponentSplitter const allowed = splitter(true);
    auto check = [&](std::string const& original, json& entry) {
        found = analyzed(original, "{\"k\":1}");
        return allowed.check_existing_paths(found, entry);
    };

    json entry = json::object();
    ASSERT_TRUE(check(at("qel"), entry));
    // The options are stored as a string, not as an object, hence the escaped quotes. dump()
    // writes keys in alphabetical order. A folder's entry has no "original", unlike a file's.
    EXPECT_EQ(entry.dump(), R"({"filename":")" + at("qel") + R"(","options":"{\"k\":1}","type":"domain"})");
    EXPECT_EQ(messages.back(), "TRACE:[PIPELINE] EXISTS:\"" + at("qel") + "\"");

    entry = json::object();
    // On false, the entry is left untouched.
    EXPECT_FALSE(check(at("noqel"), entry));
    EXPECT_EQ(entry, json::object());
    EXPECT_EQ(messages.back(), "TRACE:[PIPELINE] Could not find qel files in :\"" + at("noqel") + "\"");

    entry = json::object();
    // An .app path counts as handled: the result is true and the error is put into the entry
    // instead of being thrown.
    ASSERT_TRUE(check(at("x.app"), entry));
    EXPECT_EQ(entry.dump(), R"({"exception_msg":"Applications can not be filename.","exception_type":"not_supported",)"
                            R"("options":"{\"k\":1}","original":")" +
                                at("x.app") + R"(","type":"app"})");

    entry = json::object();
    // The filename is normalized while "original" keeps the text as given; add_identifier, by
    // contrast, leaves ".." in the filename.
    ASSERT_TRUE(check(at("noqel/../english.language"), entry));
    EXPECT_EQ(entry.dump(), R"({"filename":")" + at("english.language") + R"(","options":"{\"k\":1}","original":")" +
                                at("noqel/../english.language") + R"(","type":"language"})");
    entry = json::object();
    ASSERT_TRUE(check(at("d.dom"), entry));
    EXPECT_EQ(entry["type"], "domain");

    entry = json::object();
    EXPECT_FALSE(check(at("missing.dom"), entry));
    EXPECT_EQ(entry, json::object());

    // A try block instead of EXPECT_THROW, because the component carried by the error is checked
    // too.
    try {
        check(at("unknown.txt"), entry);
        ADD_FAILURE() << "no error";
    } catch (nox::pipeline::pipeline_error const& error) {
        EXPECT_STREQ(error.what(), "Unkown Extensions, use one of the following [ .language, .dom, .app ]");
        EXPECT_EQ(error.component().original, at("unknown.txt"));
        EXPECT_EQ(error.component().options, "{\"k\":1}");
    }
    EXPECT_EQ(messages.back(), "TRACE:[PIPELINE] COMPONENT:" + at("unknown.txt"));
}

TEST_F(ComponentSearch, ExistingPathsWithoutPermission)
{
    touch({"d.dom"});
    ComponentSplitter const refused = splitter(false);
    // Files and folders are refused alike, the relative "." included.
    for (std::string const& original : {at("d.dom"), at(""), std::string(".")}) {
        json entry = json::object();
        Component component = analyzed(original);
        try {
            refused.check_existing_paths(component, entry);
            ADD_FAILURE() << original;
        } catch (nox::pipeline::pipeline_error const& error) {
            EXPECT_STREQ(error.what(), "Does not have permission for file access.");
            EXPECT_EQ(error.component().original, original);
        }
    }
    json entry = json::object();
    Component component = analyzed(at("missing.dom"));
    // Permission matters just for paths that exist: a missing one gives false even here, without
    // an exception.
    EXPECT_FALSE(refused.check_existing_paths(component, entry));
}

TEST_F(ComponentSearch, QuotedPathsInTheLog)
{
    touch({"q\"uo\\te/a.qel"});
    json entry = json::object();
    found = analyzed(at("q\"uo\\te"));
    ASSERT_TRUE(splitter(true).check_existing_paths(found, entry));
    // The path is logged in quotes with '"' and '\' escaped by a backslash, so q"uo\te appears as
    // q\"uo\\te.
    EXPECT_EQ(messages.back(), "TRACE:[PIPELINE] EXISTS:\"" + root.string() + "/q\\\"uo\\\\te\"");
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
