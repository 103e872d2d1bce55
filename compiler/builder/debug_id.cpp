#include "compiler/builder/debug_id.hpp"

#include "foundation/path.hpp"

#include <utf8.h>

#include <iterator>

namespace nox::compiler {

std::string get_debug_id(std::string const& path)
{
    std::string id = std::filesystem::chop_filename(path, 3);
    // The id is written into rule attributes and reports, which must be
    // UTF-8: a folder name that is not has its bad bytes as U+FFFD.
    if (utf8::is_valid(id.begin(), id.end())) {
        return id;
    }
    std::string valid;
    utf8::replace_invalid(id.begin(), id.end(), std::back_inserter(valid));
    return valid;
}

std::string rule_id_prefix(std::string const& source_prefix)
{
    std::string spelt;
    spelt.reserve(source_prefix.size());
    for (char const c : source_prefix) {
        if (c == ':') {
            spelt += "%3A";
        } else {
            spelt += c;
        }
    }
    return spelt;
}

} // namespace nox::compiler
