/*
 * Expands home-folder shorthands, shortens paths to their last components and tests for entries on
 * disk. resolve_home recognises the prefix and leaves the joining to __resolve_name_offset, which
 * reads HOME on every call.
 */
#include "foundation/path.hpp"

#include <array>
#include <cstdlib>
#include <vector>

namespace std::filesystem {

namespace {
std::array<char const*, 4> const& home_prefixes()
{
    static std::array<char const*, 4> const prefixes{"~", "$HOME", "${HOME}", "$(HOME)"};
    return prefixes;
}
} // namespace

path __resolve_name_offset(std::string const& text, std::string prefix)
{
    char const* home = std::getenv("HOME");
    if (home == nullptr) {
        return path(text);
    }
    // Dropping the separator keeps the rest relative: with HOME=/h, "~/a" leaves "a" and gives
    // "/h/a", whereas joining "/a" would discard the home folder.
    return path(home) / text.substr(prefix.size() + 1);
}

path resolve_home(path const& p)
{
    std::string const text = p.string();
    for (char const* prefix : home_prefixes()) {
        std::string const pre(prefix);
        // At least one character must follow the separator, so "~/" comes back unchanged.
        if (text.size() >= pre.size() + 2 && text.compare(0, pre.size(), pre) == 0 &&
            (text[pre.size()] == '/' || text[pre.size()] == '\\')) {
            return __resolve_name_offset(text, pre);
        }
    }
    return p;
}

std::string chop_filename(std::string const& text, int n)
{
    path const full(text);
    std::vector<path> components(full.begin(), full.end());
    std::size_t const keep = n < 0 ? 0 : static_cast<std::size_t>(n);
    // For "a/b/c" and n = 2 this skips 1 of 3 components and yields "b/c"; a negative n keeps
    // none.
    std::size_t const skip = keep < components.size() ? components.size() - keep : 0;
    path result;
    for (std::size_t i = skip; i < components.size(); ++i) {
        result /= components[i];
    }
    return result.string();
}

} // namespace std::filesystem

namespace nox {

bool entry_exists(std::filesystem::path const& p)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(p, error));
}

} // namespace nox
