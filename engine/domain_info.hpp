#pragma once
// Domain information files (".dom_info", JSON beside a compiled domain with
// the same stem; "domain.dom_info" beside "domain.dom" in a domain folder),
// the resolution of a domain name to its files, and the listings of a
// domain's concepts. None of these keeps state between calls or takes a lock.
//
// Information files come from outside: a file that is no valid JSON fails
// with the JSON library's parse error, one nested deeper than
// `max_dom_info_depth` with nox::Exception; a name where a text is required
// fails with the JSON library's type error.

#include "document/output_filter.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nox::core {

// Deepest nesting of arrays and objects accepted in an information file.
inline constexpr int max_dom_info_depth = 512;

// The information object of a domain: {"dom": {"dom_filename", and
// "dom_info_filename" when known}, "dom_info": the parsed file or null}. A
// folder name stands for its "domain.dom" and "domain.dom_info"; any other
// name is resolved as a one-component pipeline over `folders`. Throws
// nox::Exception "Domain file not found. <name>" when it cannot be resolved.
nlohmann::json get_domain_info(std::string const& name, std::vector<std::filesystem::path> const& folders);

// The JSON library's type error about the member `key` of the information
// file `file`, its text naming both.
nlohmann::json::type_error dom_info_type_error(nlohmann::json::type_error const& error, std::string const& file,
                                               char const* key);

// Runs one read of the member `key` of the information file `file`: its type
// error names the key and the file.
template <typename Read>
decltype(auto) read_dom_info_key(std::string const& file, char const* key, Read&& read)
{
    try {
        return read();
    } catch (nlohmann::json::type_error const& error) {
        throw dom_info_type_error(error, file, key);
    }
}

// The "dom_info_filename" of an information object; empty when it has none.
std::string dom_info_file_of(nlohmann::json const& info);

// Parses the information file into "dom_info", records it as
// "dom_info_filename" and sets "dom_filename" to the ".dom" file beside it
// (an existing "dom_filename" keeps its stem and gets the ".dom" extension).
void add_dom_info_from_file(std::string const& file_name, nlohmann::json& info);

// The information file beside a domain database (its extension replaced by
// ".dom_info"), without surrounding white space and control bytes: null
// when nothing is left. An empty pointer, with a warning, when there is no
// such file.
std::shared_ptr<nlohmann::json> load_dom_info(std::string const& domain_file);

// `name` itself when a file or folder of that name exists, otherwise the
// "dom_filename" that get_domain_info resolves.
std::string get_domain_filename(std::string const& name, std::vector<std::filesystem::path> const& folders);

// The concepts declared in an information object's "dom_info", led by
// "Sentence"; no names when none are declared. "concepts" may be an array
// of names or one text of comma-separated names.
std::shared_ptr<OutputFilter> get_dom_info_concepts(std::shared_ptr<nlohmann::json> const& info);
// The concepts declared in the information file beside a domain database
// (no "Sentence").
std::shared_ptr<OutputFilter> get_dom_info_concepts(std::string const& domain_file);

// The declared concepts and every capture-group name of the database, in
// ascending byte order. With `drop_internal`, database names beginning with
// '_', '$' or "::qel::" are left out. A domain folder stands for its
// "domain.dom". Throws nox::Exception "Cannot open domain file:<name>" when
// no such file exists, and the file store's exception for a database that
// cannot be opened.
std::vector<std::string> get_domain_concepts(std::string const& domain_file, bool drop_internal);

// The names as an output filter (not built); an empty pointer when there are
// none.
std::shared_ptr<OutputFilter> output_filter_of(std::vector<std::string> const& names);

// The concepts of get_domain_concepts(domain_file, true) as an output filter
// (not built); an empty pointer when there are none.
std::shared_ptr<OutputFilter> get_output_filter(std::string const& domain_file);

// The union of the concepts of comma-separated domain names resolved in the
// default language-data folder: a domain's declared concepts when its
// information file declares any, else its database's capture-group names.
// Sorted byte-wise.
std::vector<std::string> get_domain_list_concepts(char const* names, bool drop_internal);
std::vector<std::string> get_domain_list_concepts(std::string const& names, bool drop_internal);
// The same for one domain whose name is taken whole: a file name holding ','
// is not split.
std::vector<std::string> get_domain_file_list_concepts(std::string const& domain, bool drop_internal);

} // namespace nox::core
