/*
 * Resolves a domain name to its database and its information file, and gathers the concept names
 * the two hold. get_domain_info builds the information object and has add_dom_info_from_file fill
 * it from the parsed JSON, while load_dom_info reads the file straight from a database path. The
 * listings turn a folder into its database through listed_file, read the declared names, and then
 * add the capture-group names of the database or use them as a fallback. Missing or oddly shaped
 * objects yield no names, but a concept name of the wrong type raises a type error naming key and
 * file.
 */
#include "engine/domain_info.hpp"

#include "analysis/component_splitter.hpp"
#include "analysis/pipeline_component.hpp"
#include "analysis/pipeline_expansion.hpp"
#include "core-afst/src/files_store.hpp"
#include "engine/domain_info_keys.hpp"
#include "engine/domain_readers.hpp"
#include "engine/paths.hpp"
#include "foundation/exception.hpp"
#include "foundation/file.hpp"
#include "foundation/logger.hpp"
#include "foundation/string_utils.hpp"

#include <set>
#include <sstream>

namespace nox::core {

namespace fs = std::filesystem;
namespace key = dom_info_key;
using nlohmann::json;

namespace {

constexpr auto log_id = wlog::runtime_logger_id;

constexpr char domain_file_name[] = "domain.dom";
constexpr char domain_info_file_name[] = "domain.dom_info";
// The dot is part of the text because get_domain_info compares it with fs::path::extension(),
// which returns the dot too.
constexpr char dom_extension[] = ".dom";
constexpr char dom_info_extension[] = ".dom_info";
constexpr char sentence_concept[] = "Sentence";
constexpr char function_prefix[] = "qel::";
// Matches "::qel::" as well, so the two prefixes together cover both spellings of a built-in
// function.
constexpr char plugin_prefix[] = "::";

// The text of a member; a missing member fails like a null one, with the JSON
// library's type error.
std::string text_member(json const& object, char const* name)
{
    static json const missing;
    auto const it = object.find(name);
    // Both arms are const lvalues, so no JSON value is copied before the text is taken.
    return (it == object.end() ? missing : *it).get<std::string>();
}

std::string with_extension(std::string const& file_name, char const* extension)
{
    // Replaces from the last dot of the file name on: "a/b.c.dom" with ".dom_info" gives
    // "a/b.c.dom_info". A name without an extension gets one appended.
    return fs::path(file_name).replace_extension(extension).string();
}

// Parses an information file, refusing nesting deeper than
// max_dom_info_depth while parsing: the parser itself copes with any depth,
// but writing such a value back (as the host receives it) recurses once per
// level.
json parse_dom_info(std::string const& text, std::string const& file_name)
{
    // The library reports depth 0 for the outermost value, so the 512th level opens at depth 511
    // and passes, and the next one, at 512, throws. Only opening events are tested, before
    // anything is stored at that level.
    json::parser_callback_t const limit = [&file_name](int depth, json::parse_event_t event, json&) {
        bool const opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= max_dom_info_depth) {
            std::ostringstream message;
            message << "Domain info file nested deeper than " << max_dom_info_depth << " levels: " << file_name;
            throw Exception(message);
        }
        // True keeps the value; false would silently drop it from the result.
        return true;
    };
    try {
        return json::parse(text, limit);
    } catch (json::parse_error const& error) {
        // The parser's text says where, not in which file: named here, after
        // the library's "[json.exception.parse_error.N] parse error".
        std::string detail = error.what();
        std::string const head = "parse error";
        if (auto const at = detail.find(head); at != std::string::npos) {
            detail.erase(0, at + head.size());
        }
        // The library's error id is kept. Byte position 0 keeps the library from writing a
        // position of its own before the file name, as the detail already has one.
        throw json::parse_error::create(error.id, 0, "domain information file " + file_name + detail, nullptr);
    }
}

bool is_trimmed_byte(char c)
{
    // Without the cast, bytes of 0x80 and above would be negative where char is signed, and UTF-8
    // letters at the ends of a text would be trimmed away.
    auto const byte = static_cast<unsigned char>(c);
    return byte <= 0x0D || byte == ' ';
}

std::string trimmed(std::string const& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && is_trimmed_byte(text[first])) {
        ++first;
    }
    // The bound is `first`, not 0, so a text of nothing but trimmed bytes ends with both positions
    // equal and gives an empty string.
    while (last > first && is_trimmed_byte(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// Adds the names of a "concepts" value: one text of comma-separated names,
// or the elements of an array (each a text).
void add_concepts(OutputFilter& filter, json const& concepts)
{
    // The set drops repeated names and adds them in byte order, whereas an array below is added in
    // the order of the file.
    if (concepts.is_string()) {
        std::set<std::string> names;
        string::split_set(names, concepts.get<std::string>(), ',');
        for (std::string const& name : names) {
            filter.add(name);
        }
        return;
    }
    // A null value has no elements and adds nothing. A number or boolean iterates as a single
    // element, so it fails in get with the type error that read_dom_info_key then completes.
    for (json const& element : concepts) {
        filter.add(element.get<std::string>());
    }
}

// Names the compiler makes for its own use, and the functions rules assign
// to: built-in ("qel::delete", "::qel::delete") and plug-in
// ("::plugin::module::function") ones.
bool is_internal_concept(std::string const& name)
{
    // Wider than the '$' test of the database readers: a leading '_' counts too. The empty check
    // must come first, as front() on an empty string is undefined.
    return (!name.empty() && (name.front() == '_' || name.front() == '$')) ||
           string::starts_with(name, function_prefix) || string::starts_with(name, plugin_prefix);
}

// In a listing, a domain folder stands for its database.
std::string listed_file(std::string const& name)
{
    // With an error code, a name that cannot be examined counts as no folder and is returned
    // unchanged, leaving the failure to the caller's existence check.
    std::error_code error;
    if (fs::is_directory(name, error)) {
        return (fs::path(name) / domain_file_name).string();
    }
    return name;
}

[[noreturn]] void cannot_open(std::string const& file_name)
{
    std::ostringstream message;
    message << "Cannot open domain file:" << file_name;
    throw Exception(message);
}

// Adds the database's capture-group names.
void add_database_concepts(std::string const& file_name, bool drop_internal, std::set<std::string>& names)
{
    auto const db = afst::serialization::open_file(file_name);
    // Asks for the '$' names too, so that drop_internal alone decides here what is left out. The
    // map holds one name per id.
    for (auto const& [id, name] : load_capture_groups_pairs(db, true)) {
        if (!drop_internal || !is_internal_concept(name)) {
            names.insert(name);
        }
    }
}

// The expansion entries of a name that is the path of an existing file, taken
// whole: read as a pipeline description, a bracket in it would open options.
json existing_file_entries(std::string const& path)
{
    pipeline::Component component(path, "{}");
    pipeline::analyze_component(component);
    json entry = json::object();
    json entries = json::array();
    // When the check fails the array stays empty, which get_domain_info reports as "Domain file
    // not found."
    if (pipeline::ComponentSplitter({}, true, false, "").check_existing_paths(component, entry)) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

// Both members start as null, and "dom" becomes an object at the first write to one of its keys.
// "dom_info" stays null when there is no information file, so readers must expect that.
json get_domain_info(std::string const& name, std::vector<fs::path> const& folders)
{
    json info = json::object();
    info[key::dom] = nullptr;
    info[key::dom_info] = nullptr;

    std::error_code error;
    if (fs::is_directory(name, error)) {
        if (!fs::exists(name, error)) {
            std::ostringstream message;
            message << "Cannot load domain folder " << name;
            throw Exception(message);
        }
        std::string const info_file = (fs::path(name) / domain_info_file_name).string();
        // Both names are recorded for a folder whether or not the files exist; callers that need
        // the database have to check for it.
        info[key::dom][key::dom_info_filename] = info_file;
        info[key::dom][key::dom_filename] = (fs::path(name) / domain_file_name).string();
        if (fs::exists(info_file, error)) {
            add_dom_info_from_file(info_file, info);
        }
        return info;
    }

    // A fifo or device is there but is no file to read (opening a fifo would
    // wait for a writer).
    if (auto const status = fs::status(name, error); !error && fs::exists(status) && !fs::is_regular_file(status)) {
        std::ostringstream message;
        message << "Domain file " << name << " is not a regular file";
        throw Exception(message);
    }
    // An existing file bypasses the pipeline parser, so its name may hold brackets; any other name
    // is searched for in `folders`.
    json const expanded = fs::is_regular_file(name, error) ? existing_file_entries(name)
                                                           : pipeline::expand_name2json(name, folders, true, false, "");
    // Expansion can report failure inside its result instead of throwing, so the first entry is
    // checked for an exception message before its file name is read.
    if (!expanded.is_array() || expanded.empty() || expanded.front().contains(pipeline::text::exception_msg_key)) {
        std::ostringstream message;
        message << "Domain file not found. " << name;
        throw Exception(message);
    }
    std::string const file_name = text_member(expanded.front(), pipeline::text::filename_key);
    info[key::dom][key::dom_filename] = file_name;
    // Other extensions get no information file: for "x.bin" no "x.dom_info" is looked up, and
    // "dom_info" stays null.
    if (fs::path(file_name).extension() == dom_extension) {
        std::string const info_file = with_extension(file_name, dom_info_extension);
        if (fs::is_regular_file(info_file, error)) {
            add_dom_info_from_file(info_file, info);
        }
    }
    return info;
}

// Turns "[json.exception.type_error.302] type must be string, but is null" into the same text
// followed by (key "concepts" of a/x.dom_info). The old prefix is cut because create() writes it
// again from the id.
json::type_error dom_info_type_error(json::type_error const& error, std::string const& file, char const* key)
{
    std::string text = error.what();
    // The library's own "[json.exception.type_error.N] " is made anew.
    if (auto const end = text.find("] "); text.rfind("[json.exception.", 0) == 0 && end != std::string::npos) {
        text.erase(0, end + 2);
    }
    text += std::string(" (key \"") + key + "\" of " + (file.empty() ? "the domain information" : file) + ")";
    return json::type_error::create(error.id, text, nullptr);
}

// Checks each level instead of throwing, since its result only serves to name the file in an error
// text.
std::string dom_info_file_of(json const& info)
{
    if (!info.is_object()) {
        return {};
    }
    auto const dom = info.find(key::dom);
    if (dom == info.end() || !dom->is_object()) {
        return {};
    }
    auto const file = dom->find(key::dom_info_filename);
    return file != dom->end() && file->is_string() ? file->get<std::string>() : std::string();
}

void add_dom_info_from_file(std::string const& file_name, json& info)
{
    // Parsing comes before any change to `info`, so a file that fails to load or parse leaves the
    // object as it was.
    json parsed = parse_dom_info(file::load(file_name.c_str()), file_name);
    info[key::dom_info] = std::move(parsed);
    json& dom = info[key::dom];
    dom[key::dom_info_filename] = file_name;
    if (!dom.contains(key::dom_filename)) {
        dom[key::dom_filename] = with_extension(file_name, dom_extension);
    } else {
        // Keeps the folder and stem of the recorded database, which may differ from those of the
        // information file.
        dom[key::dom_filename] = with_extension(text_member(dom, key::dom_filename), dom_extension);
    }
}

// Three outcomes to tell apart: an empty pointer for no file, a pointer to null for a blank file,
// and a pointer to the parsed value otherwise.
std::shared_ptr<json> load_dom_info(std::string const& domain_file)
{
    std::string const info_file = with_extension(domain_file, dom_info_extension);
    std::error_code error;
    if (!fs::exists(info_file, error)) {
        NOX_LOG(log_id, wlog::warning, "Domain info file NOT FOUND: " << info_file);
        return nullptr;
    }
    std::string const text = trimmed(file::load(info_file.c_str()));
    // Caught before parsing, because the JSON parser rejects empty input.
    if (text.empty()) {
        return std::make_shared<json>();
    }
    return std::make_shared<json>(parse_dom_info(text, info_file));
}

std::string get_domain_filename(std::string const& name, std::vector<fs::path> const& folders)
{
    std::error_code error;
    // An existing name returns at once, without reading any information file. A folder comes back
    // as the folder itself, so callers that need the database pass the result through listed_file.
    if (fs::exists(name, error)) {
        return name;
    }
    json const info = get_domain_info(name, folders);
    return text_member(info[key::dom], key::dom_filename);
}

std::shared_ptr<OutputFilter> get_dom_info_concepts(std::shared_ptr<json> const& info)
{
    auto filter = std::make_shared<OutputFilter>();
    if (!info || !info->is_object()) {
        return filter;
    }
    auto const file = info->find(key::dom_info);
    if (file == info->end() || !file->is_object()) {
        return filter;
    }
    auto const concepts = file->find(key::concepts);
    if (concepts == file->end()) {
        return filter;
    }
    // Added once the "concepts" key is present, even if its value turns out to be empty; without
    // the key the filter stays empty.
    filter->add(sentence_concept);
    read_dom_info_key(dom_info_file_of(*info), key::concepts, [&] { add_concepts(*filter, *concepts); });
    return filter;
}

std::shared_ptr<OutputFilter> get_dom_info_concepts(std::string const& domain_file)
{
    auto filter = std::make_shared<OutputFilter>();
    auto const info = load_dom_info(domain_file);
    if (!info || !info->is_object()) {
        return filter;
    }
    // Here `info` is the parsed file itself, so "concepts" sits at the top level and not under
    // "dom_info".
    auto const concepts = info->find(key::concepts);
    if (concepts != info->end()) {
        read_dom_info_key(with_extension(domain_file, dom_info_extension), key::concepts,
                          [&] { add_concepts(*filter, *concepts); });
    }
    return filter;
}

std::vector<std::string> get_domain_concepts(std::string const& domain_file, bool drop_internal)
{
    std::string const file_name = listed_file(domain_file);
    std::error_code error;
    if (!fs::exists(file_name, error)) {
        cannot_open(file_name);
    }
    auto const declared = get_dom_info_concepts(file_name);
    // Declared names go in whatever drop_internal says; it applies to database names only. The set
    // merges names found in both places and sorts them.
    std::set<std::string> names(declared->begin(), declared->end());
    add_database_concepts(file_name, drop_internal, names);
    return {names.begin(), names.end()};
}

std::shared_ptr<OutputFilter> output_filter_of(std::vector<std::string> const& names)
{
    if (names.empty()) {
        return nullptr;
    }
    auto filter = std::make_shared<OutputFilter>();
    for (std::string const& name : names) {
        filter->add(name);
    }
    return filter;
}

std::shared_ptr<OutputFilter> get_output_filter(std::string const& domain_file)
{
    return output_filter_of(get_domain_concepts(domain_file, true));
}

namespace {

// One domain's concepts for the listings: its declared ones, else its
// database's.
void add_list_concepts(std::string const& name, std::vector<fs::path> const& folders, bool drop_internal,
                       std::set<std::string>& concepts)
{
    std::string const file_name = listed_file(get_domain_filename(name, folders));
    std::error_code error;
    // Catches what resolving lets through, such as an existing folder "d" without a
    // "d/domain.dom".
    if (!fs::exists(file_name, error)) {
        cannot_open(file_name);
    }
    auto const declared = get_dom_info_concepts(file_name);
    // With at least one declared concept the database is not opened at all, unlike in
    // get_domain_concepts, which always reads both.
    if (declared->begin() != declared->end()) {
        concepts.insert(declared->begin(), declared->end());
    } else {
        add_database_concepts(file_name, drop_internal, concepts);
    }
}

} // namespace

std::vector<std::string> get_domain_list_concepts(char const* names, bool drop_internal)
{
    std::vector<fs::path> const folders{fs::path(get_default_zorvik())};
    std::set<std::string> concepts;
    // A null pointer counts as an empty list. One name that cannot be resolved throws and ends the
    // whole listing.
    for (std::string const& name : string::split_vector(names == nullptr ? "" : names, ',', false)) {
        add_list_concepts(name, folders, drop_internal, concepts);
    }
    return {concepts.begin(), concepts.end()};
}

std::vector<std::string> get_domain_file_list_concepts(std::string const& domain, bool drop_internal)
{
    std::set<std::string> concepts;
    add_list_concepts(domain, {fs::path(get_default_zorvik())}, drop_internal, concepts);
    return {concepts.begin(), concepts.end()};
}

std::vector<std::string> get_domain_list_concepts(std::string const& names, bool drop_internal)
{
    // The pointer selects the char const* overload; passing `names` itself would call this
    // function again without end.
    return get_domain_list_concepts(names.c_str(), drop_internal);
}

} // namespace nox::core
