#pragma once
// Pipeline descriptions: "english,entities@1.2({\"cache\":false}),tools.app"
// names a language, domains and applications, each with an option text. This
// unit splits a description into components, takes each component's name
// apart (folder, language prefix, stem, version, extension) and turns folder
// texts into search folders. The files themselves are found by
// ComponentSplitter (component_splitter.hpp).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace nox::pipeline {

// Component types; the index into the two tables below.
enum ComponentType : int {
    undetermined_component = 0,
    domain_component = 1,
    language_component = 2,
    application_component = 3,
};

// Fixed texts of the expanded-pipeline JSON and of the expansion's log.
namespace text {
inline constexpr char const dom_extension[] = ".dom";
inline constexpr char const language_extension[] = ".language";
inline constexpr char const app_extension[] = ".app";
inline constexpr char const type_key[] = "type";
inline constexpr char const name_key[] = "name";
inline constexpr char const original_key[] = "original";
inline constexpr char const options_key[] = "options";
inline constexpr char const filename_key[] = "filename";
inline constexpr char const exception_type_key[] = "exception_type";
inline constexpr char const exception_msg_key[] = "exception_msg";
inline constexpr char const not_found[] = "not_found";
inline constexpr char const pipeline_error[] = "pipeline_error";
inline constexpr char const std_error[] = "std";
// Log prefixes, one per nesting level of the search.
inline constexpr char const log_prefix[] = "[PIPELINE] ";
inline constexpr char const log_prefix_1[] = "[PIPELINE]   -- ";
inline constexpr char const log_prefix_2[] = "[PIPELINE]     -- ";
inline constexpr char const log_prefix_3[] = "[PIPELINE]       -- ";
} // namespace text

// Type names "", "domain", "language", "app".
extern std::vector<std::string> const from_component_type_to_string_names;
// File extensions "", ".dom", ".language", ".app".
extern std::vector<std::string> const from_extension_string_to_component_type;

// One entry of a description.
struct Component {
    Component(std::string original_text, std::string option_text);

    std::string original;                // the entry outside its options, as written
    std::string options;                 // the text between the outer parentheses, "{}" when none
    std::string name;                    // `original` less version and extension
    std::string stem;                    // the file-name part of `name`
    std::string subdir;                  // the folder part of `name`, without the final '/'
    std::string version;                 // numbers, "latest", "dev" or empty
    std::string language;                // language prefix of the name, or the default language
    std::vector<std::string> extensions; // extensions to search, preferred first
    int type = undetermined_component;
    std::string filename; // the file found for the component
};

// The error of one component; carries a copy of it.
class pipeline_error : public std::runtime_error {
public:
    pipeline_error(std::string const& message, Component const& component);

    Component const& component() const { return component_; }

private:
    Component component_;
};

// The entries of a description in the order written. Entries are separated
// by ',' outside parentheses; an entry's options are the text inside its
// outer parentheses. Unbalanced parentheses never fail: a ')' without a '('
// drives the nesting below zero and everything after it is skipped until a
// '(' brings it back. Linear in the text.
std::vector<Component> parse_components(std::string const& text);

// Fills type, extensions, name, version, subdir, stem and language from
// `original`. The language prefix stays inside `name` and `stem`.
void analyze_component(Component& component);

// The type's name; throws std::out_of_range for a type outside 0 to 3.
std::string const& from_component_type_to_string(int type);
// The type whose extension equals `extension` ("" gives 0), else -1.
int from_extension_to_component(std::string const& extension);

// "[]", or the names as "['a','b']" (nothing escaped).
std::string pipeline2str(std::vector<std::string> const& names);

// The canonical form of every folder text that exists, in input order. A
// text ending in "zorvik" (language-data package) adds its "velmor"
// sub-folder at the end when that exists and no text ends in "/velmor".
// Lets a file-system refusal through as std::filesystem::filesystem_error.
std::vector<std::filesystem::path> convert2paths(std::vector<std::string> const& folders);

} // namespace nox::pipeline
