#pragma once
// The guesser network of a lexicon: readings of unknown lower-case words
// from the endings of the lexicon's forms.

#include "core-afst/src/network_fwd.hpp"

#include <set>
#include <string>
#include <utility>

namespace tools {

// For every ending of up to five code points shared by enough lower-case
// forms of the lexicon (proper names left out), the stem changes and parts
// of speech most of those forms have ("ied" -> strip "ied", add "y",
// V-Past). A word gets the readings of its longest such ending, each
// written "stem+Pos+guess" with the stem changed the same way
// ("carried" -> "carry+V-Past+guess"). The network is walked by the word
// lookup: "??" copies ("in") the letters before the ending, and a word's
// ending is reached only from a letter that makes no longer known ending.
nox::afst::Network make_guesser(std::set<std::pair<std::string, std::string>> const& entries);

} // namespace tools
