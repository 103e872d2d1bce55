/*
 * Checks how version texts are recognised, parsed, printed, ordered and cut out of file names. A
 * valid text is "latest", "dev" or one to three numbers joined by dots; parsing turns it into
 * three parts, and other texts into an empty list, which printing and ordering then build on.
 */
#include "foundation/version.hpp"

#include "support/streamed.hpp"

#include <gtest/gtest.h>

using nox::version::Version;

TEST(Version, ValidFormats)
{
    for (char const* text : {"latest", "dev", "0", "10.20.30", "1.2", "007"}) {
        EXPECT_TRUE(nox::version::is_valid_version_format(text)) << text;
    }
    for (char const* text : {"Latest", "1.", ".1", "1.2.3.4", "1.x", "", "dev1", " 1", "-1", "1..2"}) {
        EXPECT_FALSE(nox::version::is_valid_version_format(text)) << text;
    }
}

TEST(Version, Parse)
{
    using Parts = std::vector<std::uint32_t>;
    struct Case {
        char const* text;
        Parts parts;
        char const* printed;
    };
    // Absent parts become 0, and the two words parse as three zeros.
    Case const cases[] = {
        {"1.2.3", {1, 2, 3}, "1.2.3"},
        {"4.1", {4, 1, 0}, "4.1.0"},
        {"7", {7, 0, 0}, "7.0.0"},
        {"latest", {0, 0, 0}, "0.0.0"},
        {"dev", {0, 0, 0}, "0.0.0"},
        {"1.2.3.4", {}, ""},
        {"abc", {}, ""},
        {"", {}, ""},
        {"3.1.2", {3, 1, 2}, "3.1.2"},
        // Too large for 32 bits: the largest value.
        {"99999999999999999999999.1", {4294967295u, 1, 0}, "4294967295.1.0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(nox::version::parse_version_format(c.text), c.parts);
        EXPECT_EQ(Version(c.text).parts(), c.parts);
        EXPECT_EQ(velmor_test::streamed(Version(c.text)), c.printed);
    }
}

TEST(Version, Ordering)
{
    struct Case {
        char const* a;
        char const* b;
        bool less;
        bool greater;
    };
    // Parts compare as numbers, so 2 is below 10, and an invalid text sorts below "0". In these
    // cases > holds exactly where < does not, equal parts included: "1.2.0" > "1.2" is true.
    Case const cases[] = {
        {"1.2", "1.10", true, false},  {"1.10", "1.2", false, true},     {"2", "1.9.9", false, true},
        {"1.2.0", "1.2", false, true}, {"latest", "0.0.0", false, true}, {"x", "0", true, false},
        {"0", "x", false, true},       {"x", "y", false, true},          {"3.0.1", "3.1", true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Version(c.a) < Version(c.b), c.less);
        EXPECT_EQ(Version(c.a) > Version(c.b), c.greater);
    }
}

TEST(Version, ExtractFromFileName)
{
    struct Case {
        char const* file_name;
        char const* extension;
        char const* version;
    };
    Case const cases[] = {
        {"english@1.2.language", ".language", "1.2"},
        {"english@latest", ".language", "latest"},
        {"english@latest", "", "latest"},
        {"english.language", ".language", ""},
        {"english@.language", ".language", ""},
        {"a@b@2.dom", ".dom", "b@2"},
        {"x@1.dom", ".language", "1.dom"},
        {"x@", ".dom", ""},
        {"@1", "@1", ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(nox::version::extract_version(c.file_name, c.extension), c.version) << c.file_name;
    }
}
