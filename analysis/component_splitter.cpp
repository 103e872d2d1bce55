/*
 * Finds the file behind one component of a pipeline description. check_existing_paths reads the
 * component's original text as a path and writes its result into a JSON entry; when it answers
 * false, add_identifier looks for the component by name in one search folder and writes what it
 * finds into the component itself. The version chooses between a search for exact file names and a
 * scan of the folder's listing. Both searches ask may_take before they use a path built from the
 * component's texts.
 */
#include "analysis/component_splitter.hpp"

#include "foundation/logger.hpp"
#include "foundation/regex.hpp"
#include "foundation/version.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>
#include <utility>

namespace nox::pipeline {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// Whether rule sources lie directly inside the folder (entries' status
// follows symbolic links).
bool has_qel_source(fs::path const& folder)
{
    for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
        // A folder named "x.qel" does not count, and neither does a file called just ".qel",
        // because std::filesystem takes a leading dot as part of the stem and reports no
        // extension.
        if (entry.is_regular_file() && entry.path().extension() == ".qel") {
            return true;
        }
    }
    return false;
}

// True when the text, read as a path, could leave the folder it is appended
// to: it is absolute or has a ".." part.
bool may_leave_folder(std::string const& relative)
{
    fs::path const path(relative);
    // Parts are compared whole, so "a..b" passes while "a/../b" is reported although it ends up
    // inside; lies_inside settles such cases on the real paths.
    return path.has_root_path() ||
           std::any_of(path.begin(), path.end(), [](fs::path const& part) { return part == ".."; });
}

