#include "compiler/driver/property_check.hpp"

#include "compiler/driver/recording.hpp"
#include "compiler/frontend/nearest_name.hpp"
#include "compiler/frontend/visitor.hpp"
#include "foundation/attribute_pairs.hpp"
#include "foundation/break_status.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace nox::compiler::analytics {

namespace {

constexpr long unknown_property_code = 8192;

// How far after a token's start its property is looked for, for the column.
constexpr std::size_t property_reach = 4096;

std::set<std::string> make_analysis_properties()
{
    std::set<std::string> known = {// Tokenizer, sentence starts, measures and apostrophes.
                                   "init-cap", "all-cap", "alphanum", "nf", "init-token", "hdr-prefix", "abbrev",
                                   "internet", "measure", "unit", "currency", "_mc_", "apostrophe",
                                   // Dictionary look-up: malformed entries, compounds, the cleaner and
                                   // the guesser; domain lexicons.
                                   "missing_pos", "invalid", "compound", "clitic", "cleanup", "guess", "nf-lex",
                                   // Readings of the English data.
                                   "giv", "fam", "place", "org", "refl", "poss", "ord", "acr", "archaic", "neg",
                                   // The language module's name, given by its second pass.
                                   "english"};
    // The properties of the tokenizer's rule statuses ("+Pos" and "-Pos"
    // name readings).
    for (auto const& entry : nox::icu_detail::init_token_map()) {
        std::string const& text = entry.second;
        if (!text.empty() && text.front() != '+' && text.front() != '-') {
            known.insert(text);
        }
    }
    return known;
}

bool is_property_byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '\\';
}

// The column (from 1, a tab to the next of 1, 5, 9, ...) of "+name" in the
// token written at `token`; the token's own column when it is not found.
int column_of_property(std::string const& source, SourceIterator const& token, std::string const& name)
{
    auto const begin = source.begin();
    auto const start = token.base();
    if (start < begin || start > source.end()) {
        return 0;
    }
    auto const reach_end = source.end() - start > static_cast<std::ptrdiff_t>(property_reach)
                               ? start + static_cast<std::ptrdiff_t>(property_reach)
                               : source.end();
    std::string const wanted = "+" + name;
    auto at = start;
    for (auto found = std::search(start, reach_end, wanted.begin(), wanted.end()); found != reach_end;
         found = std::search(found + 1, reach_end, wanted.begin(), wanted.end())) {
        auto const after = found + static_cast<std::ptrdiff_t>(wanted.size());
        if (after == source.end() || !is_property_byte(*after)) {
            at = found;
            break;
        }
    }
    auto line_start = at;
    while (line_start != begin && *(line_start - 1) != '\n' && *(line_start - 1) != '\r') {
        --line_start;
    }
    int column = 1;
    for (auto p = line_start; p != at; ++p) {
        column += *p == '\t' ? 4 - (column - 1) % 4 : 1;
    }
    return column;
}

void add_rewritten(nox::AttributePairs const& attributes, std::set<std::string>& written)
{
    // The value as written: in triple quotes, or in quotes with its inner
    // quotes escaped.
    std::string tokens = nox::get_attribute(attributes, "_tokens");
    std::size_t const quotes = tokens.rfind("\"\"\"", 0) == 0 && tokens.size() >= 6 ? 3 : 1;
    if (tokens.size() >= 2 * quotes && tokens.front() == '"' && tokens.back() == '"') {
        tokens = tokens.substr(quotes, tokens.size() - 2 * quotes);
    }
    nlohmann::json elements = nlohmann::json::parse(tokens, nullptr, false);
    if (elements.is_discarded()) {
        std::string unescaped;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i] == '\\' && i + 1 < tokens.size() && tokens[i + 1] == '"') {
                ++i;
            }
            unescaped += tokens[i];
        }
        elements = nlohmann::json::parse(unescaped, nullptr, false);
    }
    if (!elements.is_array()) {
        return;
    }
    for (auto const& element : elements) {
        if (!element.is_object()) {
            continue;
        }
        auto const properties = element.find("properties");
        if (properties == element.end() || !properties->is_array()) {
            continue;
        }
        for (auto const& property : *properties) {
            if (property.is_string()) {
                written.insert(property.get<std::string>());
            }
        }
    }
}

class RewrittenProperties {
public:
    explicit RewrittenProperties(std::set<std::string>& written) : written_(written) {}

    bool enter(ast::node::RuleCapture const& capture)
    {
        if (capture.assignment.uri() == "qel::rewrite") {
            add_rewritten(capture.assignment.attributes(), written_);
        }
        return true;
    }

private:
    std::set<std::string>& written_;
};

class PropertyChecker {
public:
    PropertyChecker(std::string const& source, std::set<std::string> const& written)
        : source_(source), written_(written)
    {}

    bool enter(ast::node::RuleToken const& token)
    {
        auto const& known = analysis_properties();
        for (auto const& name : token.properties) {
            if (known.count(name) != 0 || written_.count(name) != 0) {
                continue;
            }
            std::string const nearest = nearest_property(name, known);
            compiler_strict_warning("Unknown property '+" + name +
                                        "': no token or reading is given it, so this token test never matches; "
                                        "the nearest known property is '+" +
                                        nearest + "'.",
                                    static_cast<int>(token.location.position()),
                                    column_of_property(source_, token.location, name), unknown_property_code);
        }
        return false;
    }

private:
    std::string const& source_;
    std::set<std::string> const& written_;
};

} // namespace

std::set<std::string> const& analysis_properties()
{
    static std::set<std::string> const known = make_analysis_properties();
    return known;
}

std::string nearest_property(std::string const& name, std::set<std::string> const& known)
{
    return nearest_name(name, std::vector<std::string_view>(known.begin(), known.end()));
}

void collect_rewritten_properties(ast::node::Root const& root, std::set<std::string>& written)
{
    RewrittenProperties collector(written);
    ast::visit(collector, root);
}

void check_properties(ast::node::Root const& root, std::string const& source, std::set<std::string> const& written)
{
    PropertyChecker checker(source, written);
    ast::visit(checker, root);
}

} // namespace nox::compiler::analytics
