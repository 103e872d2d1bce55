// The identification network made from word lists (tools/lid_network.hpp):
// list entries cut and written as the identifier looks words up, the answers
// and scores of shared words, the kept share of each list, the last word of
// a text looked up with the code point after it, and lists in another
// encoding than UTF-8 named or read converted.

#include "lookup/word_lookup.hpp"
#include "tools/lid_network.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VELMOR_TEST_FILE_ID {

TEST(LidNetwork, CutsListEntriesAsTheIdentifierCutsText)
{
    struct Case {
        char const* entry;
        std::vector<std::string> words;
    };
    std::vector<Case> const cases = {
        {"l'homme", {"l", "homme"}}, // an apostrophe is punctuation
        {"co-op", {"co", "op"}},     // so is a hyphen
        {"Haus", {"haus"}},          // a first ASCII capital is lowered
        {"iPhone", {}},              // a later capital: never looked up
        {"MP3", {}},                 // (its P)
        {"Über", {"Über"}},          // a non-ASCII capital stays
        {"it's", {"it", "s"}},
        {"e.g.", {"e.g"}},     // a full stop before a letter stays in the word
        {"what?!", {"what?"}}, // so does one before another sentence end
        {"dog2", {"dog2"}},    // digits stay in a word
        {"1st", {"st"}},       // a word opens at a letter
        {"3-4", {}},
        {"Αθήνα", {"Αθήνα"}},
        {"кіт-собака", {"кіт", "собака"}},
        {"中文 日本語", {"中文", "日本語"}},
        {"Fahrrad Reparatur", {"fahrrad", "reparatur"}},
        {"", {}},
        {"\xFF"
         "abc",
         {}}, // no UTF-8: the entry goes
    };
    for (Case const& c : cases) {
        EXPECT_EQ(tools::lid_words(c.entry), c.words) << c.entry;
    }
}

TEST(LidNetwork, AWordKnownInMoreLanguagesScoresLess)
{
    EXPECT_EQ(tools::lid_score(1), 1000);
    EXPECT_EQ(tools::lid_score(2), 250);
    EXPECT_EQ(tools::lid_score(3), 111);
}

std::vector<std::string> answers(nox::afst::WordLookup& lookup, std::string const& word)
{
    std::vector<std::string> found = lookup.up(word);
    std::sort(found.begin(), found.end());
    return found;
}

struct Lists {
    velmor_test::TempDir folder;
    std::vector<tools::LidList> lists{
        {"FR", folder.write("french", "chat\nde\nl'homme\n").string()},
        {"ES", folder.write("spanish", "de\ngato\n").string()},
        {"UK", folder.write("ukrainian", "кіт\n").string()},
    };

    nox::afst::WordLookup lookup(std::size_t keep) const
    {
        tools::LidCounts counts;
        auto network = std::make_shared<nox::afst::Network>(tools::make_lid_network(lists, keep, counts));
        return nox::afst::WordLookup(network, nullptr);
    }
};

TEST(LidNetwork, AnswersEveryLanguageThatKnowsAWord)
{
    Lists const lists;
    nox::afst::WordLookup lookup = lists.lookup(100);
    using Answers = std::vector<std::string>;
    EXPECT_EQ(answers(lookup, "chat"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "de"), (Answers{"ES250", "FR250"}));
    EXPECT_EQ(answers(lookup, "l"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "homme"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "кіт"), Answers{"UK1000"});
    EXPECT_EQ(answers(lookup, "Кіт"), Answers{"UK1000"}); // a Cyrillic sentence start
    EXPECT_EQ(answers(lookup, "chien"), Answers{});
    EXPECT_EQ(answers(lookup, "cha"), Answers{});
}

TEST(LidNetwork, TheLastWordOfATextIsKnownWithItsEnd)
{
    Lists const lists;
    nox::afst::WordLookup lookup = lists.lookup(100);
    using Answers = std::vector<std::string>;
    for (char const* word : {"chat.", "chat!", "chat?", "chat ", "chat\n"}) {
        EXPECT_EQ(answers(lookup, word), Answers{"FR1000"}) << word;
    }
    EXPECT_EQ(answers(lookup, "de."), (Answers{"ES250", "FR250"}));
    EXPECT_EQ(answers(lookup, "chat,"), Answers{});  // a comma ends a word before it
    EXPECT_EQ(answers(lookup, "chat.."), Answers{}); // one end only
    EXPECT_EQ(answers(lookup, "chat.s"), Answers{});
}

