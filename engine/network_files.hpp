#pragma once
// Network files of the language data: lexicons, guessers and the
// language-identification network "lid.fst".

#include <memory>
#include <string>

namespace nox::afst {
class AFst;
} // namespace nox::afst

namespace nox {

// Reads one network file, its file time kept in the network's `reserved`
// stamp. Raises nox::Exception "morph file not found :(get_afst)[<file>]"
// when `file` is no regular file, and "Invalid/Corrupt morph file:(get_fst)[
// <file>]" for a file that is no readable network or has no symbol tables.
std::shared_ptr<afst::AFst> load_afst(std::string const& file);

// The network in `file` without the cache's file checks: null when the file
// cannot be opened or the bounds-checked reader refuses it; a network without
// symbol tables raises "Invalid/Corrupt morph file:(get_fst)[<file>]".
std::shared_ptr<afst::AFst> read_afst(std::string const& file);

} // namespace nox
