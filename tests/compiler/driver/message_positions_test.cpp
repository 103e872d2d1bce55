// Where the compiler's syntax messages point: the line and column of the
// offending text in its source, counted from the start of the line also when
// the rule that reports starts later on it (a token, a target, an entry).

#include "compiler/driver/compile_driver.hpp"

#include "support/lexicon_network.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;

// The source's messages of `type` as "line:column message", compiled with
// the further options `more`.
std::vector<std::string> messages_of(std::string const& source, std::string const& type = "error", bool strict = false,
                                     json const& more = json::object())
{
    velmor_test::TempDir dir;
    dir.write("a.qel", source);
    json request = {{"domains", dir.path().string()}, {"force", "true"}};
    if (strict) {
        request["strict"] = "true";
    }
    request.update(more);
    json const answer = json::parse(nox::compiler::build_domain(request.dump()));
    std::vector<std::string> messages;
    auto const key = std::filesystem::canonical(dir.path() / "a.qel").string();
    for (json const& entry : answer["sink"].value(key, json::array())) {
        if (entry.value("type", "") == type) {
            messages.push_back(std::to_string(entry.value("line", -1)) + ":" +
                               std::to_string(entry.value("column", -1)) + " " + entry.value("msg", ""));
        }
    }
    return messages;
}

std::vector<std::string> errors_of(std::string const& source)
{
    return messages_of(source);
}

struct Case {
    std::string source;
    std::vector<std::string> errors;
};

TEST(MessagePositions, ColumnsCountFromTheStartOfTheLine)
{
    std::vector<Case> const cases = {
        // A one-letter target: right after the name, after the rule body.
        {"rule:{ <\"dog\"> } = A;", {"1:21 Invalid group name should be", "1:19 Invalid rule syntax"}},
        // A bare word in a token: at the name.
        {"rule:{ <dog> } = Animal;",
         {"1:9 Invalid POS : [dog]", "1:9 Invalid token format", "1:7 Invalid rule syntax"}},
        // On a later line, indented: at the "+", then at the literal.
        {"rule:{ <\"cat\"> } = Cat;\n   rule:{ <\"a+\"> } = Plus;",
         {"2:14 Invalid character in token literal", "2:12 Invalid token format", "2:10 Invalid rule syntax"}},
        // An unescaped character in a lexicon entry, then the entries.
        {"lexicon:{ GPL - 2 + } = Licence;",
         {"1:19 Invalid regular expression character", "1:11 Missing closing bracket '}'"}},
        // An attribute value that is not quoted.
        {"rule:{ <\"dog\"> } = Animal@(kind=dog);", {"1:33 Invalid attribute value."}},
        // A repetition right after a concept name: at the "+"'s end, named
        // as what it is rather than as a property in strict mode.
        {"rule:{ { Suite+ } = Suites };",
         {"1:16 A repeated concept needs brackets: write '(Suite)+', not 'Suite+'", "1:15 Missing closing bracket '}'",
          "1:7 Invalid rule syntax"}},
        // A "+" that starts no property name.
        {"rule:{ <\"a\"> + } = Plus;",
         {"1:15 '+' is followed by no property name", "1:14 Missing closing bracket '}'"}},
        // A character of the pattern notation alone in a literal, at it,
        // saying what to write; a class does not run into the next literal.
        {"rule:{ <\"[\"> <\"]\"> } = Brackets;",
         {"1:10 Invalid character in token literal: '[' starts a character class ('[Dd]') that is not closed before "
          "the literal ends; write '\\[' for the character itself.",
          "1:9 Invalid token format", "1:7 Invalid rule syntax"}},
        {"rule:{ <\"[\"><\"]\"> } = Brackets;",
         {"1:10 Invalid character in token literal: '['", "1:9 Invalid token format", "1:7 Invalid rule syntax"}},
        {"rule:{ <\"$\"> } = Dollar;",
         {"1:10 Invalid character in token literal: '$' is special between quotes; write '\\$' for the character "
          "itself.",
          "1:9 Invalid token format", "1:7 Invalid rule syntax"}},
        {"rule:{ <\"x(ab\"> } = Open;",
         {"1:11 Invalid character in token literal: '(' starts a group ('(ab)?') that is not closed",
          "1:9 Invalid token format", "1:7 Invalid rule syntax"}},
        // An unknown function, at its name and alone.
        {"on Animal :{ triggers=qel::delet@(concept=\"Pet\") };",
         {"1:23 Unknown internal function. 'qel::delet' is no built-in function; did you mean 'qel::delete'? "
          "Possibilities are [qel::anaphora,"}},
        {"rule:{ <\"dog\"> } = qel::filtre@(concept=\"X\");",
         {"1:20 Unknown internal function. 'qel::filtre' is no built-in function; did you mean 'qel::filter'?"}},
        // Two kinds of group operators, at the second, and alone.
        {"rule:{ (<\"dog\"> | <\"cat\"> % <\"big\">) } = Mixed;",
         {"1:27 Cannot mix operators in a group '()': '|' and '%' in one group; put the part with '|' in brackets "
          "of its own, as in '((a | b) % c)'."}},
        // A gap after the group's last "|", "%", "%%" or "%%%" stays in its
        // last member; one before a "|" mixes, reported at that "|" alone.
        {"rule:{ (<\"a\"> | <\"b\"> .. <\"c\">) } = Gap;", {}},
        {"rule:{ (<\"red\"> % <\"big\"> .. <\"dog\">) } = Gap;", {}},
        {"rule:{ (<\"a\"> %% <\"b\"> .. <\"c\">) } = Gap;", {}},
        {"rule:{ (<\"a\"> %%% <\"b\"> .? <\"c\">) } = Gap;", {}},
        {"rule:{ (<\"b\"> .. <\"c\"> | <\"a\">) } = Gap;",
         {"1:24 Cannot mix operators in a group '()': '..' and '|' in one group; put the part with '..' in brackets "
          "of its own, as in '((a .. b) | c)'."}},
        {"rule:{ (<\"a\"> | <\"b\"> ... <\"c\"> | <\"d\">) } = Gap;",
         {"1:33 Cannot mix operators in a group '()': '|' and '...' in one group"}},
        {"rule:{ (<\"b\"> .. <\"c\"> | <\"a\"> | <\"d\">) } = Gap;",
         {"1:24 Cannot mix operators in a group '()': '..' and '|' in one group"}},
        {"rule:{ (<\"a\"> % <\"b\"> .. <\"c\"> % <\"d\">) } = Gap;",
         {"1:32 Cannot mix operators in a group '()': '%' and '..' in one group; put the part with '..' in "
          "brackets of its own"}},
    };
    for (Case const& c : cases) {
        std::vector<std::string> const errors = errors_of(c.source);
        ASSERT_EQ(errors.size(), c.errors.size()) << c.source;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_EQ(errors[i].substr(0, c.errors[i].size()), c.errors[i]) << c.source;
        }
    }
}

