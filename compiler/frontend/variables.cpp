#include "compiler/frontend/variables.hpp"

#include "compiler/driver/blackboard.hpp"
#include "compiler/driver/recording.hpp"
#include "compiler/frontend/visitor.hpp"
#include "foundation/exception.hpp"
#include "foundation/string_utils.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>

namespace nox::compiler {

namespace {

using ast::node::ResolveLocationResult;

constexpr int max_definition_passes = 10;
// Substitution is linear in the references it replaces: only definitions
// that use each other more than once (each doubling the one before) grow
// without bound. The limits are there to stop that growth before memory runs
// out, not to bound what people write: a list of thousands of names used by
// a few dozen phrases of one definition makes megabytes, and no earlier build
// refused a text or a value below 16 MiB. Both are measured against all
// sources of the compilation, since a rule file may use a word list another
// file defines. Definitions doubling a token pass the floor at their 22nd
// level, refused at their "define" before anything is parsed.
constexpr std::size_t expansion_factor = 16;
constexpr std::size_t min_expansion_limit = std::size_t{16} << 20;
constexpr char expansion_advice[] = "; split the file or put the word list in a lexicon.";

bool is_name_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_name_character(char c)
{
    return is_name_start(c) || c == '_';
}

} // namespace

bool is_reference_name(std::string_view name)
{
    return name.size() >= 2 && is_name_start(name.front()) &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return is_name_character(c); });
}

namespace {

// One reference: "${name}" or "$(name)", the name a letter or digit followed
// by at least one letter, digit or underscore.
struct Reference {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the closing bracket
    std::string_view name;
    bool curly = false;
};

// The first reference starting at or after `from`.
bool find_reference(std::string const& text, std::size_t from, Reference& found)
{
    for (std::size_t dollar = text.find('$', from); dollar != std::string::npos; dollar = text.find('$', dollar + 1)) {
        std::size_t const open = dollar + 1;
        if (open >= text.size() || (text[open] != '{' && text[open] != '(')) {
            continue;
        }
        char const close = text[open] == '{' ? '}' : ')';
        std::size_t const name_begin = open + 1;
        std::size_t name_end = name_begin;
        while (name_end < text.size() && is_name_character(text[name_end])) {
            ++name_end;
        }
        auto const name = std::string_view(text).substr(name_begin, name_end - name_begin);
        if (!is_reference_name(name) || name_end >= text.size() || text[name_end] != close) {
            continue;
        }
        found.begin = dollar;
        found.end = name_end + 1;
        found.name = name;
        found.curly = close == '}';
        return true;
    }
    return false;
}

std::int32_t saturated(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void error_at(std::string const& message, std::size_t line)
{
    compiler_error(message, saturated(static_cast<std::int64_t>(line)), 0, "", 0);
}

// Drops trailing spaces and characters with a code of 13 or less.
void trim_right(std::string& text)
{
    auto const keep = std::find_if(text.rbegin(), text.rend(), [](char c) {
                          auto const code = static_cast<unsigned char>(c);
                          return code != ' ' && code > 13;
                      }).base();
    text.erase(keep, text.end());
}

} // namespace

std::size_t max_expansion_size(std::size_t source_size)
{
    std::size_t const scaled = source_size > std::numeric_limits<std::size_t>::max() / expansion_factor
                                   ? std::numeric_limits<std::size_t>::max()
                                   : source_size * expansion_factor;
    return std::max(min_expansion_limit, scaled);
}

std::size_t max_definition_size(std::size_t source_size)
{
    return max_expansion_size(source_size);
}

namespace {

// What a substitution builds and how far it may grow.
struct Target {
    std::size_t limit = 0;
    std::string const* defined = nullptr;   // the variable whose value is built; none for a source text
    LaterDefinition const* later = nullptr; // for a value: who defines a variable after it
};

// An unknown variable: for a value, the later source that defines it is
// named, since that is no mistake of spelling but of order.
std::string undefined_message(std::string const& name, Target const& target)
{
    if (target.defined != nullptr && target.later != nullptr && *target.later) {
        std::string const later = (*target.later)(name);
        if (!later.empty()) {
            return "Variable ${" + name + "} is defined in a later source, " + later +
                   ": a define sees only the variables of its own and earlier sources, in input order.";
        }
    }
    return "Variable ${" + name + "} has not been defined.";
}

// `first_line`: the line of the text's first character in its source.
ResolveLocationResult resolve_from(std::string const& text, VariableMap const& variables, std::size_t first_line,
                                   Target const& target)
{
    ResolveLocationResult result;
    if (text.empty()) {
        result.ok = true;
        return result;
    }
    result.locations.emplace_back(0, ResolveLocationResult::Value(std::int32_t{0}));
    std::size_t const limit = target.limit;
    std::int64_t total = 0;
    std::size_t copy = 0;
    // Lines are counted from 1 up to `counted`, as far as references were met.
    std::size_t line = first_line;
    std::size_t counted = 0;
    Reference reference;
    while (find_reference(text, copy, reference)) {
        ++result.count;
        line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                    text.begin() + static_cast<std::ptrdiff_t>(reference.begin), '\n'));
        counted = reference.begin;
        std::string const name(reference.name);
        if (!reference.curly) {
            error_at("Variables are defined with curly brackets. $(" + name + ") -> ${" + name + "}", line);
            return result;
        }
        auto const variable = variables.find(name);
        if (variable == variables.end()) {
            error_at(undefined_message(name, target), line);
            return result;
        }
        std::string const& value = variable->second.value;
        std::size_t const before = reference.begin - copy;
        if (result.text.size() + before + value.size() > limit) {
            std::string const what =
                target.defined == nullptr ? std::string("the text") : "the value of ${" + *target.defined + "}";
            error_at("Variable expansion too large: ${" + name + "} would make " + what + " longer than " +
                         std::to_string(limit) + " bytes (" + std::to_string(expansion_factor) +
                         " times the size of the domain's sources, at least " + std::to_string(min_expansion_limit) +
                         ")" + expansion_advice,
                     line);
            return result;
        }
        total += static_cast<std::int64_t>(reference.end - reference.begin) - static_cast<std::int64_t>(value.size());
        result.text.append(text, copy, before);
        result.locations.emplace_back(static_cast<std::uint64_t>(result.text.size()) - 1,
                                      ResolveLocationResult::Value(name));
        result.text += value;
        result.locations.emplace_back(static_cast<std::uint64_t>(result.text.size()) - 1,
                                      ResolveLocationResult::Value(saturated(total)));
        copy = reference.end;
    }
    if (result.count != 0) {
        result.text.append(text, copy, std::string::npos);
    }
    result.ok = true;
    return result;
}

} // namespace

