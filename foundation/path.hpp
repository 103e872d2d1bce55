#pragma once
// Path helpers. They live in std::filesystem because hosts call them there.

#include <filesystem>
#include <string>

namespace std::filesystem {

// `p` with a leading "~", "$HOME", "${HOME}" or "$(HOME)" followed by '/' or
// '\' replaced by the user's home folder; otherwise `p` unchanged.
path resolve_home(path const& p);

// HOME joined with what follows `prefix` and one separator in `text`.
path __resolve_name_offset(std::string const& text, std::string prefix);

// The last `n` components of the path `text` (used for short debug ids).
std::string chop_filename(std::string const& text, int n);

} // namespace std::filesystem

namespace nox {

// Whether anything (file, folder, link target or other) is at `p`. An entry
// whose status cannot be read (no permission on a folder above it, a loop
// of links, a name too long) counts as absent: searches go on to their next
// candidate instead of failing.
bool entry_exists(std::filesystem::path const& p);

} // namespace nox
