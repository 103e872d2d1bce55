#pragma once
// A domain compiled from one source, for the loader's tests.

#include "foundation/file_stamp.hpp"
#include "support/domain_sources.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmor_test {

// The compiled domain of one source.
struct CompiledSource {
    explicit CompiledSource(std::string const& text) { sources.add("rules.qel", text).compile(); }
    std::filesystem::path const& dom() const { return sources.dom(); }
    DomainSources sources;
};

// The stamps of the pair a load of the source folder `folder` compiles into
// (none for a file that is not there): equal before and after a load that
// wrote nothing.
inline std::vector<std::optional<nox::FileStamp>> pair_stamps(std::filesystem::path const& folder)
{
    return {nox::regular_file_stamp(folder / "domain.dom"), nox::regular_file_stamp(folder / "domain.dom_inc")};
}

} // namespace velmor_test
