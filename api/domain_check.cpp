/*
 * Runs the domain compiler on options given as text, stream or object, collecting its printed
 * diagnostics in a local stream so that the caller's message is replaced only on a nonzero answer.
 */
#include "api/domain_check.hpp"

#include "compiler/driver/compile_driver.hpp"
#include "velmor_compiler.hpp"

namespace nox {

int check_domain_file(std::string const& options, std::string& message)
{
    std::ostringstream printed;
    int const answer = velmor::compiler::display_return_message(compiler::build_domain(options), printed, true);
    if (answer != 0) {
        message = printed.str();
    }
    return answer;
}

int check_domain_file(std::stringstream const& options, std::string& message)
{
    // str() yields the stream's whole buffer, even if part of it has already been read.
    return check_domain_file(options.str(), message);
}

int check_domain_file(std::shared_ptr<IOptions> const& options, std::string& message)
{
    std::ostringstream printed;
    int const answer = velmor::compiler::display_return_message(compiler::build_domain_(options), printed, true);
    if (answer != 0) {
        message = printed.str();
    }
    return answer;
}

} // namespace nox
