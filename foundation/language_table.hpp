#pragma once
// Language codes and names. Codes are upper-case ("DA", "ZH-HANS"), names
// lower-case ("danish"); an unknown code or name answers "not-supported".
// The tables are built at load time and only read afterwards.

#include <map>
#include <set>
#include <string>

namespace nox::language {

// Code -> name (186 codes).
std::map<std::string, std::string> const& language_map();
std::map<std::string, std::string> const& get_language_map();
std::set<std::string> const& get_language_codes();

// A two-byte text is looked up as a code (any case) and gives its name or
// "not-supported"; the path of an existing file comes back unchanged;
// anything else comes back lower-cased, or "not-supported" when `check` is
// set and it names no known language.
std::string longname(std::string const& text, bool check);

// The code of a (lower-case) language name, or "not-supported".
std::string const& get_code(std::string const& name);
bool is_known_language(std::string const& name);
// The genitive ending ("s") of danish, norwegian, german, dutch and swedish;
// empty for every other name.
std::string const& get_genitive_form(std::string const& name);

} // namespace nox::language
