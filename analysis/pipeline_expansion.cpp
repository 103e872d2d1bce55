#include "analysis/pipeline_expansion.hpp"

#include "analysis/component_splitter.hpp"
#include "foundation/exception.hpp"
#include "foundation/logger.hpp"
#include "foundation/string_utils.hpp"

#include <cstddef>
#include <sstream>

namespace nox::pipeline {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// Asks every search folder in order; true for the first that holds a file.
bool search_folders(ComponentSplitter const& splitter, Component& component)
{
    for (fs::path const& folder : splitter.folders) {
        NOX_LOG(log_id, wlog::trace, text::log_prefix_1 << "PATH:" << folder);
        if (splitter.add_identifier(component, folder)) {
            return true;
        }
    }
    return false;
}

json not_found_entry(Component const& component)
{
    bool const language = component.type == language_component;
    json entry = json::object();
    entry[text::original_key] = component.original;
    entry[text::options_key] = component.options;
    entry[text::type_key] = from_component_type_to_string(language ? language_component : domain_component);
    entry[text::exception_type_key] = text::not_found;
    entry[text::exception_msg_key] = language ? "Language component not found." : "Domain component not found.";
    return entry;
}

json resolved_entry(Component const& component)
{
    json entry = json::object();
    entry[text::type_key] = from_component_type_to_string(component.type);
    entry[text::options_key] = component.options;
    entry[text::original_key] = component.original;
    if (component.type == domain_component || component.type == language_component) {
        entry[text::filename_key] = fs::canonical(component.filename).string();
    } else if (component.type == application_component) {
        entry[text::name_key] = component.version.empty() ? component.name : component.name + "@" + component.version;
    }
    return entry;
}

// The error JSON text. Texts from the host may hold bytes that are not UTF-8;
// they are written as U+FFFD so that the error itself still reaches the host.
std::string error_json(std::string const& name, char const* type, char const* message)
{
    json error = json::object();
    error[text::exception_msg_key] = message;
    error[text::exception_type_key] = type;
    error[text::name_key] = name;
    return error.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A description whose parentheses do not pair up is malformed: read as it
// stands, the stray one would silently drop its entry or the entries after
// it. The error names the text from that entry on, which it swallows.
void require_balanced(std::string const& description)
{
    std::size_t entry_start = 0;
    std::ptrdiff_t depth = 0;
    auto const fail = [&](char const* message) {
        throw pipeline_error(message, Component(description.substr(entry_start), "{}"));
    };
    for (std::size_t i = 0; i < description.size(); ++i) {
        char const c = description[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth < 0) {
            fail("Malformed pipeline description: ')' without its '('.");
        } else if (c == ',' && depth == 0) {
            entry_start = i + 1;
        }
    }
    if (depth > 0) {
        fail("Malformed pipeline description: '(' without its ')'.");
    }
}

// How expand_component answered.
enum class Expanded { existing_path, not_found, resolved };

// The entry of one component: the file or folder it names, or the file the
// search folders hold for it; an application is named, not searched.
Expanded expand_component(ComponentSplitter const& splitter, Component& component, json& entry)
{
    NOX_LOG(log_id, wlog::debug, text::log_prefix << "COMPONENT:" << component.original);
    analyze_component(component);
    entry = json::object();
    if (splitter.check_existing_paths(component, entry)) {
        return Expanded::existing_path;
    }
    if (component.type != application_component) {
        bool found = search_folders(splitter, component);
        if (!found && component.version.empty()) {
            component.version = "latest";
            found = search_folders(splitter, component);
        }
        if (!found) {
            entry = not_found_entry(component);
            return Expanded::not_found;
        }
    }
    entry = resolved_entry(component);
    return Expanded::resolved;
}

bool names_a_file(json const& expanded)
{
    return expanded.is_array() && !expanded.empty() && expanded.front().is_object() &&
           !expanded.front().contains(text::exception_msg_key);
}

void write_elements(std::ostream& out, json const& value)
{
    if (value.is_object() || value.is_array()) {
        for (json const& element : value) {
            out << element;
        }
    } else if (!value.is_null()) {
        out << value;
    }
}

} // namespace

json expand2json(std::string const& description, std::vector<fs::path> const& folders, bool allow_file_paths,
                 bool allow_dev, std::string const& default_language)
{
    json result = json::array();
    ComponentSplitter splitter(folders, allow_file_paths, allow_dev, default_language);
    for (Component& component : parse_components(description)) {
        if (component.original.empty()) {
            continue;
        }
        json entry;
        Expanded const how = expand_component(splitter, component, entry);
        // A leading language names the language of the domains after it.
        if (how == Expanded::resolved && result.empty() && component.type == language_component) {
            splitter.default_language = component.name;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

json expand_name2json(std::string const& name, std::vector<fs::path> const& folders, bool allow_file_paths,
                      bool allow_dev, std::string const& default_language)
{
    ComponentSplitter const splitter(folders, allow_file_paths, allow_dev, default_language);
    // A name that a description would cut ("x(1)", "a,b") is first looked
    // for as written: file names may hold these characters.
    if (name.find_first_of("(),") != std::string::npos) {
        Component whole(name, "{}");
        json entry;
        if (expand_component(splitter, whole, entry) != Expanded::not_found && entry.contains(text::filename_key)) {
            return json::array({std::move(entry)});
        }
    }
    json expanded = expand2json(name, folders, allow_file_paths, allow_dev, default_language);
    if (names_a_file(expanded) || name.find('@') == std::string::npos) {
        return expanded;
    }
    // A name whose '@' parts are no version ("a@b@c") may be a plain file
    // name too.
    Component whole(name, "{}");
    analyze_component(whole);
    if (whole.type == application_component) {
        return expanded;
    }
    whole.name = name;
    for (std::string const& extension : whole.extensions) {
        if (nox::string::ends_with(whole.name, extension)) {
            whole.name.resize(whole.name.size() - extension.size());
            break;
        }
    }
    whole.version.clear();
    if (whole.name.empty() || !search_folders(splitter, whole)) {
        return expanded;
    }
    return json::array({resolved_entry(whole)});
}

json expand2json(std::string const& description, std::vector<std::string> const& folders, bool allow_file_paths,
                 bool allow_dev, std::string const& default_language)
{
    return expand2json(description, convert2paths(folders), allow_file_paths, allow_dev, default_language);
}

std::string expand(std::string const& description, std::vector<std::string> const& folders, bool allow_file_paths,
                   bool allow_dev, std::string const& default_language)
{
    try {
        wlog::set_environment_logger();
        NOX_LOG(log_id, wlog::debug, text::log_prefix << "DESCRIPTION:" << description);
        require_balanced(description);
        json const expanded = expand2json(description, folders, allow_file_paths, allow_dev, default_language);
        // Bytes that are not UTF-8 are left out of the answer.
        return expanded.dump(-1, ' ', false, json::error_handler_t::ignore);
    } catch (pipeline_error const& error) {
        throw JSONThrowException(error_json(error.component().original, text::pipeline_error, error.what()));
    } catch (std::exception const& error) {
        throw JSONThrowException(error_json("unknown", text::std_error, error.what()));
    }
}

bool test_expanded_pipeline(json const& value)
{
    std::ostringstream scratch;
    write_elements(scratch, value);
    return true;
}

} // namespace nox::pipeline
