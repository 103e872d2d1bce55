#pragma once
// The language-identification network "lid.fst", made from word lists (one
// word a line, such as Debian's /usr/share/dict lists) by tools/make_lid.
//
// List entries are cut into words by the identifier's own word cut
// (segmentation/lid_word_cut.hpp), an entry read as text that goes on after
// it ("l'homme" gives "l" and "homme"), and written as the identifier looks
// them up: a first ASCII capital lowered, words with a later ASCII capital
// left out (the identifier never looks those up), and so are words with a
// sentence end inside ("e.g"), which would clash with the ends below. A word
// starting with a non-ASCII lower-case letter also gets its capitalised
// form, which the identifier looks up as written (sentence starts in
// Cyrillic).
//
// Of every list the `keep` shortest words go into the network (short words
// are the frequent ones; the longest inflected forms of the big lists would
// make the network large for little gain). A kept word answers every
// language whose whole list knows it, "DE250", with the score lid_score(n)
// for a word known in n languages. The identifier multiplies a language's
// summed score by its count of known words, so a word many languages share
// moves the decision little while a word of one language alone weighs fully.
//
// The identifier looks up the last word of a text with the code point that
// follows it when that closes the text ("...le marché." as "marché."): every
// word also answers with a sentence end, a space or a line feed after it.

#include "core-afst/src/network_fwd.hpp"

#include <fst/vector-fst.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct LidList {
    std::string code; // two upper-case letters of the language table
    std::string file;
    // The list may be in ISO-8859-1, as Debian ships some: one that is not
    // wholly UTF-8 is read converted from it (after the check for UTF-16
    // and UTF-32, which it must pass as it is).
    bool latin1 = false;
};

struct LidCounts {
    std::size_t words = 0;   // paths of the network
    std::size_t answers = 0; // (word, language) answers
};

// The lookup forms of the words of one list entry.
std::vector<std::string> lid_words(std::string const& entry);

// The score of a word known in `languages` languages: 1000 / n².
int lid_score(int languages);

// Throws std::runtime_error for a list it cannot read, that is in UTF-16 or
// UTF-32 or (unless it may be in Latin-1) holds an entry not in UTF-8 (every
// such list named, with the iconv command that converts it) or that gives
// no word, and for more than 32 lists.
nox::afst::Network make_lid_network(std::vector<LidList> const& lists, std::size_t keep, LidCounts& counts);

} // namespace tools
