#include "segmentation/word_case.hpp"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <utf8.h>

#include <iterator>
#include <string>

namespace {

// A word's first code point is judged and lower-cased as ICU does (ASCII
// answers without ICU), and the rest of the word is kept as it is.
TEST(WordCase, InitialAsIcu)
{
    for (UChar32 c = 1; c < 0x3000; ++c) {
        if (U_IS_SURROGATE(c)) {
            continue;
        }
        std::string word;
        utf8::append(static_cast<char32_t>(c), std::back_inserter(word));
        word += "xY";
        bool const upper = u_isupper(c) != 0;
        ASSERT_EQ(nox::starts_upper(word), upper) << std::hex << c;
        std::string lowered = "kept";
        ASSERT_EQ(nox::lower_initial(word, lowered), upper) << std::hex << c;
        std::string expected = "kept";
        if (upper) {
            expected.clear();
            utf8::append(static_cast<char32_t>(u_tolower(c)), std::back_inserter(expected));
            expected += "xY";
        }
        ASSERT_EQ(lowered, expected) << std::hex << c;
    }
}

} // namespace