// A word with a sentence end inside stays out of the network: after "e" a
// full stop leads to the answers of a text's last word "e.".
TEST(LidNetwork, AWordWithASentenceEndInsideIsLeftOut)
{
    velmor_test::TempDir folder;
    std::vector<tools::LidList> const lists{{"FR", folder.write("french", "e\ne.g.\nwhat?!\n").string()}};
    tools::LidCounts counts;
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::Network>(tools::make_lid_network(lists, 10, counts)),
                                 nullptr);
    using Answers = std::vector<std::string>;
    EXPECT_EQ(answers(lookup, "e"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "e."), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "e.g"), Answers{});
    EXPECT_EQ(answers(lookup, "what?"), Answers{});
    EXPECT_EQ(counts.words, 1u);
}

// Of each list only the shortest words are kept, but a kept word answers
// every language whose whole list knows it.
TEST(LidNetwork, KeepsTheShortestWordsOfEachList)
{
    Lists const lists;
    nox::afst::WordLookup lookup = lists.lookup(1);
    using Answers = std::vector<std::string>;
    EXPECT_EQ(answers(lookup, "l"), Answers{"FR1000"});
    EXPECT_EQ(answers(lookup, "de"), (Answers{"ES250", "FR250"})); // kept for Spanish
    EXPECT_EQ(answers(lookup, "chat"), Answers{});
    EXPECT_EQ(answers(lookup, "gato"), Answers{});
    EXPECT_EQ(answers(lookup, "кіт"), Answers{"UK1000"});
}

// Among words of one length the kept ones are chosen by a hash of their
// bytes (FNV-1a), not by the standard library's hash: every build of the
// tool keeps the same words, and the choice is no alphabetical slice.
TEST(LidNetwork, TheKeptWordsDependOnTheWordsAlone)
{
    velmor_test::TempDir folder;
    std::vector<tools::LidList> const lists{
        {"EN", folder.write("english", "ab\ncd\nef\ngh\nij\nkl\nmn\nop\nqr\nst\nabc\n").string()}};
    tools::LidCounts counts;
    nox::afst::WordLookup lookup(std::make_shared<nox::afst::Network>(tools::make_lid_network(lists, 3, counts)),
                                 nullptr);
    std::vector<std::string> kept;
    for (char const* word : {"ab", "cd", "ef", "gh", "ij", "kl", "mn", "op", "qr", "st", "abc"}) {
        if (!lookup.up(word).empty()) {
            kept.push_back(word);
        }
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"ab", "ef", "gh"}));
}

