/*
 * Builds the name in the prefix's own string, appending 36 characters of UUID text and then the
 * suffix; either argument may be empty.
 */
#include "compiler/driver/uniq_name.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace nox::compiler {

std::string generate_uniq_name(std::string prefix, std::string suffix)
{
    boost::uuids::random_generator generator;
    std::string name = std::move(prefix);
    name += boost::uuids::to_string(generator());
    name += suffix;
    return name;
}

} // namespace nox::compiler