// A language "zz" in `folder`: its chain adds "exact" to every reading, its
// lexicon gives "dog" the reading property "pet", its tokenizer maps the
// status of words to "wordish" and leaves the status 3001 of numbers and
// 1234 of a word after '#' ("#abc") unnamed. The rules' status table ends
// in padding ("#abc" ends both letter rules: a group of two statuses).
void write_zz_language(std::filesystem::path const& folder)
{
    velmor_test::lexicon_network({{"dog", "dog+Nn-Sg+pet"}})->Write((folder / "zz.fst").string());
    std::ofstream(folder / "zz.rules") << "!!chain;\n[\\p{L}]+ {200};\n[\\p{N}]+ {3001};\n[#] [\\p{L}]+ {1234};\n";
    std::ofstream(folder / "zz.language") << json{
        {"morph_chain", {{{"file", "zz.fst"}, {"lookup", "plain"}, {"properties", {"exact"}}}}},
        {"tokenizer", "zz.rules"},
        {"tokenizer_mapper", {{200, "wordish"}}}}.dump();
}

std::string const never = "': neither the library, the language nor this domain gives it to a token or reading, so "
                          "this token test matches only where a domain run before this one gives it; the nearest "
                          "known property is '+";

// A property no token or reading is given: warned about at the property,
// with the nearest known one, also in a strict compilation (a domain run
// earlier may give it); a property a rewrite of the domain's lexicons writes
// is known, one only its rules' rewrites write is named as such.
TEST(MessagePositions, UnknownPropertiesAtTheProperty)
{
    std::string const source =
        "rule:{ <+Init-cap> } = Caps;\n"
        "rule:{ <\"a\">\t<Nn, +nff> } = Foo;\n"
        "rule:{ <+init-cap> <+e-mail> <+all-cap> <+nf> <+hash-tag> <+guess> <+reverse> } = Known;\n"
        "lexicon:{ x } = qel::rewrite@(_tokens=\"\"\"[{\"properties\": [\"mine\"]}]\"\"\");\n"
        "rule:{ <+mine> } = Mine;\n"
        "rule:{ <\"y\"> } = qel::rewrite@(_tokens=\"\"\"[{\"properties\": [\"later\"]}]\"\"\");\n"
        "rule:{ <+later> } = Later;\n";
    EXPECT_EQ(
        messages_of(source, "warning"),
        (std::vector<std::string>{
            "1:9 Unknown property '+Init-cap" + never + "init-cap'.", "2:22 Unknown property '+nff" + never + "nf'.",
            "7:9 Unknown property '+later': only a qel::rewrite of this domain's rules writes it, which the "
            "rules of later domains see and this domain's do not, so this token test matches only where a "
            "domain run before this one gives it; the nearest known property is '+clitic'."}));
    EXPECT_TRUE(messages_of(source).empty());

    // Strict refuses upper-case names only.
    std::string const strict = "rule:{ <\"a\"> <Nn, +nff> } = Foo;\nrule:{ <+nf> } = Known;\n";
    EXPECT_TRUE(messages_of(strict, "error", true).empty());
    EXPECT_EQ(messages_of(strict, "warning", true),
              (std::vector<std::string>{"1:19 Unknown property '+nff" + never + "nf'."}));
    EXPECT_EQ(messages_of("rule:{ <+Nf> } = Foo;", "error", true).at(0),
              "1:10 Properties should be in lowercase in strict mode.");
}

