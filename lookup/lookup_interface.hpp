#pragma once
// The common face of every word lookup, the numbering of the lookup kinds a
// language configuration names, and the input converters applied to a word
// before a lookup walks its network.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nox::afst {

// One way of looking a word up: a word in, its analyses out, each analysis
// one text "stem+Pos+tag...".
class LookupInterface {
public:
    // The lookup kind number of the class (see nox::core::lookup_kinds).
    virtual int type() const = 0;
    // The word's analyses; empty when the lookup knows none.
    virtual std::vector<std::string> up(std::string const& word) = 0;
    // Writes "up [word]" and one "  -- analysis" line per analysis to
    // standard output; returns the number of analyses.
    virtual std::int64_t print_results(std::string const& word);
    virtual ~LookupInterface() = default;

protected:
    LookupInterface() = default;
    LookupInterface(LookupInterface const&) = default;
    LookupInterface& operator=(LookupInterface const&) = default;
};

// Turns a word into the text a lookup walks.
class ILookupConverter {
public:
    virtual std::string operator()(std::string const& text) = 0;
    virtual ~ILookupConverter() = default;

protected:
    ILookupConverter() = default;
    ILookupConverter(ILookupConverter const&) = default;
    ILookupConverter& operator=(ILookupConverter const&) = default;
};

// Code-point lower-casing (ICU's simple mapping). Stateless.
class LookupConverterLowercase : public ILookupConverter {
public:
    std::string operator()(std::string const& text) override;
};

// A new lower-casing converter.
std::shared_ptr<ILookupConverter> get_lowercase_converter();

// Writes each result as prefix, result, line end to standard output, flushing
// after each line; returns the number of results. The print form of the
// lookups that print no heading line.
std::int64_t print_result_lines(std::vector<std::string> const& results, char const* prefix);

} // namespace nox::afst

namespace nox::core {

// Lookup kind name -> number, fixed when the library loads:
// not_set 0, plain 1, compound 2, compound_v2 3, compound_v3 4,
// compound_numbers 5, cleaner 6, guesser 7, endings 8, tag 9, icu 10.
std::map<std::string, int> const& lookup_kinds();

// The kind a name stands for (exact, case-sensitive); 0 when unknown.
int get_lookup_type(std::string const& name);

// The value of "lookup" of a configuration entry (which must then be a JSON
// string), or "not_set" when there is none or the entry is not an object.
std::string get_lookup_type_name(nlohmann::json const& entry);

// The converter a configuration entry's "transform" asks for: null for a
// missing "transform" or "none", a lower-casing converter for "tolower";
// any other name throws nox::Exception.
std::shared_ptr<nox::afst::ILookupConverter> get_convert(nlohmann::json const& entry);

} // namespace nox::core
