#include "compiler/builder/debug_id.hpp"

#include "foundation/path.hpp"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace nox::compiler {

std::string shown_name(std::string const& path)
{
    if (utf8::is_valid(path.begin(), path.end())) {
        return path;
    }
    std::string valid;
    utf8::replace_invalid(path.begin(), path.end(), std::back_inserter(valid));
    return valid;
}

std::string get_debug_id(std::string const& path)
{
    // The id is written into rule attributes and reports, which must be
    // UTF-8: a folder name that is not has its bad bytes as U+FFFD.
    return shown_name(std::filesystem::chop_filename(path, 3));
}

namespace {

// `source_prefix` with every ':' spelt "%3A", and every '%' spelt "%25"
// when `percent`.
std::string spelt_prefix(std::string const& source_prefix, bool percent)
{
    std::string spelt;
    spelt.reserve(source_prefix.size());
    for (char const c : source_prefix) {
        if (c == ':') {
            spelt += "%3A";
        } else if (c == '%' && percent) {
            spelt += "%25";
        } else {
            spelt += c;
        }
    }
    return spelt;
}

} // namespace

std::string rule_id_prefix(std::string const& source_prefix)
{
    return spelt_prefix(source_prefix, true);
}

std::vector<std::string> rule_id_prefix_spellings(std::string const& source_prefix)
{
    std::vector<std::string> spellings{rule_id_prefix(source_prefix)};
    for (std::string spelt : {source_prefix, spelt_prefix(source_prefix, false)}) {
        if (std::find(spellings.begin(), spellings.end(), spelt) == spellings.end()) {
            spellings.push_back(std::move(spelt));
        }
    }
    return spellings;
}

} // namespace nox::compiler
