/*
 * Checks three filters that decide whether a text or an annotation passes. A regex filter reads a
 * pattern between slashes, while the literal and equal filters compare the slashes as plain
 * characters. On annotations, check looks at the type and URI alone, and the call operator also
 * turns down concepts flagged as deleted.
 */
#include "runtime/text_filter.hpp"

#include "document/annotation.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>

using nox::RegexFilter;

TEST(RegexFilter, MatchesWholeTextsBetweenSlashes)
{
    struct Case {
        char const* filter;
        char const* pattern;
        char const* text;
        bool passes;
    };
    // Slashes are stripped only as a pair: "//" leaves an empty pattern that matches the empty
    // text, while a lone "/" stands for itself. "APerson" fails because the pattern must cover the
    // whole text.
    Case const cases[] = {
        {"/Per.*/", "Per.*", "Person", true},
        {"/Per.*/", "Per.*", "APerson", false},
        {"Person", "Person", "Person", true},
        {"Person", "Person", "person", false},
        {"/[a-c]x/", "[a-c]x", "bx", true},
        {"/[a-c]x/", "[a-c]x", "dx", false},
        {"//", "", "", true},
        {"/", "/", "/", true},
    };
    for (auto const& c : cases) {
        RegexFilter const filter(c.filter);
        EXPECT_EQ(filter.text(), c.pattern) << c.filter;
        EXPECT_EQ(filter(std::string(c.text)), c.passes) << c.filter << " " << c.text;
    }
}

TEST(RegexFilter, AnnotationsPassOnlyAsConcepts)
{
    RegexFilter const filter("/Per.*/");
    nox::Concept person("Person", 0, 6);
    nox::Concept city("City", 0, 4);
    nox::Token token("Person", 0, 6);
    EXPECT_TRUE(filter.check(&person));
    EXPECT_TRUE(filter(&person));
    EXPECT_FALSE(filter.check(&city));
    EXPECT_FALSE(filter.check(&token));
    EXPECT_FALSE(filter(&token));
    EXPECT_FALSE(filter.check(nullptr));

    // The same concept passed both forms above, so the flag alone makes the difference.
    person.flags.set(nox::concept_deleted);
    EXPECT_TRUE(filter.check(&person));
    EXPECT_FALSE(filter(&person));
}

TEST(RegexFilter, InvalidExpressionFailsWhenMade)
{
    // The expression is compiled in the constructor, so an unclosed group or a stray bracket
    // throws before any text is tested.
    EXPECT_THROW(RegexFilter("/(/"), std::runtime_error);
    EXPECT_THROW(RegexFilter("/a]/"), std::runtime_error);
}

TEST(LiteralFilter, ComparesWholeTexts)
{
    nox::LiteralFilter const filter("/Per.*/");
    EXPECT_TRUE(filter("/Per.*/"));
    EXPECT_FALSE(filter("Person"));
}

TEST(EqualFilter, ComparesUrisAndTextsByteForByte)
{
    nox::EqualFilter const filter("/Per.*/");
    EXPECT_EQ(filter.text(), "/Per.*/") << "slashes are part of the text";
    EXPECT_TRUE(filter(std::string("/Per.*/")));
    EXPECT_FALSE(filter(std::string("Person")));

    nox::EqualFilter const person_filter("Person");
    nox::Concept person("Person", 0, 6);
    nox::Concept longer("Persons", 0, 7);
    nox::Token token("Person", 0, 6);
    nox::EndAnnotation end(6);
    EXPECT_TRUE(person_filter.check(&person));
    EXPECT_TRUE(person_filter(&person));
    // "Persons" rules out a prefix comparison, the token has the right text but the wrong type,
    // and null must be refused without being dereferenced.
    for (nox::Annotation const* other : std::initializer_list<nox::Annotation const*>{&longer, &token, &end, nullptr}) {
        EXPECT_FALSE(person_filter.check(other));
        EXPECT_FALSE(person_filter(other));
    }
    person.flags.set(nox::concept_deleted);
    EXPECT_TRUE(person_filter.check(&person)) << "check sees deleted concepts";
    EXPECT_FALSE(person_filter(&person));
}