// A list in UTF-16 or UTF-32 is named with the iconv command that converts
// it, also a list that may be in Latin-1 (read converted from it, such a
// list would pass as garbled words) and one of a word without a line feed,
// where no line feed shows the NUL bytes; a list not in UTF-8 is named
// unless it may be in Latin-1, when it is read converted; a list in UTF-8
// or Latin-1 is read as it is, and one of no word says so.
// The bytes of `text` in UTF-16 of one byte order (a code point above
// U+FFFF as its two surrogates).
std::string utf16(std::u16string const& text, bool little)
{
    std::string bytes;
    for (char16_t const unit : text) {
        char const low = static_cast<char>(unit & 0xFF);
        char const high = static_cast<char>(unit >> 8);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

TEST(LidNetwork, AListInAnotherEncodingIsNamedOrReadConverted)
{
    struct Case {
        char const* what;
        std::string content;
        bool latin1;
        char const* fault;               // what the message says of the list; null: the list is read
        char const* form;                // the encoding the command converts from; null: no command
        std::size_t words = 1;           // in the network of a list read
        char const* word = "v\xC3\xA4g"; // one of them
    };
    using namespace std::string_literals;
    char const* const letters_le =
        "the list is in UTF-16LE (most of its two-byte units read as letters below U+2000 in that byte order)";
    char const* const letters_be =
        "the list is in UTF-16BE (most of its two-byte units read as letters below U+2000 in that byte order)";
    char const* const letters_no_line_feed_le =
        "the list is in UTF-16LE (most of its two-byte units read as letters in that byte order)";
    char const* const letters_no_line_feed_be =
        "the list is in UTF-16BE (most of its two-byte units read as letters in that byte order)";
    char const* const letters_line_feeds_le = "the list is in UTF-16LE (its line feeds hold NUL bytes and most of its "
                                              "two-byte units read as letters in that byte order)";
    char const* const letters_line_feeds_be = "the list is in UTF-16BE (its line feeds hold NUL bytes and most of its "
                                              "two-byte units read as letters in that byte order)";
    char const* const no_word = "no word for SV";
    std::vector<Case> const cases = {
        {"UTF-8", "v\xC3\xA4g\n", false, nullptr, nullptr},
        {"UTF-8, may be in Latin-1", "v\xC3\xA4g\n", true, nullptr, nullptr},
        {"Latin-1, may be in Latin-1", "v\xE4g\n", true, nullptr, nullptr},
        {"Latin-1", "v\xE4g\n", false, "1 of 1 entries are not UTF-8 (the first on line 1)", "ISO-8859-1"},
        {"UTF-16 with a mark", "\xFF\xFEv\0\xE4\0g\0\n\0"s, false,
         "the list is in UTF-16 (it starts with a byte-order mark)", "UTF-16"},
        {"UTF-16 with a mark, may be in Latin-1", "\xFF\xFEv\0\xE4\0g\0\n\0"s, true,
         "the list is in UTF-16 (it starts with a byte-order mark)", "UTF-16"},
        {"UTF-16LE by its line feeds", "v\0\xE4\0g\0\n\0a\0\n\0"s, false,
         "the list is in UTF-16LE (its line feeds hold NUL bytes)", "UTF-16LE"},
        {"UTF-16LE, one word without a line feed", "v\0\xE4\0g\0"s, false,
         "the list is in UTF-16LE (it holds NUL bytes)", "UTF-16LE"},
        {"UTF-16LE, one word without a line feed, may be in Latin-1", "v\0\xE4\0g\0"s, true,
         "the list is in UTF-16LE (it holds NUL bytes)", "UTF-16LE"},
        {"UTF-16LE, one word of four letters", "w\0o\0r\0d\0"s, false, "the list is in UTF-16LE (it holds NUL bytes)",
         "UTF-16LE"},
        {"UTF-16BE, one word without a line feed", "\0v\0\xE4\0g"s, true,
         "the list is in UTF-16BE (it holds NUL bytes)", "UTF-16BE"},
        {"UTF-32LE", "v\0\0\0\xE4\0\0\0g\0\0\0\n\0\0\0"s, true, "the list is in UTF-32LE (it holds NUL bytes)",
         "UTF-32LE"},
        {"UTF-32BE", "\0\0\0v\0\0\0\xE4\0\0\0g"s, false, "the list is in UTF-32BE (it holds NUL bytes)", "UTF-32BE"},
        {"UTF-32 with a mark", "\xFF\xFE\0\0v\0\0\0\n\0\0\0"s, true,
         "the list is in UTF-32 (it starts with a byte-order mark)", "UTF-32"},
        // A stray NUL, at an even or an odd offset, not where UTF-16 puts
        // them: it ends a word, as earlier builds read it ("hus", "väg",
        // "en").
        {"UTF-8 with a stray NUL", "hus\nv\xC3\xA4g\0en\n"s, false, nullptr, nullptr, 3},
        {"UTF-8, one word with a stray NUL, no line feed", "v\xC3\xA4g\0"s, false, nullptr, nullptr},
        {"Latin-1 with a stray NUL, may be in Latin-1", "hus\nv\xE4g\0en\n"s, true, nullptr, nullptr, 3},
        {"Latin-1 with a stray NUL", "hus\nv\xE4g\0en\n"s, false, "1 of 2 entries are not UTF-8 (the first on line 2)",
         "ISO-8859-1"},
        // A stray NUL before a line feed, or after one, where UTF-16 puts the
        // NUL of its line feeds: nothing else in the list is as in UTF-16
        // (read as UTF-16 the words would be CJK letters).
        {"UTF-8, one word that a stray NUL ends before its line feed", "maison\0\n"s, false, nullptr, nullptr, 1,
         "maison"},
        {"UTF-8, most words ending in a stray NUL before their line feeds", "maison\0\nchat\0\nchiens\0\nrue\n"s, false,
         nullptr, nullptr, 4, "chiens"},
        {"UTF-8, words that a stray NUL begins after their line feeds", "ab\n\0chat\n\0rue\n"s, false, nullptr, nullptr,
         3, "chat"},
        {"Latin-1, words ending in a stray NUL, may be in Latin-1", "v\xE4gs\0\nb\xE5ts\0\n"s, true, nullptr, nullptr,
         2, "v\xC3\xA4gs"},
        {"Latin-1, words ending in a stray NUL", "v\xE4gs\0\nb\xE5ts\0\n"s, false,
         "2 of 2 entries are not UTF-8 (the first on line 1)", "ISO-8859-1"},
        // UTF-16 of letters outside Latin: the high byte of each unit is a
        // control byte (03 Greek, 04 Cyrillic), not a NUL.
        {"UTF-16LE, one Cyrillic word without a line feed", "\x3A\x04\x56\x04\x42\x04"s, false,
         "the list is in UTF-16LE (every other byte of it is a control character)", "UTF-16LE"},
        {"UTF-16BE, one Cyrillic word without a line feed", "\x04\x3A\x04\x56\x04\x42"s, false,
         "the list is in UTF-16BE (every other byte of it is a control character)", "UTF-16BE"},
        {"UTF-16LE, one Greek word without a line feed", "\xB3\x03\xAC\x03\xC4\x03\xB1\x03"s, false,
         "the list is in UTF-16LE (every other byte of it is a control character)", "UTF-16LE"},
        {"UTF-16LE, one Greek word without a line feed, may be in Latin-1", "\xB3\x03\xAC\x03\xC4\x03\xB1\x03"s, true,
         "the list is in UTF-16LE (every other byte of it is a control character)", "UTF-16LE"},
        {"UTF-16BE, one Greek word without a line feed", "\x03\xB3\x03\xAC\x03\xC4\x03\xB1"s, true,
         "the list is in UTF-16BE (every other byte of it is a control character)", "UTF-16BE"},
        {"UTF-16BE, Cyrillic words", "\x04\x3A\x04\x56\x04\x42\0\n\x04\x3F\x04\x35\x04\x41\0\n"s, false,
         "the list is in UTF-16BE (its line feeds hold NUL bytes)", "UTF-16BE"},
        {"UTF-16LE, Cyrillic words", "\x3A\x04\x56\x04\x42\x04\n\0\x3F\x04\x35\x04\x41\x04\n\0"s, true,
         "the list is in UTF-16LE (its line feeds hold NUL bytes)", "UTF-16LE"},
        // UTF-16 of scripts whose high byte is a tab or a line end, not a
        // control byte: 09 Devanagari and Bengali, 0A Gurmukhi, 0D
        // Malayalam. Their units read as letters.
        {"UTF-16LE, one Devanagari word without a line feed", utf16(u"नमस्ते", true), false, letters_le, "UTF-16LE"},
        {"UTF-16BE, one Devanagari word without a line feed, may be in Latin-1", utf16(u"नमस्ते", false), true,
         letters_be, "UTF-16BE"},
        {"UTF-16LE, Devanagari words", utf16(u"नमस्ते\nभारत\nपानी\n", true), false, letters_le, "UTF-16LE"},
        {"UTF-16BE, Bengali words", utf16(u"বাংলা\nভাষা\n", false), false, letters_be, "UTF-16BE"},
        {"UTF-16BE, one Gurmukhi word without a line feed", utf16(u"ਪੰਜਾਬ", false), false, letters_be, "UTF-16BE"},
        {"UTF-16LE, Gurmukhi words, may be in Latin-1", utf16(u"ਪੰਜਾਬ\nਪਾਣੀ\n", true), true, letters_le, "UTF-16LE"},
        {"UTF-16LE, one Malayalam word without a line feed", utf16(u"മലയാളം", true), false, letters_le, "UTF-16LE"},
        // (where most lines hold a unit with a control byte, the line feeds
        // tell)
        {"UTF-16BE, Malayalam words with CR LF", utf16(u"മലയാളം\r\nകേരളം\r\n", false), false,
         "the list is in UTF-16BE (its line feeds hold NUL bytes)", "UTF-16BE"},
        {"UTF-16LE, one-letter Devanagari words", utf16(u"क\nख\nग\n", true), false,
         "the list is in UTF-16LE (its line feeds hold NUL bytes)", "UTF-16LE"},
        // Lists in UTF-8 or Latin-1 with tabs and line ends, also where these
        // fill every other unit: CR LF reads as a Malayalam letter (U+0D0A)
        // in big-endian order, a word of one letter and its line feed as a
        // Gurmukhi code point ("s\n" a letter, U+0A73).
        {"UTF-8 with tabs", "hus\tbil\nv\xC3\xA4g\tgata\n"s, false, nullptr, nullptr, 4},
        {"Latin-1 with tabs, may be in Latin-1", "hus\tbil\nv\xE4g\tgata\r\n"s, true, nullptr, nullptr, 4},
        {"UTF-8, words of two letters with CR LF", "de\r\nen\r\nun\r\n"s, false, nullptr, nullptr, 3, "en"},
        {"UTF-8, words of one letter", "a\nb\nc\nd\nhus\n"s, false, nullptr, nullptr, 5, "hus"},
        // ... also where these units are most or all of the list: they read
        // as letters in UTF-16 ("s\n" U+0A73, "\n\n" U+0A0A, two tabs U+0909,
        // "1\n" U+0A31), but so do the bytes of such a list as text.
        {"UTF-8, one word of one letter", "s\n"s, false, nullptr, nullptr, 1, "s"},
        {"UTF-8, only words of one letter", "r\ns\nt\n"s, false, nullptr, nullptr, 3, "s"},
        {"UTF-8, words and many blank lines", "chat\nmaison\n"s + std::string(14, '\n'), false, nullptr, nullptr, 2,
         "maison"},
        {"UTF-8, Devanagari words among blank lines and tabs",
         "\xE0\xA4\x9C\xE0\xA4\x98\n\n\n\t\n\xE0\xA4\xA7\n\n\t\n"s, false, nullptr, nullptr, 2, "\xE0\xA4\xA7"},
        {"UTF-8, one entry of words without a line feed", "chat l'homme"s, false, nullptr, nullptr, 3, "homme"},
        {"UTF-8, blank lines alone", "\n\n"s, false, no_word, nullptr},
        {"UTF-8, a CR LF alone", "\r\n"s, false, no_word, nullptr},
        {"UTF-8, tabs alone", "\t\t"s, false, no_word, nullptr},
        {"UTF-8, digits alone", "1\n2\n3\n"s, false, no_word, nullptr},
        // ... and lines of punctuation: UTF-16 of Gurmukhi or Gujarati
        // without a line end reads as such lines ("-\n" U+0A2D, "!\n"
        // U+0A21, "?\n" the vowel sign U+0A3F), but their bytes are text.
        {"UTF-8, hyphens alone", "-\n-\n"s, false, no_word, nullptr},
        {"UTF-8, a full stop alone", ".\n"s, false, no_word, nullptr},
        {"UTF-8, an apostrophe alone", "'\n"s, false, no_word, nullptr},
        {"UTF-8, a hyphen with CR LF", "-\r\n"s, false, no_word, nullptr},
        {"UTF-8, marks of exclamation and question", "!\n?\n"s, false, no_word, nullptr},
        {"UTF-8, digits and punctuation", "1\n-\n.\n!\n2\n#\n"s, false, no_word, nullptr},
        {"UTF-8, a word among punctuation", "a\n!\n!\n!\n"s, false, nullptr, nullptr, 1, "a"},
        {"UTF-16LE, Gurmukhi words that read as punctuation without their line ends", utf16(u"ਭ\nਡਿ\n", true), false,
         letters_le, "UTF-16LE"},
        {"UTF-16BE, Gurmukhi words that read as punctuation without their line ends", utf16(u"ਡਿ\nਭ\n", false), false,
         letters_be, "UTF-16BE"},
        // UTF-16 of CJK and Hangul: the units read as letters in one byte
        // order, the bytes as no text in UTF-8 or Latin-1 (also where they
        // are UTF-8, 猫 as "+s"); a list with line feeds has UTF-16 ones. Read
        // in the other order the letters scatter over blocks (日本語 as a
        // private-use code point, a Latin and a CJK letter), and a letter
        // beyond U+FFFF reads as one from its two surrogates.
        {"UTF-16LE, one CJK word without a line feed", utf16(u"猫", true), false, letters_no_line_feed_le, "UTF-16LE"},
        {"UTF-16BE, one CJK word without a line feed, may be in Latin-1", utf16(u"日本語", false), true,
         letters_no_line_feed_be, "UTF-16BE"},
        {"UTF-16LE, a CJK word with a letter beyond U+FFFF", utf16(u"\U00029E3Dを食べる", true), false,
         letters_no_line_feed_le, "UTF-16LE"},
        {"UTF-16LE, CJK words", utf16(u"猫\n犬\n", true), false, letters_line_feeds_le, "UTF-16LE"},
        {"UTF-16BE, CJK words, may be in Latin-1", utf16(u"猫\n犬\n", false), true, letters_line_feeds_be, "UTF-16BE"},
        {"UTF-16LE, one Hangul word without a line feed", utf16(u"안녕하세요", true), false, letters_no_line_feed_le,
         "UTF-16LE"},
        {"UTF-16BE, one Hangul word without a line feed, may be in Latin-1", utf16(u"김치", false), true,
         letters_no_line_feed_be, "UTF-16BE"},
        {"UTF-16BE, Hangul words", utf16(u"한국어\n사랑\n", false), false, letters_line_feeds_be, "UTF-16BE"},
        // (음식 as "LÇÝÂ": Latin-1 letters, but two in a row)
        {"UTF-16LE, Hangul words that read as Latin-1 letters, may be in Latin-1", utf16(u"음식\n사람\n", true), true,
         letters_line_feeds_le, "UTF-16LE"},
        // One CJK letter may read as a Hangul one in the other order (犬
        // U+72AC, U+AC72): both commands are named.
        {"UTF-16BE, one CJK letter that reads as a Hangul one in the other order", utf16(u"犬", false), false,
         "the list is in UTF-16LE or UTF-16BE (its two-byte units read as letters in either byte order)", "UTF-16BE"},
        {"UTF-16LE, one CJK letter that reads as a Hangul one in the other order", utf16(u"犬", true), false,
         "the list is in UTF-16LE or UTF-16BE (its two-byte units read as letters in either byte order)", "UTF-16LE"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        velmor_test::TempDir folder;
        std::string const file = folder.write("swedish", c.content).string();
        std::vector<tools::LidList> const lists{{"SV", file, c.latin1}};
        tools::LidCounts counts;
        if (c.fault == nullptr) {
            std::shared_ptr<nox::afst::Network> network;
            try {
                network = std::make_shared<nox::afst::Network>(tools::make_lid_network(lists, 10, counts));
            } catch (std::runtime_error const& error) {
                ADD_FAILURE() << error.what(); // and on with the other lists
                continue;
            }
            nox::afst::WordLookup lookup(network, nullptr);
            EXPECT_EQ(answers(lookup, c.word), std::vector<std::string>{"SV1000"});
            EXPECT_EQ(counts.words, c.words);
            continue;
        }
        try {
            tools::make_lid_network(lists, 10, counts);
            ADD_FAILURE() << "no error";
        } catch (std::runtime_error const& error) {
            std::string const message = error.what();
            EXPECT_NE(message.find(file + ": " + c.fault), std::string::npos) << message;
            if (c.form == nullptr) {
                EXPECT_EQ(message.find("iconv"), std::string::npos) << message;
                continue;
            }
            EXPECT_NE(message.find("iconv -f "s + c.form + " -t UTF-8 " + file + " > " + file + ".utf8"),
                      std::string::npos)
                << message;
        }
    }
}

} // namespace VELMOR_TEST_FILE_ID