ResolveLocationResult resolve_variables(std::string const& text, VariableMap const& variables, std::size_t source_size)
{
    return resolve_from(text, variables, 1, Target{max_expansion_size(source_size), nullptr});
}

ResolveLocationResult resolve_variables(std::string const& text, VariableMap const& variables)
{
    return resolve_variables(text, variables, text.size());
}

void CollectVariables::define(ast::node::Variable const& variable)
{
    if (failed_) {
        return;
    }
    auto const known = variables_.find(variable.name);
    if (known != variables_.end()) {
        std::ostringstream message;
        message << "Variable " << variable.name << " in " << source_ << " is already defined in "
                << known->second.source << " as [" << known->second.value << "]";
        throw nox::Exception(message);
    }
    std::string value = variable.value;
    nox::string::cleanup_crlf(value);
    Target const target{max_definition_size(std::max(source_size_, value.size())), &variable.name, &later_};
    for (int pass = 0; pass < max_definition_passes; ++pass) {
        auto resolved = resolve_from(value, variables_, variable.line > 0 ? variable.line : 1, target);
        if (!resolved.ok) {
            // Refused whole, with the message at its "define": a value cut
            // where it failed would compile rules shorter than written. The
            // definitions after it would only repeat the failure.
            failed_ = true;
            return;
        }
        if (resolved.count == 0) {
            trim_right(value);
            ast::node::VariableDefinition definition;
            definition.length = value.size();
            definition.name = variable.name;
            definition.value = std::move(value);
            definition.source = source_;
            variables_.emplace(variable.name, std::move(definition));
            return;
        }
        value = std::move(resolved.text);
        trim_right(value);
    }
}

namespace {

struct DefinePass {
    CollectVariables& collect;

    bool enter(ast::node::Variable const& variable) const
    {
        collect.define(variable);
        return false;
    }
    // Rule bodies hold no definitions.
    bool enter(ast::node::Rule const& /*rule*/) const { return false; }
};

} // namespace

void CollectVariables::collect(ast::node::Root const& root)
{
    DefinePass pass{*this};
    ast::visit(pass, root);
}

ParseResult get_define_variables(Blackboard& blackboard, std::string const& text, VariableMap& variables,
                                 std::string const& name)
{
    if (text.empty()) {
        return {};
    }
    ParseResult outcome = parse_variable_data(blackboard, text, name);
    if (outcome.ok) {
        CollectVariables(variables, name, std::max(blackboard.source_size, text.size()), blackboard.later_definition)
            .collect(outcome.root);
    }
    return outcome;
}

ParseResult parse_define_data(Blackboard& blackboard, std::string const& text, VariableMap& variables, std::string name)
{
    return get_define_variables(blackboard, text, variables, name);
}

std::ostream& operator<<(std::ostream& out, boost::variant<int, std::string> const& value)
{
    if (auto const* number = boost::get<int>(&value)) {
        return out << *number;
    }
    return out << boost::get<std::string>(value);
}

std::ostream& operator<<(std::ostream& out, VariableMap const& variables)
{
    for (auto const& [name, definition] : variables) {
        out << name << ": (" << definition.value << ");";
    }
    return out;
}

} // namespace nox::compiler
