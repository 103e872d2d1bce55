/*
 * Translates stream names to kinds and back through one constant map, built on the first call, so
 * initialisers of other units may use it early.
 */
#include "foundation/stream_type.hpp"

namespace nox {

std::map<std::string, text_stream_type> const& stream_types()
{
    static std::map<std::string, text_stream_type> const names = {
        {"literal", text_stream_type::literal},
        {"stem", text_stream_type::stem},
        {"lemma", text_stream_type::stem},
        {"normalized_literal", text_stream_type::normalized_literal},
        {"normalized_stem", text_stream_type::normalized_stem},
        {"normalized_lemma", text_stream_type::normalized_stem},
        {"component", text_stream_type::component},
        {"head", text_stream_type::head},
        {"canonical", text_stream_type::canonical},
    };
    return names;
}

namespace {

// Builds the table while the library loads.
[[maybe_unused]] auto const& load_time_names = stream_types();

} // namespace

std::string const& get_stream_name(text_stream_type const& type)
{
    for (auto const& [name, kind] : stream_types()) {
        if (kind == type) {
            return name;
        }
    }
    // Reached for no_stream, which has no name; the "literal" entry must stay in the table, or
    // this would dereference end().
    return stream_types().find("literal")->first;
}

text_stream_type get_stream_type(std::string const& name)
{
    auto const& names = stream_types();
    auto found = names.end();
    // Only the opening quote is tested: "stem" in quotes has 6 characters, and substr(1, 4) leaves
    // the bare name. A lone pair of quotes is looked up unchanged and gives no_stream.
    if (name.size() > 2 && name.front() == '"') {
        found = names.find(name.substr(1, name.size() - 2));
    } else {
        found = names.find(name);
    }
    return found == names.end() ? text_stream_type::no_stream : found->second;
}

} // namespace nox
