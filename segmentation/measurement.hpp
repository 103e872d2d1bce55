#pragma once
// Measurement tokens: an amount glued to its unit or currency ("20kg",
// "$5", "$5bn") cut into its parts once the token's literal matched the
// language's measure expression as a whole. The expression's first three
// groups are read as leading unit (or currency), value and trailing unit (or
// magnitude). The parts after the first are appended to the sentence, which
// at that moment ends with the token being cut.
//
// `source` is the token's text in the document when its literal was
// normalised from it (the tokenizer changes typographic apostrophes and
// dashes and composes combining marks), empty when the literal is that text.
// Each part then covers exactly the document bytes its own text came from,
// and the last part ends where the token ended.

#include "foundation/regex.hpp"

#include <string_view>

namespace nox {

class Sentence;
class Token;

// Two matched groups: unit-value when group 1 matched, else value-unit with
// groups 2 and 3; three: currency-value-magnitude; any other count: nothing.
void apply_measurement(Sentence* sentence, Token* token, SMatch const& match, std::string_view source = {});

// "$5": the token keeps the unit ("Nn-Sym"), a new token holds the value
// ("Num"); both readings fixed.
void apply_measurement_unit_value(Sentence* sentence, Token* token, SubMatch const& unit, SubMatch const& value,
                                  std::string_view source = {});
// "20kg", "5m", "3bn": the token keeps the value ("Num"), a new token holds
// the unit; "m" is left for the measurement fix, "bn", "tn" and "k" are
// magnitudes.
void apply_measurement_value_unit(Sentence* sentence, Token* token, SubMatch const& value, SubMatch const& unit,
                                  std::string_view source = {});
// "$5bn": currency, value and a magnitude left for the measurement fix.
void apply_3part_measurement(Sentence* sentence, Token* token, SMatch const& match, std::string_view source = {});

} // namespace nox
