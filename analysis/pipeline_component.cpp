/*
 * Turns pipeline texts into components and folder texts into search paths. parse_components cuts a
 * description into entries in one pass and fills only their original and option texts;
 * analyze_component then derives the type and the parts of the name from the original text. The
 * two tables tie a type number to its name and its extension. The file system is asked only about
 * the folders given to convert2paths.
 */
#include "analysis/pipeline_component.hpp"

#include "foundation/language_table.hpp"
#include "foundation/string_utils.hpp"

#include <cstddef>
#include <optional>
#include <utility>

namespace nox::pipeline {

namespace fs = std::filesystem;

// Both tables are indexed by ComponentType, so their entries have to stay in the order of that
// enum; from_extension_to_component hands the index back as the type.
std::vector<std::string> const from_component_type_to_string_names{"", "domain", "language", "app"};
std::vector<std::string> const from_extension_string_to_component_type{"", text::dom_extension,
                                                                       text::language_extension, text::app_extension};

Component::Component(std::string original_text, std::string option_text)
    : original(std::move(original_text)), options(std::move(option_text))
{}

pipeline_error::pipeline_error(std::string const& message, Component const& component)
    : std::runtime_error(message), component_(component)
{}

namespace {

// The entry being read. Its text is the characters from `start` up to
// `cut` (the last '(' met at depth 0) followed by the characters appended
// after that '('; keeping the range instead of copying at every '(' keeps
// "a()()()..." linear. The option text is the range set by the last ')'
// that closed depth 0.
struct EntryText {
    std::size_t start = 0;
    std::size_t cut = 0;
    std::string appended;
    std::size_t next_option_start = 0;
    std::size_t option_start = 0;
    std::size_t option_end = 0;

    bool empty() const { return cut == start && appended.empty(); }

    // Empty parentheses, as in "a()", leave an empty range and give "{}" just like no parentheses.
    // With two groups the last one is the option text: "a(1)b(2)c" has its cut at the second '('
    // and gives "a(1)bc" with options "2".
    Component take(std::string const& text)
    {
        std::string original = text.substr(start, cut - start) + appended;
        std::string options =
            option_end > option_start ? text.substr(option_start, option_end - option_start) : std::string("{}");
        return Component(std::move(original), std::move(options));
    }

    // Moving all marks to one position leaves the option range empty, so an entry does not inherit
    // the options of the one before.
    void restart(std::size_t position)
    {
        start = cut = next_option_start = option_start = option_end = position;
        appended.clear();
    }
};

} // namespace

std::vector<Component> parse_components(std::string const& text)
{
    std::vector<Component> components;
    EntryText entry;
    // Signed: a ')' without its '(' drives it below zero.
    std::ptrdiff_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '(') {
            if (depth == 0) {
                // Replaces what was collected: the entry ends at this '('.
                entry.cut = i;
                entry.appended.clear();
                entry.next_option_start = i + 1;
            }
            ++depth;
        } else if (c == ')') {
            // Only the ')' that returns to depth 0 sets the range, so nested pairs stay inside it:
            // "a(b(c))" gives "b(c)". Without that ')' the range stays empty: "a(b,c" gives "a"
            // with "{}".
            if (--depth == 0) {
                entry.option_start = entry.next_option_start;
                entry.option_end = i;
            }
        } else if (depth != 0) {
            // Commas are skipped here too, which keeps those inside options from splitting the
            // entry. The same holds below zero: "a)b,c(d" is the single entry "ad".
            continue;
        } else if (c == ',') {
            // An empty entry before a comma is kept, so "a,,b" gives three components.
            components.push_back(entry.take(text));
            entry.restart(i + 1);
        } else {
            entry.appended += c;
        }
    }
    // No comma closes the last entry. It is dropped when empty, so "a," gives one component and an
    // empty text none; options alone, as in a final "(x)", do not count as content.
    if (!entry.empty()) {
        components.push_back(entry.take(text));
    }
    return components;
}

