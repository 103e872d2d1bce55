/*
 * Checks Base64 encoding of strings and byte vectors, and a decoder that is lenient about padding
 * but throws on characters outside the standard alphabet.
 */
#include "foundation/base64.hpp"

#include <gtest/gtest.h>

#include <boost/archive/iterators/dataflow_exception.hpp>

#include <string>
#include <vector>

namespace {
namespace VELMOR_TEST_FILE_ID {

namespace b64 = nox::string::base64;

TEST(Base64, EncodeAndDecode)
{
    struct Case {
        std::string bytes;
        std::string encoded;
    };
    // The explicit length keeps the leading zero byte, where a plain C string would end.
    std::vector<Case> const cases = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
        {"\xC3\xA9t\xC3\xA9", "w6l0w6k="},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(b64::encode(c.bytes), c.encoded) << c.bytes;
        EXPECT_EQ(b64::encode(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end())), c.encoded) << c.bytes;
        EXPECT_EQ(b64::decode(c.encoded), c.bytes) << c.encoded;
    }
    // Every byte value survives a round trip.
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(b64::decode(b64::encode(all)), all);
}

TEST(Base64, LenientDecoding)
{
    struct Case {
        std::string encoded;
        std::string bytes;
    };
    // The decoder removes one byte for each equals sign, wherever it stands. "YQ==YQ==" is eight
    // characters, so six bytes; four signs leave the first two, "a" and a zero byte. When there
    // are more signs than bytes the result is empty.
    std::vector<Case> const cases = {
        {"YQ", "a"},                                        // missing padding is added
        {"YWI", "ab"}, {"Y", ""},                           // padded to "Y===": three bytes decoded, three dropped
        {"=", ""},                                          // more '=' than bytes
        {"====", ""},  {"YQ==YQ==", std::string("a\0", 2)}, // all four '=' count
    };
    for (auto const& c : cases) {
        EXPECT_EQ(b64::decode(c.encoded), c.bytes) << c.encoded;
    }
}

TEST(Base64, CharactersOutsideTheAlphabetThrow)
{
    // Spaces and line breaks are not skipped, and the URL-safe characters "-" and "_" are refused
    // too. The last text needs its length to carry the zero byte.
    std::vector<std::string> const bad_texts = {"YW Jj", "YWJj\n",     "YW-j",
                                                "YW_j",  "YW\xC3\xA9", std::string("YW\0j", 4)};
    for (std::string const& bad : bad_texts) {
        try {
            b64::decode(bad);
            ADD_FAILURE() << bad << ": no exception";
        } catch (boost::archive::iterators::dataflow_exception const& e) {
            EXPECT_STREQ(e.what(), "attempt to decode a value not in base64 char set");
        }
    }
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
