/*
 * Reports an unknown label kind on standard output, and runs the attribute test so that a failing
 * regular expression surfaces as an Exception naming the rule.
 */
#include "runtime/match_steps.hpp"

#include "foundation/exception.hpp"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace nox::matcher::steps {

void report_invalid_kind(std::uint32_t kind)
{
    // Back to decimal, since std::hex would stick to std::cout for later output.
    std::cout << "invalid id_type: " << std::hex << kind << std::dec << '\n' << std::flush;
}

bool attribute_test_of(std::string const& rule_id, AttributeCondition const& condition, Concept const* remembered,
                       StateStack const& stack)
{
    try {
        return attribute_test(condition, remembered, stack);
    } catch (Exception const&) {
        // Caught first, so an Exception leaves without a rule id added.
        throw;
    } catch (std::runtime_error const& error) {
        // The regular expression library's errors (a complexity limit reached).
        std::ostringstream message;
        message << error.what() << " [rule " << rule_id << "]";
        throw Exception(message);
    }
}

} // namespace nox::matcher::steps