bool lies_inside(fs::path const& path, fs::path const& folder)
{
    // canonical resolves links and ".." parts and throws when a path does not exist, so both paths
    // must exist here.
    fs::path const inner = fs::canonical(path);
    fs::path const outer = fs::canonical(folder);
    // The comparison goes part by part, not by characters: "/data/ab" is not inside "/data/a",
    // since "ab" and "a" differ as parts. A folder counts as lying inside itself.
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// The text as a pattern that matches exactly it: every character that is an
// operator in Perl syntax gets a backslash.
std::string literal_pattern(std::string const& text)
{
    // For example "v1.2+" becomes "v1\.2\+". A '-' needs no backslash because the text is never
    // placed inside a character set.
    static constexpr std::string_view operators = "\\^$.|?*+()[]{}";
    std::string pattern;
    pattern.reserve(text.size() * 2);
    for (char const c : text) {
        if (operators.find(c) != std::string_view::npos) {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    return pattern;
}

void set_type_from_extension(Component& component, std::string const& extension)
{
    // A type that is already known wins over the extension; only an undetermined one is filled in.
    if (component.type == undetermined_component) {
        component.type = from_extension_to_component(extension);
    }
}

} // namespace

ComponentSplitter::ComponentSplitter(std::vector<fs::path> search_folders, bool allow_file_paths_, bool allow_dev_,
                                     std::string default_language_)
    : folders(std::move(search_folders)), allow_file_paths(allow_file_paths_), allow_dev(allow_dev_),
      default_language(std::move(default_language_))
{}

bool ComponentSplitter::check_existing_paths(Component& component, json& entry) const
{
    fs::path const path(component.original);
    if (!allow_file_paths) {
        // A relative text is resolved against the current directory, so a plain component name
        // raises here too when something of that name exists there. Otherwise the search by name
        // goes on.
        if (fs::exists(path)) {
            throw pipeline_error("Does not have permission for file access.", component);
        }
        return false;
    }
    // One status query serves the three checks below; it follows symbolic links, so a link to a
    // folder is handled as a folder.
    fs::file_status const status = fs::status(path);
    if (!fs::exists(status)) {
        return false;
    }
    // A path streams quoted, with '"' and '\' escaped.
    NOX_LOG(log_id, wlog::trace, text::log_prefix << "EXISTS:" << path);
    if (fs::is_directory(status)) {
        if (!has_qel_source(path)) {
            NOX_LOG(log_id, wlog::trace, text::log_prefix << "Could not find qel files in :" << path);
            return false;
        }
        // A source folder is entered as a domain whatever type the component carries.
        entry[text::type_key] = from_component_type_to_string(domain_component);
        entry[text::options_key] = component.options;
        entry[text::filename_key] = fs::canonical(path).string();
        return true;
    }
    // What is neither folder nor regular file, such as a socket or device, is left to the search
    // by name.
    if (!fs::is_regular_file(status)) {
        return false;
    }
    // Written before the switch so that the "not_supported" answer for applications carries these
    // two keys as well.
    entry[text::original_key] = component.original;
    entry[text::options_key] = component.options;
    switch (component.type) {
    case domain_component:
    case language_component:
        entry[text::type_key] = from_component_type_to_string(component.type);
        entry[text::filename_key] = fs::canonical(path).string();
        return true;
    // The error is reported inside the entry rather than thrown, and the result is still true: the
    // component is settled and must not be searched by name.
    case application_component:
        entry[text::type_key] = from_component_type_to_string(application_component);
        entry[text::exception_type_key] = "not_supported";
        entry[text::exception_msg_key] = "Applications can not be filename.";
        return true;
    default:
        NOX_LOG(log_id, wlog::trace, text::log_prefix << "COMPONENT:" << component.original);
        throw pipeline_error("Unkown Extensions, use one of the following [ .language, .dom, .app ]", component);
    }
}

bool ComponentSplitter::add_identifier(Component& component, fs::path const& folder) const
{
    // Only the exact text "latest" starts the folder scan; an empty version is looked up by the
    // plain name.
    return component.version == "latest" ? find_latest(component, folder) : find_named(component, folder);
}

// The text is tested first, and the real paths are resolved only for a suspicious one. Callers
// check that the candidate exists beforehand, because lies_inside throws on a missing path.
bool ComponentSplitter::may_take(fs::path const& folder, std::string const& relative, fs::path const& candidate) const
{
    // Without file paths, a name must not reach outside the search folder.
    return allow_file_paths || !may_leave_folder(relative) || lies_inside(candidate, folder);
}

bool ComponentSplitter::find_named(Component& component, fs::path const& folder) const
{
    std::string const versioned = component.version.empty() ? component.name : component.name + "@" + component.version;
    // Sets the component's filename only on a hit, so failed attempts leave the component as it
    // was.
    auto const try_candidate = [&](std::string const& relative) {
        std::string const candidate = folder.string() + "/" + relative;
        bool const found = fs::exists(candidate) && may_take(folder, relative, candidate);
        NOX_LOG(log_id, wlog::trace, text::log_prefix_2 << "check:" << candidate << ":" << (found ? "1" : "0"));
        if (found) {
            component.filename = candidate;
        }
        return found;
    };
    for (std::string const& extension : component.extensions) {
        if (!default_language.empty() && try_candidate(default_language + "-" + versioned + extension)) {
            NOX_LOG(log_id, wlog::debug, text::log_prefix_1 << "Found:" << component.filename << ":1");
            // Only a file found under the language prefix tells its language; the plain name below
            // leaves the field untouched.
            if (component.language.empty()) {
                component.language = default_language;
            }
            set_type_from_extension(component, extension);
            return true;
        }
        if (try_candidate(versioned + extension)) {
            NOX_LOG(log_id, wlog::trace, text::log_prefix_1 << "Found:" << component.filename << ":1");
            set_type_from_extension(component, extension);
            return true;
        }
    }
    return false;
}

bool ComponentSplitter::find_latest(Component& component, fs::path const& folder) const
{
    fs::path const listed = component.subdir.empty() ? folder : folder / component.subdir;
    // A missing folder answers false here, which also keeps may_take from resolving a path that
    // does not exist.
    if (!fs::is_directory(listed) || !may_take(folder, component.subdir, listed)) {
        return false;
    }

    // The folder, the default language and the stem are names, matched
    // literally: a folder such as "d (1)" or "v1.2+" must find its own files.
    // The patterns are compiled for this call only, so names from the host do
    // not pile up in the process-wide cache.
    std::string const prefix = literal_pattern((listed / "").string());
    // The group is optional, so files with and without the prefix both match, and it does not
    // capture, so the version stays group 1.
    std::string const language_part = default_language.empty() ? "" : "(?:" + literal_pattern(default_language) + "-)?";
    std::string const stem = literal_pattern(component.stem);
    std::vector<Regex> patterns;
    patterns.reserve(component.extensions.size());
    for (std::string const& extension : component.extensions) {
        std::string const pattern = prefix + language_part + stem + "(?:@(.*))?" + literal_pattern(extension);
        NOX_LOG(log_id, wlog::trace, text::log_prefix_2 << "Pattern:" << pattern);
        patterns.emplace_back(pattern);
    }

    version::Version best("0.0.0");
    for (fs::directory_entry const& entry : fs::directory_iterator(listed)) {
        fs::path const extension = entry.path().extension();
        // Other extensions are skipped here even when the component lists them.
        if ((extension != text::dom_extension && extension != text::language_extension) || !entry.is_regular_file()) {
            continue;
        }
        std::string const path = entry.path().string();
        SMatch match;
        // The patterns stand in the order of the component's extensions; the first that matches
        // leaves its groups in match.
        auto const matching = std::find_if(patterns.begin(), patterns.end(),
                                           [&](Regex const& pattern) { return pattern.regex_match(path, match); });
        if (matching == patterns.end()) {
            continue;
        }
        NOX_LOG(log_id, wlog::trace, text::log_prefix_3 << "  CANDIDATE:" << path);
        std::string const found_version = match.size() > 1 ? match[1].str : std::string();
        if (found_version.empty()) {
            component.version.clear();
            component.filename = path;
        } else if (found_version == "dev") {
            // An allowed "dev" file ends the scan at once and replaces whatever was chosen before;
            // one that is not allowed is passed over and changes nothing.
            if (allow_dev) {
                component.version = found_version;
                component.filename = path;
                break;
            }
        } else if (version::Version const candidate(found_version); candidate > best) {
            // Equal versions compare greater: the one listed last wins.
            best = candidate;
            // The "latest" that was asked for is replaced by the version actually found.
            component.version = found_version;
            component.filename = path;
        }
    }

    // The filename doubles as the sign of success, so it must be empty when the search begins.
    if (component.filename.empty()) {
        return false;
    }
    NOX_LOG(log_id, wlog::debug, text::log_prefix_1 << "Found " << component.filename);
    set_type_from_extension(component, fs::path(component.filename).extension().string());
    // Unlike in find_named, the default language is entered even when the chosen file has no
    // language prefix.
    if (component.language.empty()) {
        component.language = default_language;
    }
    return true;
}

} // namespace nox::pipeline
