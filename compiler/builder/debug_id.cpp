#include "compiler/builder/debug_id.hpp"

#include "foundation/path.hpp"

namespace nox::compiler {

std::string get_debug_id(std::string const& path)
{
    return std::filesystem::chop_filename(path, 3);
}

} // namespace nox::compiler
