#pragma once
// Compiling a domain's rule sources on behalf of the domain loader, which
// refuses a source folder that does not compile and quotes the compiler.

#include <memory>
#include <sstream>
#include <string>

namespace nox {

class IOptions;

// Runs the rule compiler with the compile options (a JSON object text).
// Answers 0 when the compiler reports success (`message` unchanged);
// otherwise -1, with the compiler's diagnostics printed into `message`, one
// line each (velmor::compiler::display_return_message, error markers
// indented under their lines). The compiler's own exceptions (bad options,
// set-up failures) and the JSON library's errors over a malformed answer
// pass through.
int check_domain_file(std::string const& options, std::string& message);
int check_domain_file(std::stringstream const& options, std::string& message);
// The same with the options as they are (texts that need not be UTF-8).
int check_domain_file(std::shared_ptr<IOptions> const& options, std::string& message);

} // namespace nox
