#ifndef VELMOR_COMPILER_HPP
#define VELMOR_COMPILER_HPP
// Printing the answer of a rule compilation (nox_api_compile_domain, or the
// check the domain loader runs over a folder of sources) as one line per
// diagnostic. Header-only.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>

namespace velmor::compiler {

namespace detail {

// The member `key` of `value`, or null when an object lacks it. A value that
// is no object raises the JSON library's type error ("cannot use operator[]
// with a string argument with array").
inline nlohmann::json const& member(nlohmann::json const& value, char const* key)
{
    static nlohmann::json const absent;
    if (!value.is_object()) {
        return value[key];
    }
    auto const found = value.find(key);
    return found != value.end() ? *found : absent;
}

// A text member; an absent one reads as empty, any other value raises the
// JSON library's type error ("type must be string, but is number").
inline std::string text_member(nlohmann::json const& value, char const* key)
{
    nlohmann::json const& text = member(value, key);
    return text.is_null() ? std::string() : text.get<std::string>();
}

} // namespace detail

// Prints the diagnostics of a failed compilation to `out`, one line per
// diagnostic, each ended and flushed, sources in ascending byte order of
// their names, diagnostics in the answer's order:
//   rules.qel:12:5:"error" no such concept     (a diagnostic with "line")
//   rules.qel:no such file                      (one without "line")
// With `indent_markers`, an "error_marker" diagnostic prints its text alone,
// indented by the source name's length plus ten blanks, so that its marker
// stands under the column of the line above.
// Answers 0 when the answer reports success (nothing printed), else -1; a
// null answer is -1. A diagnostic lacking "type" or "msg" prints them empty;
// one with "line" but no "column" prints without position. An answer that is
// not JSON, or holds values of the wrong type, raises the JSON library's
// error.
inline int display_return_message(char const* answer, std::ostream& out, bool indent_markers)
{
    if (answer == nullptr) {
        return -1;
    }
    nlohmann::json const parsed = nlohmann::json::parse(answer);
    if (detail::member(parsed, "return").get<bool>()) {
        return 0;
    }
    nlohmann::json const& sink = detail::member(parsed, "sink");
    if (sink.is_null()) {
        return -1;
    }
    for (auto const& [source, diagnostics] : sink.get<nlohmann::json::object_t>()) {
        for (nlohmann::json const& diagnostic : diagnostics.get<nlohmann::json::array_t>()) {
            std::string const type = detail::text_member(diagnostic, "type");
            std::string const message = detail::text_member(diagnostic, "msg");
            nlohmann::json const& line = detail::member(diagnostic, "line");
            nlohmann::json const& column = detail::member(diagnostic, "column");
            if (indent_markers && type == "error_marker") {
                out << std::string(source.size() + 10, ' ') << message;
            } else if (!line.is_null() && !column.is_null()) {
                out << source << ':' << line.get<std::int64_t>() << ':' << column.get<std::int64_t>() << ':'
                    << nlohmann::json(type).dump() << ' ' << message;
            } else {
                out << source << ':' << message;
            }
            out << '\n' << std::flush;
        }
    }
    return -1;
}

} // namespace velmor::compiler

#endif