// The properties the language gives are known to a strict compilation: the
// language it names or, naming none, every language of its data folder.
TEST(MessagePositions, PropertiesTheLanguageGivesAreKnown)
{
    velmor_test::TempDir data;
    write_zz_language(data.path());
    struct Given {
        char const* property;
        char const* text; // a text that gives it
    };
    std::vector<Given> const given = {
        {"exact", "dog"},         // the chain's "properties"
        {"wordish", "cat"},       // the tokenizer_mapper
        {"prop_3001", "42"},      // a tokenizer status above 999 with no name
        {"prop_1234", "#abc"},    // one that a rule's group gives
        {"pet", "dog"},           // a reading of the lexicon
        {"zz", nullptr},          // the language's name, given by the second lookup
        {"hash-tag", nullptr},    // the tag lookup
        {"_not_a_noun_", nullptr} // a status of the default map
    };
    for (json const& options :
         {json{{"language", "zz"}, {"zorvik", data.path().string()}}, json{{"zorvik", data.path().string()}}}) {
        for (Given const& g : given) {
            std::string const source = std::string("rule:{ <+") + g.property + "> } = Given;\n";
            EXPECT_TRUE(messages_of(source, "error", true, options).empty()) << g.property << options.dump();
            EXPECT_TRUE(messages_of(source, "warning", true, options).empty()) << g.property << options.dump();
        }
        EXPECT_EQ(messages_of("rule:{ <+wordy> } = Given;\n", "warning", true, options),
                  (std::vector<std::string>{"1:9 Unknown property '+wordy" + never + "wordish'."}));
        // A status no rule gives.
        EXPECT_EQ(messages_of("rule:{ <+prop_1235> } = Given;\n", "warning", true, options),
                  (std::vector<std::string>{"1:9 Unknown property '+prop_1235" + never + "prop_1234'."}));
    }
    // The rule tests, run in the language, find what the check knows.
    for (Given const& g : given) {
        if (g.text == nullptr) {
            continue;
        }
        std::string const source = std::string("@test: ") + g.text + "\nrule:{ <+" + g.property + "> } = Given;\n";
        json const options = {{"language", "zz"}, {"zorvik", data.path().string()}, {"unit_test", "true"}};
        EXPECT_EQ(messages_of(source, "error", true, options), std::vector<std::string>{}) << g.property;
    }
}

// A domain that tests only properties the library or its own lexicons give
// reads no language: the language "zz" of the data folder is not loaded (a
// load compiles its tokenizer rules and writes their cache beside them).
TEST(MessagePositions, LibraryPropertiesReadNoLanguage)
{
    velmor_test::TempDir data;
    write_zz_language(data.path());
    json const options = {{"zorvik", data.path().string()}};
    EXPECT_TRUE(messages_of("rule:{ <+init-cap> <+reverse> } = Cap;\n", "warning", false, options).empty());
    EXPECT_TRUE(messages_of("lexicon:{ x } = qel::rewrite@(_tokens=\"\"\"[{\"properties\": [\"mine\"]}]\"\"\");\n"
                            "rule:{ <+mine> } = Mine;\n",
                            "warning", false, options)
                    .empty());
    EXPECT_FALSE(std::filesystem::exists(data.path() / "zz.rules_cache"));

    // A property the library does not give reads the language.
    EXPECT_TRUE(messages_of("rule:{ <+wordish> } = Given;\n", "warning", false, options).empty());
    EXPECT_TRUE(std::filesystem::exists(data.path() / "zz.rules_cache"));
}

// With no language named, the languages of the data folder are read for the
// names they give alone: the label table of a lexicon whose arcs are cut
// off, beside a word list that does not compile, still names its properties.
TEST(MessagePositions, LanguagePropertiesAreReadFromTheFilesThatNameThem)
{
    velmor_test::TempDir data;
    write_zz_language(data.path());
    auto const lexicon = data.path() / "zz.fst";
    std::filesystem::resize_file(lexicon, std::filesystem::file_size(lexicon) - 1);
    std::ofstream(data.path() / "zz.abbrev") << "(\n";
    json config = json::parse(std::ifstream(data.path() / "zz.language"));
    config["abbreviations"] = "zz.abbrev";
    std::ofstream(data.path() / "zz.language") << config.dump();

    json const options = {{"zorvik", data.path().string()}};
    for (char const* property : {"pet", "exact", "wordish", "prop_3001", "prop_1234", "zz"}) {
        std::string const source = std::string("rule:{ <+") + property + "> } = Given;\n";
        EXPECT_TRUE(messages_of(source, "warning", false, options).empty()) << property;
    }
    EXPECT_EQ(messages_of("rule:{ <+wordy> } = Given;\n", "warning", false, options),
              (std::vector<std::string>{"1:9 Unknown property '+wordy" + never + "wordish'."}));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