namespace {

int type_from_original(std::string const& original)
{
    for (int type : {domain_component, language_component, application_component}) {
        if (nox::string::ends_with(original, from_extension_string_to_component_type[type])) {
            return type;
        }
    }
    return undetermined_component;
}

// `text` less `suffix` when it ends with it.
std::string without_suffix(std::string const& text, std::string const& suffix)
{
    return nox::string::ends_with(text, suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

} // namespace

void analyze_component(Component& component)
{
    component.type = type_from_original(component.original);
    if (component.type == undetermined_component) {
        // A language file is preferred over a domain of the same name.
        component.extensions = {text::language_extension, text::dom_extension};
    } else {
        component.extensions = {from_extension_string_to_component_type[component.type]};
    }
    // The type's extension; empty for an undetermined type, which strips nothing.
    std::string const extension = component.type == undetermined_component
                                      ? std::string()
                                      : from_extension_string_to_component_type[component.type];

    std::string const& original = component.original;
    std::size_t const at = original.find('@');
    if (at == std::string::npos) {
        component.name = without_suffix(original, extension);
    } else {
        // Only the piece between the first and the second '@' is the version.
        std::size_t const next = original.find('@', at + 1);
        std::size_t const end = next == std::string::npos ? original.size() : next;
        // The extension follows the version, so it is stripped from the version and not from the
        // name.
        component.name = original.substr(0, at);
        component.version = without_suffix(original.substr(at + 1, end - at - 1), extension);
    }

    std::string const& name = component.name;
    if (name.empty()) {
        return;
    }
    // A '/' separates folders only before the first '-': "a-b/c" has no subdir and keeps "a-b/c"
    // as its stem. The piece is a prefix of the name, so positions found in it hold for the name
    // too.
    std::string const first_piece = name.substr(0, name.find('-'));
    if (component.type != application_component) {
        std::size_t const slash = first_piece.rfind('/');
        if (slash == std::string::npos) {
            component.stem = name;
        } else {
            component.stem = name.substr(slash + 1);
            component.subdir = name.substr(0, slash);
        }
        if (component.type == language_component) {
            return;
        }
    }
    if (first_piece.empty()) {
        return;
    }
    // The language candidate is the second '/' piece of the first '-' piece,
    // or that piece itself when it holds no '/'.
    std::string candidate = first_piece;
    if (std::size_t const slash = first_piece.find('/'); slash != std::string::npos) {
        std::size_t const next = first_piece.find('/', slash + 1);
        // For "data/en/x" the slashes are at 4 and 7, so 7 - 4 - 1 = 2 characters from position 5
        // give "en".
        candidate = first_piece.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
    }
    if (!nox::language::is_known_language(candidate)) {
        return;
    }
    // Without a '-' the name stands for the language itself, which narrows the search to language
    // files. With one, the component keeps its type and only records the language.
    if (name.find('-') == std::string::npos) {
        component.type = language_component;
        component.extensions = {text::language_extension};
    } else {
        component.language = candidate;
    }
}

std::string const& from_component_type_to_string(int type)
{
    // A negative type becomes a huge index in the cast, so at() throws for it as well.
    return from_component_type_to_string_names.at(static_cast<std::size_t>(type));
}

int from_extension_to_component(std::string const& extension)
{
    auto const& table = from_extension_string_to_component_type;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == extension) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string pipeline2str(std::vector<std::string> const& names)
{
    // Without this case an empty list would come out as "['']", since the quotes at both ends are
    // added outside the join.
    if (names.empty()) {
        return "[]";
    }
    return "['" + nox::string::join(names, "','") + "']";
}

std::vector<fs::path> convert2paths(std::vector<std::string> const& folders)
{
    std::vector<fs::path> paths;
    std::optional<fs::path> package_folder;
    bool has_velmor_folder = false;
    for (std::string const& folder : folders) {
        // The last text with this ending decides the package folder, whether or not it exists. A
        // "/velmor" text also counts when it is missing on disk, and then still keeps the extra
        // folder from being added.
        if (nox::string::ends_with(folder, "zorvik")) {
            package_folder = fs::path(folder) / "velmor";
        } else if (nox::string::ends_with(folder, "/velmor")) {
            has_velmor_folder = true;
        }
        // canonical() throws for a path that does not exist, so missing folders are passed over
        // first.
        if (fs::exists(folder)) {
            paths.push_back(fs::canonical(folder));
        }
    }
    if (!has_velmor_folder && package_folder && fs::exists(*package_folder)) {
        paths.push_back(*package_folder);
    }
    return paths;
}

} // namespace nox::pipeline
