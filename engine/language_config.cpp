/*
 * Turns the entries of a language configuration into what the tokenizer side needs: paths of
 * resource files, one abbreviation pattern and the token map. File lookups try the name as given,
 * then the folders in order, and answer a miss with an empty path. generate_filename alone
 * understands "@latest" and leaves it to latest_version. build_abbreviation_expression compiles
 * what generate_abbreviation_expression has joined, so a faulty list fails here with its file
 * names.
 */
#include "engine/language_config.hpp"

#include "foundation/break_status.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "foundation/logger.hpp"
#include "foundation/path.hpp"
#include "foundation/regex_cache.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/version.hpp"

#include <boost/regex/pattern_except.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace nox::core {

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

// The version of a regular file named "<prefix>@<version><extension>" and
// the number of parts written in its name; false for any other entry.
bool versioned_file(fs::directory_entry const& entry, std::string const& prefix, std::string const& extension,
                    version::Version& found, std::size_t& written_parts)
{
    if (!entry.is_regular_file()) {
        return false;
    }
    fs::path const& path = entry.path();
    // An empty extension accepts files with any ending.
    if (!extension.empty() && path.extension().string() != extension) {
        return false;
    }
    std::string const file_name = path.filename().string();
    if (!string::starts_with(file_name, prefix + "@")) {
        return false;
    }
    std::string const text = version::extract_version(file_name, extension);
    found = version::Version(text);
    // Counted from the text, one more than its dots: "1.2" has one dot and two parts. The caller
    // needs the count to write the name back at the same length.
    written_parts = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.')) + 1;
    return true;
}

fs::path latest_version(std::string const& name, std::string const& stem, std::vector<fs::path> const& folders)
{
    std::string const prefix = stem.substr(0, stem.find("@latest"));
    std::string const extension = fs::path(name).extension().string();
    // The floor of the search: a file must have a version above 0.0.0 to be taken.
    version::Version best("0.0.0");
    std::size_t best_parts = 3;
    fs::path best_folder;
    for (fs::path const& folder : folders) {
        // directory_iterator throws on a folder that is not there, so such folders are passed over
        // first.
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
            version::Version candidate("");
            std::size_t parts = 0;
            // An equal version never replaces the best: the first folder wins.
            if (versioned_file(entry, prefix, extension, candidate, parts) && best < candidate) {
                best = candidate;
                best_parts = parts;
                best_folder = folder;
            }
        }
    }
    // The version is written back with its numbers as parsed ("01.2" becomes
    // "1.2") and as many parts as the file name had.
    std::ostringstream file_name;
    file_name << prefix << "@";
    for (std::size_t i = 0; i < best_parts && i < best.parts().size(); ++i) {
        file_name << (i == 0 ? "" : ".") << best.parts()[i];
    }
    file_name << extension;
    fs::path const candidate = best_folder / file_name.str();
    // The name was rebuilt from numbers and can differ from the file that was met, hence the check
    // before it is returned.
    if (entry_exists(candidate)) {
        NOX_LOG(log_id, wlog::trace, "-- found filename: " << candidate.string() << "for " << name);
        return candidate;
    }
    return {};
}

