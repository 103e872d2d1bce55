#include "api/domain_check.hpp"

#include "compiler/driver/compile_driver.hpp"

#include <nlohmann/json.hpp>

namespace nox {

int check_domain_file(std::string const& options, std::string& message)
{
    char const* const answer = compiler::build_domain(options);
    if (answer == nullptr) {
        message.clear();
        return -1;
    }
    auto const parsed = nlohmann::json::parse(answer);
    auto const result = parsed.find("return");
    if (result != parsed.end() && result->get<bool>()) {
        return 0;
    }
    message = answer;
    return -1;
}

int check_domain_file(std::stringstream const& options, std::string& message)
{
    return check_domain_file(options.str(), message);
}

} // namespace nox
