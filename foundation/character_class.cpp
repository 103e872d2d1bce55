#include "foundation/character_class.hpp"

#include "foundation/unicode.hpp"

#include <array>

namespace nox::string {

namespace {

struct NamedClass {
    std::string_view name;
    CodePointPredicate test;
};

UChar32 as_icu(std::uint32_t c)
{
    return static_cast<UChar32>(c);
}

// In name order; read-only and constant-initialised.
constexpr std::array<NamedClass, 8> named_classes{{
    {"alnum", [](std::uint32_t c) -> bool { return u_isalnum(as_icu(c)); }},
    {"alpha", [](std::uint32_t c) -> bool { return u_isalpha(as_icu(c)); }},
    {"digit", [](std::uint32_t c) -> bool { return u_isdigit(as_icu(c)); }},
    {"lower", [](std::uint32_t c) -> bool { return u_islower(as_icu(c)); }},
    {"punct", [](std::uint32_t c) -> bool { return u_ispunct(as_icu(c)); }},
    {"title", [](std::uint32_t c) -> bool { return u_istitle(as_icu(c)); }},
    {"upper", [](std::uint32_t c) -> bool { return u_isupper(as_icu(c)); }},
    {"xdigit", [](std::uint32_t c) -> bool { return u_isxdigit(as_icu(c)); }},
}};

// One member of a list; `it` is not at the end. Plain ASCII skips the
// escape-aware reader, which this test runs once per character and arc.
inline std::uint32_t read_member(char const*& it, char const* end)
{
    auto const byte = static_cast<unsigned char>(*it);
    if (byte < 0x80 && byte != '\\') {
        ++it;
        return byte;
    }
    return unicode::next_parse(it, end, unicode::no_escapes);
}

// Walks a listed class in place: members and ranges "a-b".
bool in_list(std::uint32_t c, char const* it, char const* end)
{
    for (;;) {
        std::uint32_t const first = read_member(it, end);
        if (it == end) {
            return c == first;
        }
        if (*it == '-') {
            ++it;
            if (it == end) {
                return false; // a trailing '-' spoils the whole label
            }
            std::uint32_t const last = read_member(it, end);
            if (first <= c && c <= last) {
                return true;
            }
            if (it == end) {
                return false;
            }
            continue;
        }
        if (c == first) {
            return true;
        }
    }
}

} // namespace

CodePointPredicate find_character_class(std::string_view name) noexcept
{
    for (NamedClass const& entry : named_classes) {
        if (entry.name == name) {
            return entry.test;
        }
    }
    return nullptr;
}

bool check_character_class(std::int32_t c, std::string_view label)
{
    std::size_t const size = label.size();
    if (size < 5 || label.front() != ':' || label.back() != ':') {
        return false;
    }
    auto const code_point = static_cast<std::uint32_t>(c);
    if (label[1] == '#') {
        // A list must be closed by "#:"; anything else is no label.
        if (label[size - 2] != '#') {
            return false;
        }
        return in_list(code_point, label.data() + 2, label.data() + size - 2);
    }
    CodePointPredicate const test = find_character_class(label.substr(1, size - 2));
    return test != nullptr && test(code_point);
}

} // namespace nox::string