// One line without the control bytes up to 13 and the blanks around it.
std::string_view trim_line(std::string_view line)
{
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative, count as at
    // most 13 and be trimmed away. The range also covers the '\r' of files with Windows line ends.
    auto const blank = [](char c) { return static_cast<unsigned char>(c) <= 13 || c == ' '; };
    while (!line.empty() && blank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && blank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

filename_generator::filename_generator(std::vector<fs::path> folders, nlohmann::json const& config,
                                       std::string const& language)
    : folders_(std::move(folders)), config_(config), language_(language)
{}

filename_generator::filename_generator(fs::path const& first, fs::path const& second, nlohmann::json const& config,
                                       std::string const& language)
    : folders_{first, second}, config_(config), language_(language)
{}

// Finds the file that the configuration names under the key. The extension plays no part, and a
// missing section gives the empty path whether or not VELMOR_STRICT_CONFIG is set; the variable
// only adds the message.
fs::path filename_generator::operator()(std::string const& /*extension*/, std::string const& key) const
{
    if (!config_.is_object() || !config_.contains(key)) {
        if (std::getenv("VELMOR_STRICT_CONFIG") != nullptr) {
            std::cerr << "-- [language.config] `" << key << "` section missing in config file." << fs::path();
        }
        return {};
    }
    // A value that is not a string throws the JSON library's type error.
    fs::path const file(config_.at(key).get<std::string>());
    if (entry_exists(file)) {
        return file;
    }
    for (fs::path const& folder : folders_) {
        // An absolute file replaces the folder when joined, so the folders cannot redirect it.
        fs::path candidate = folder / file;
        if (entry_exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

fs::path generate_filename(std::string const& name, std::vector<fs::path> const& folders)
{
    NOX_LOG(log_id, wlog::trace, "-- checking filename: " << name);
    // An existing path wins before any version search, even when its own name contains "@latest".
    // A relative name is tried against the working directory here.
    if (entry_exists(name)) {
        NOX_LOG(log_id, wlog::trace, "-- found filename: " << name);
        return fs::path(name);
    }
    // The stem has neither directories nor extension, so "@latest" counts only in the file name
    // itself.
    std::string const stem = fs::path(name).stem().string();
    NOX_LOG(log_id, wlog::trace, "-- stem has @latest version: stem=" << stem);
    if (stem.find("@latest") != std::string::npos) {
        return latest_version(name, stem, folders);
    }
    for (fs::path const& folder : folders) {
        fs::path candidate = folder / name;
        NOX_LOG(log_id, wlog::trace, "-- checking filename: " << candidate);
        if (entry_exists(candidate)) {
            NOX_LOG(log_id, wlog::trace, "-- found filename: " << candidate.string());
            return candidate;
        }
    }
    return {};
}

void test_generate_filename(std::string const& text)
{
    std::cout << "--->>>>>>>>>>" << text << std::endl;
}

// Joins the lines of all files into one alternation: the lines "Mr\.", "# titles" and " Dr\. "
// give "Mr\.|Dr\.". Lines go in as they are, so a '|' within one simply adds alternatives. With no
// usable line the result is empty.
std::string generate_abbreviation_expression(std::vector<std::string> const& files)
{
    std::string expression;
    bool first = true;
    for (std::string const& file : files) {
        // A missing list is only warned about; the other files still count.
        if (!entry_exists(file)) {
            NOX_LOG(log_id, wlog::warning, "Abbreviation file not found: " << file);
            continue;
        }
        std::string const text = nox::file::load(file.c_str());
        std::string_view rest(text);
        while (!rest.empty()) {
            std::size_t const end = rest.find('\n');
            std::string_view const line = trim_line(rest.substr(0, end));
            // Steps over the newline too; a last line without one uses up the rest, which ends the
            // loop.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            // Tested after trimming, so an indented '#' also starts a comment.
            if (line.empty() || line.front() == '#') {
                continue;
            }
            if (!first) {
                expression += '|';
            }
            // Kept across files, so the bar also stands between the last entry of one file and the
            // first of the next.
            first = false;
            expression += line;
        }
    }
    return expression;
}

std::string build_abbreviation_expression(std::vector<std::string> const& files)
{
    std::string expression = generate_abbreviation_expression(files);
    try {
        // The compiled regex is not kept; compiling serves to find syntax errors while the file
        // names are still known.
        qel_regex(expression);
    } catch (boost::regex_error const& error) {
        // Too complex to run is not a syntax fault of the list.
        if (error.code() == boost::regex_constants::error_complexity ||
            error.code() == boost::regex_constants::error_stack) {
            throw;
        }
        std::ostringstream message;
        message << "Could not load regex pattern invalid expression: " << error.what() << "in [";
        for (std::string const& file : files) {
            message << file << ", ";
        }
        message << "]";
        throw Exception(message);
    }
    return expression;
}

// Adds the user's list, "abbr.txt.user" for "abbr.txt", behind the main one. It is optional and so
// checked first, which spares the warning that a missing main list gets.
std::string build_abbreviation_expression(std::string const& file)
{
    std::vector<std::string> files = {file};
    std::string const user_file = file + ".user";
    if (entry_exists(user_file)) {
        files.push_back(user_file);
    }
    return build_abbreviation_expression(files);
}

namespace {

std::string const mapper_format_head = "Invalid config file format in the tokenizer_mapper :\n - file:";

[[noreturn]] void raise_mapper_format(std::string const& file, char const* format)
{
    std::ostringstream message;
    message << mapper_format_head << fs::path(file) << format;
    throw Exception(message);
}

} // namespace

// Starts from the built-in map and adds one pair per string: [200,"a","b"] emplaces (200,"a") and
// (200,"b"). A format error throws, and the partly filled map is lost with it.
icu_detail::TokenMap make_token_map(nlohmann::json const& config, std::string const& file)
{
    static char const first_format[] =
        "\n - Format : \"tokenizer_mapper\" : [ [int,string,...,string],[int,string,...,string] ]";
    static char const later_format[] =
        "\n - Format : \"tokenizer_mapper\" : [ [int,string,...,string],[int,string...,string] ]";
    icu_detail::TokenMap map = icu_detail::init_token_map();
    if (!config.is_object() || !config.contains("tokenizer_mapper")) {
        return map;
    }
    // A scalar here yields itself once and fails the array test below; null yields nothing and
    // leaves the built-in map.
    for (nlohmann::json const& element : config.at("tokenizer_mapper")) {
        // The size is tested before the elements are indexed, since indexing a constant array past
        // its end is undefined.
        if (!element.is_array() || element.size() < 2 || !element[0].is_number_integer() ||
            element[0].get<std::int64_t>() < 0 || !element[1].is_string()) {
            raise_mapper_format(file, first_format);
        }
        auto const status = static_cast<std::int32_t>(element[0].get<std::int64_t>());
        for (std::size_t index = 1; index < element.size(); ++index) {
            if (!element[index].is_string()) {
                raise_mapper_format(file, later_format);
            }
            map.emplace(status, element[index].get<std::string>());
        }
    }
    return map;
}

} // namespace nox::core
