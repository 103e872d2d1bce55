#pragma once
// Attribute pair text: a list of (key, value) pairs written "k1=v1;k2=v2".
// Compiled networks carry their attributes in this form. There is no escaping:
// keys hold neither '=' nor ';', values hold no ';'.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace nox {

using AttributePair = std::pair<std::string, std::string>;
using AttributePairs = std::vector<AttributePair>;

// Splits at every ';' and each piece at its first '='; pieces without '='
// (empty ones included) are dropped. Order and duplicate keys are kept.
AttributePairs string2attributes(std::string const& text);
// The same over the first `length` bytes of `text` (0 reads nothing).
AttributePairs string2attributes(char const* text, int length);

// The value of the first pair whose key equals `key` byte for byte, or a
// process-wide empty text.
std::string const& get_attribute(AttributePairs const& pairs, std::string const& key);

} // namespace nox

// Declared in std so that stream insertion finds them for the standard types.
namespace std {

// key "=" value
ostream& operator<<(ostream& out, pair<string, string> const& pair);
// The pairs joined by ";".
ostream& operator<<(ostream& out, vector<pair<string, string>> const& pairs);

} // namespace std
