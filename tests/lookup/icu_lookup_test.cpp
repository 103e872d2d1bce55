/*
 * Checks readings made from the Unicode categories of a word's characters, with no network
 * involved. A table pairs words with the tags expected for punctuation, currency, numbers and
 * proper names, or with no reading at all.
 */
#include "lookup/icu_lookup.hpp"

#include "support/lookup_cases.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <string>
#include <vector>

namespace {

TEST(ICULookup, ReadingsFromCategories)
{
    // Mixed words show which character decides: the point beats the digits in "3.5", the dollar
    // sign beats them in "12$", and digits beat letters in "a1b2". A leading "#" comes back
    // escaped, while the one in "a#" does not.
    std::vector<velmor_test::LookupCase> const cases = {
        {"(", {"(+Punct-Open"}},
        {")", {")+Punct-Close"}},
        {"\u00AB", {"\u00AB+Punct-Open"}},      // « initial quote
        {"\u00BB", {"\u00BB+Punct-Close"}},     // » final quote
        {"\u20AC", {"\u20AC+Nn-Sym+currency"}}, // €
        {"#Abc", {"\\#Abc+Punct"}},
        {"-", {"-+Punct"}},
        {"_", {"_+Punct"}},
        {"a#", {"a#+Punct"}}, // decides wherever it stands
        {"2024", {"2024+Num-Std"}},
        {"a1b2", {"a1b2+Num-Std"}},
        {"\u0662\u0660", {"\u0662\u0660+Num-Std"}}, // Arabic-Indic digits
        {"3.5", {"3.5+Punct"}},
        {"12$", {"12$+Nn-Sym+currency"}},
        {"Paris", {"Paris+Prop-Std"}},
        {"\u00C9cole", {"\u00C9cole+Prop-Std"}},
        {"PARIS", {}},
        {"Paris+", {}}, // '+' (Sm) clears the proper name
        {"paris", {}},
        {"P", {}},
        {"aB", {}},
        {"", {}},
        {"Pa\u00B2", {}}, // ² is No: clears
    };
    nox::afst::ICULookup lookup(nullptr);
    EXPECT_EQ(lookup.type(), 10);
    velmor_test::expect_readings(lookup, cases);
}

TEST(ICULookup, InvalidUtf8Throws)
{
    nox::afst::ICULookup lookup(nullptr);
    // A lead byte without its continuation, then a byte that can start no sequence: both throw
    // instead of giving an empty result.
    EXPECT_THROW(lookup.up("ab\xC3"), utf8::exception);
    EXPECT_THROW(lookup.up("\xFF"), utf8::exception);
}

TEST(ICULookup, PrintsOneLinePerReading)
{
    nox::afst::ICULookup lookup(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(lookup.print_results("Paris"), 1);
    // Returns 0 and prints nothing, so the captured text holds the line for "Paris" alone.
    EXPECT_EQ(lookup.print_results("paris"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  -g- Paris+Prop-Std\n");
}

} // namespace
