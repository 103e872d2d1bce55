/*
 * Writes rule sources into one temporary folder, has the rule compiler build them into a domain
 * file in another, and reads rule rows back from that file. Sources must be added before
 * compile(), and compile() must run before open().
 */
#include "support/domain_sources.hpp"

#include "compiler/driver/compile_driver.hpp"
#include "core-afst/src/files_store.hpp"

#include <gtest/gtest.h>

namespace velmor_test {

namespace fs = std::filesystem;
namespace ser = nox::afst::serialization;

DomainSources& DomainSources::add(std::string const& name, std::string const& text)
{
    sources_.write(name, text);
    return *this;
}

fs::path const& DomainSources::compile(nlohmann::json options)
{
    // These three keys replace whatever the caller passed under the same names.
    options["domains"] = sources_.path().string();
    options["output_file"] = dom_.string();
    options["force"] = "true";
    answer_ = nlohmann::json::parse(nox::compiler::build_domain(options.dump()));
    // An answer without "return" counts as failure, and so does a reported success that left no
    // file.
    if (answer_.value("return", false) != true || !fs::exists(dom_)) {
        ADD_FAILURE() << "the sources in " << sources_.path() << " did not compile: " << answer_.dump();
    }
    return dom_;
}

std::shared_ptr<sqlite3> DomainSources::open() const
{
    return ser::open_file(dom_);
}

std::shared_ptr<sqlite3> compile_rules(DomainSources& sources, std::string const& text, nlohmann::json options)
{
    sources.add("rules.qel", text).compile(std::move(options));
    return sources.open();
}

std::vector<std::pair<std::string, std::string>> rule_rows(std::shared_ptr<sqlite3> const& db)
{
    std::vector<std::pair<std::string, std::string>> rows;
    // The backslash escapes the underscore, which LIKE would otherwise take as any one character:
    // "rule_7" matches, "rules7" does not.
    ser::foreach_rule(
        db,
        [&](ser::RuleRow const& row) {
            rows.emplace_back(std::get<0>(row), std::get<1>(row));
            return true;
        },
        "rule\\_%", '\\');
    return rows;
}

} // namespace velmor_test
