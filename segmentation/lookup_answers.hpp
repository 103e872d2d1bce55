#pragma once
// Lookup answers turned into readings on a token.
//
// A word lookup answers with texts of two forms:
//   plain     stem+Pos+Tag+Tag...          ("walk+V+Pres"); a leading '\'
//             is dropped and the rest read as plain even when it starts '#'.
//   compound  #[+prop+prop#][$stem[+Pos]#]comp#comp...   each component
//             written like a plain answer ("#haus+Nn#tür+Nn").
// A compound answer gives one reading whose first reading property is
// "compound" (or "clitic" when the last component is a clitic), with the
// components as its component readings. Malformed answers never throw: they
// are reported on standard error and give the "invalid" or "missing_pos"
// readings.

#include <string>
#include <vector>

namespace nox::core {
struct LookupEntry;
} // namespace nox::core

namespace nox {

class Token;
class LookupCache;
class Readings;
class LookupConditionInterface;

// Appends the reading(s) of one answer to the token.
void import_result_in_token_obj(Token* token, std::string const& answer, double weight);

// Replaces the token's readings by those of the answers, each imported with
// the weight 1/n; sets the tag flag when the token then carries "tag". An
// empty list changes nothing. With `made`, a list of plain answers is read
// once per document: the readings made first are shared by every token given
// the same list.
void assign_afst_results_token_obj(Token* token, std::vector<std::string> const& answers, LookupCache* made = nullptr);
// As assign, for a list the document's lookup cache keeps: the readings made
// of a list of plain answers are kept in its entry, and every later token
// given the entry shares them.
void assign_cached_answers(Token* token, core::LookupEntry& entry);
// Gives the token shared readings made of answers before (as assign would
// make them), with the tag flag when the token carries "tag".
void assign_shared_readings(Token* token, Readings const& readings);
// As assign, keeping the readings the token has.
void append_afst_results_token_obj(Token* token, std::vector<std::string> const& answers);
// For a non-empty list: the condition's action on the token, then
// add_properties, then append as above.
void append_afst_results_token_obj(Token* token, std::vector<std::string> const& answers,
                                   LookupConditionInterface const& condition);

// Appends the reading `pos` of the token's literal (its own stem), weight 1.
// With `made`, a token without readings shares the document's one reading of
// that part of speech and literal instead, and one sharing a list shares that
// list with the reading.
void add_default_reading(Token* token, std::string const& pos, LookupCache* made = nullptr);

// Appends to `target` every text of `source` it does not hold yet (all of
// them, repeats included, when `target` is empty). Nothing moves or goes.
void merge_lookup_results(std::vector<std::string>& target, std::vector<std::string> const& source);

// Removes every reading whose reading properties hold `tag`.
void remove_pos_with_morpho_syntax(Token* token, std::string const& tag);

} // namespace nox
