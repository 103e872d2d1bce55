#pragma once
// Pattern texts shared by several units. Each unit compiles what it needs
// through nox::qel_regex; all of them are compiled into the cache while the
// library loads.

namespace nox {

// A formatted-value expression between braces.
inline constexpr char fstring_pattern[] =
    R"(\{(?:[^{]|capture|rule|this|sentence|normalize|camelize|initial_caps)(?:[.(](?:[a-zA-Z_][a-zA-Z0-9_()[\]]+)+)+\})";
// A variable reference ${name} or $(name); group 1 or 2 is the name.
inline constexpr char variable_pattern[] = R"(\$(?:\{([A-Za-z0-9][A-Za-z0-9_]+?)\}|\(([A-Za-z0-9][A-Za-z0-9_]+?)\)))";
// Words a formatted-value expression must not contain.
inline constexpr char script_word_pattern[] =
    R"(import |open|close|with|execfile|stdin|environ|from |exit|load|exec|eval|input|print|compile|os\.|sys\.|'os\.'|'sys\.'|globals|locals|__|memoryview|\.iter\(|vars|breakpoint)";
// name[digit] with an optional .attribute.
inline constexpr char indexed_reference_pattern[] = R"(([A-Za-z_0-9]+)\[([1-9])\](?:\.([A-Za-z_0-9]+))?)";
// "::" plug-in "::" module "::" function.
inline constexpr char plugin_call_pattern[] = R"(::(.+)::(.+)::(.+))";
// "latest", "dev" or major[.minor[.patch]].
inline constexpr char version_pattern[] = R"((?:latest|dev|([0-9]+)(?:\.([0-9]+)(?:\.([0-9]+))?)?))";

inline constexpr char const* shared_patterns[] = {fstring_pattern,           variable_pattern,    script_word_pattern,
                                                  indexed_reference_pattern, plugin_call_pattern, version_pattern};

} // namespace nox
