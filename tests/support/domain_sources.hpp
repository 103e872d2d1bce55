#pragma once
// Rule sources compiled into a domain file the way a user compiles them:
// the ".qel" texts are written into a temporary folder and built with the
// rule compiler (build_domain); the ".dom" it writes is what the runtime's
// tests load. A compilation that reports failure fails the test with the
// compiler's answer.

#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

class DomainSources {
public:
    // Adds (or replaces) the source `name` (a ".qel" file name).
    DomainSources& add(std::string const& name, std::string const& text);

    // Compiles the sources into domain.dom of a folder of its own; `options`
    // are added to the compile request (for instance "language" and the
    // language folder). Returns the domain file; on a failed compilation the
    // test fails (ADD_FAILURE, with the answer) and the path may not exist.
    std::filesystem::path const& compile(nlohmann::json options = nlohmann::json::object());

    // The domain file, opened read-write (compile first).
    std::shared_ptr<sqlite3> open() const;

    std::filesystem::path const& dom() const { return dom_; }
    nlohmann::json const& answer() const { return answer_; }
    std::filesystem::path const& folder() const { return sources_.path(); }

private:
    TempDir sources_;
    TempDir out_;
    std::filesystem::path dom_ = out_.path() / "domain.dom";
    nlohmann::json answer_;
};

// One source compiled: the domain file of `sources` (kept alive by the
// caller).
std::shared_ptr<sqlite3> compile_rules(DomainSources& sources, std::string const& text,
                                       nlohmann::json options = nlohmann::json::object());

// The (key, attribute text) of every "rule_" row, in key order.
std::vector<std::pair<std::string, std::string>> rule_rows(std::shared_ptr<sqlite3> const& db);

} // namespace velmor_test
