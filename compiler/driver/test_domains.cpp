#include "compiler/driver/test_domains.hpp"

#include "compiler/driver/blackboard.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"

#include <nlohmann/json.hpp>

namespace nox {

std::vector<velmor::domain::Domain> make_domain_collection(velmor::engine::Engine const& engine,
                                                           std::vector<std::string> const& names,
                                                           velmor::common::OptionMap const& options)
{
    std::vector<velmor::domain::Domain> domains;
    domains.reserve(names.size());
    for (std::string const& name : names) {
        velmor::common::OptionMap named = options;
        named["name"] = name;
        domains.emplace_back(velmor::domain::wrapper_nox_api_load_domain(engine, name, options), engine,
                             std::move(named));
    }
    return domains;
}

std::vector<velmor::domain::Domain> make_domain_collection(velmor::engine::Engine const& engine,
                                                           std::string const& names,
                                                           velmor::common::OptionMap const& options)
{
    // The list form cuts at every comma: two in a row name an empty domain.
    return make_domain_collection(engine, nox::string::split_vector(names, ",", false), options);
}

} // namespace nox

namespace nox::compiler {

namespace {

using nlohmann::json;

// The member `key`; an object without it is an error naming the domain, a
// value that is no object the JSON library's type error.
json const& required(json const& value, char const* key, std::string const& domain)
{
    if (!value.is_object()) {
        return value[key];
    }
    auto const found = value.find(key);
    if (found == value.end()) {
        raise("The information of domain '" + domain + "' has no \"" + key + "\".");
    }
    return *found;
}

// The texts of the array `key` of `value`, when `value` is an object
// holding it.
void add_texts(json const& value, char const* key, std::set<std::string>& into)
{
    if (!value.is_object()) {
        return;
    }
    auto const found = value.find(key);
    if (found == value.end()) {
        return;
    }
    for (json const& text : *found) {
        into.insert(text.get<std::string>());
    }
}

} // namespace

velmor::analyzer::Analyzer make_analyzer(Blackboard const& blackboard)
{
    velmor::common::OptionMap engine_options{{"language", "auto"}};
    std::string language;
    if (blackboard.options) {
        // The tests read the data the compilation reads.
        std::string zorvik = blackboard.options->get("zorvik", "");
        if (!zorvik.empty()) {
            engine_options.emplace("zorvik", std::move(zorvik));
        }
        language = blackboard.options->get("language", "");
    }
    if (language == "generic") {
        language = "english";
    }
    velmor::engine::Engine const engine(engine_options);
    return velmor::analyzer::Analyzer(engine, {{"language", language},
                                               {"dbg", "rule_info"},
                                               {"initial_lower_casing", "false"},
                                               {"annotation_filter", "__compiler__"}});
}

std::vector<velmor::domain::Domain> make_test_domain_collection(Blackboard& blackboard)
{
    blackboard.test_domains.push_back(blackboard.domain_filename);
    if (!blackboard.engine) {
        return {};
    }
    return make_domain_collection(*blackboard.engine, blackboard.test_domains, {{"annotation_filter", ".*"}});
}

std::set<std::string> make_available_concept(std::vector<velmor::domain::Domain> const& domains)
{
    std::set<std::string> concepts{"Sentence"};
    std::set<std::string> files;
    for (velmor::domain::Domain const& domain : domains) {
        add_available(domain, files, concepts);
    }
    return concepts;
}

void add_available(velmor::domain::Domain const& domain, std::set<std::string>& files, std::set<std::string>& concepts)
{
    nox_exception error = velmor::common::cleared_error();
    char const* const text = nox_api_domain_info(domain.handle(), &error);
    velmor::common::handle_exception(error);
    json const info = json::parse(text != nullptr ? text : "");

    auto const name = domain.options().find("name");
    std::string const domain_name = name != domain.options().end() ? name->second : std::string();
    json const& dom = required(info, "dom", domain_name);
    if (!files.insert(required(dom, "dom_filename", domain_name).get<std::string>()).second) {
        return;
    }
    add_texts(dom, "concepts", concepts);
    auto const dom_info = info.find("dom_info");
    if (dom_info == info.end()) {
        return;
    }
    add_texts(*dom_info, "imports", concepts);
    if (!dom_info->is_object() || !dom_info->contains("dependencies")) {
        return;
    }
    // The dependencies are the database files the engine resolved them to
    // when it loaded the domain (its run order, the domain's own file
    // among them), as a run finds them: a relative name beside the domain
    // that names it, then in the data folders, never in the working
    // directory. Loaded by those files through the engine of the domain
    // under test; released when their step ends.
    auto const order = dom.find("run_order");
    if (order == dom.end()) {
        return;
    }
    for (json const& file : *order) {
        std::string const dependency_file = file.get<std::string>();
        if (files.count(dependency_file) != 0) {
            continue;
        }
        velmor::domain::Domain const loaded(
            velmor::domain::wrapper_nox_api_load_domain(domain.engine(), dependency_file, {}), domain.engine(),
            {{"name", dependency_file}});
        add_available(loaded, files, concepts);
    }
}

} // namespace nox::compiler
