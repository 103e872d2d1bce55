/*
 * Holds what the word lookups share: printing of results, the lowercase converter, and the
 * translation of configuration entries into lookup kinds and converters. The configuration readers
 * accept an entry that is no object or lacks the key and use a default, whereas an unknown
 * converter name raises an exception.
 */
#include "lookup/lookup_interface.hpp"

#include "foundation/case_folding.hpp"
#include "foundation/exception.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

namespace nox::afst {

std::int64_t LookupInterface::print_results(std::string const& word)
{
    // Written before the look-up runs, so the heading is already out if up() throws.
    std::cout << "up [" << word << "]" << std::endl;
    std::vector<std::string> const results = up(word);
    return print_result_lines(results, "  -- ");
}

std::int64_t print_result_lines(std::vector<std::string> const& results, char const* prefix)
{
    for (std::string const& result : results) {
        std::cout << prefix << result << std::endl;
    }
    return static_cast<std::int64_t>(results.size());
}

std::string LookupConverterLowercase::operator()(std::string const& text)
{
    return nox::string::to_lower(text);
}

std::shared_ptr<ILookupConverter> get_lowercase_converter()
{
    return std::make_shared<LookupConverterLowercase>();
}

} // namespace nox::afst

namespace nox::core {

std::map<std::string, int> const& lookup_kinds()
{
    // The numbers correspond to what lookups return from type(): "icu" is 10 here and in
    // ICULookup.
    static std::map<std::string, int> const kinds = {
        {"not_set", 0},     {"plain", 1},       {"compound", 2},
        {"compound_v2", 3}, {"compound_v3", 4}, {"compound_numbers", 5},
        {"cleaner", 6},     {"guesser", 7},     {"endings", 8},
        {"tag", 9},         {"icu", 10},
    };
    return kinds;
}

namespace {

// Builds the table while the library loads.
[[maybe_unused]] auto const& load_time_kinds = lookup_kinds();

} // namespace

int get_lookup_type(std::string const& name)
{
    // Goes through the function, whose static is built on first use, so a call during another
    // file's static initialisation still finds a complete table.
    auto const& kinds = lookup_kinds();
    auto const found = kinds.find(name);
    // An unknown name gives 0, the same as "not_set", so callers cannot tell the two apart.
    return found == kinds.end() ? 0 : found->second;
}

std::string get_lookup_type_name(nlohmann::json const& entry)
{
    if (entry.is_object()) {
        auto const found = entry.find("lookup");
        if (found != entry.end()) {
            // A "lookup" value that is not a string makes get() throw the JSON library's type
            // error.
            return found->get<std::string>();
        }
    }
    return "not_set";
}

std::shared_ptr<nox::afst::ILookupConverter> get_convert(nlohmann::json const& entry)
{
    std::string name = "none";
    if (entry.is_object()) {
        auto const found = entry.find("transform");
        if (found != entry.end()) {
            name = found->get<std::string>();
        }
    }
    // Null stands for no conversion, whether "none" was written out or came from the default.
    if (name == "none") {
        return nullptr;
    }
    if (name == "tolower") {
        return nox::afst::get_lowercase_converter();
    }
    std::ostringstream message;
    message << "invalid config file format, unknown transformer type. supported types are [tolower] and not:" << name;
    throw nox::Exception(message);
}

} // namespace nox::core
