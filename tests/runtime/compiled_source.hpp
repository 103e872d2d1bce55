#pragma once
// A domain compiled from one source, for the loader's tests.

#include "support/domain_sources.hpp"

#include <filesystem>
#include <string>

namespace velmor_test {

// The compiled domain of one source.
struct CompiledSource {
    explicit CompiledSource(std::string const& text) { sources.add("rules.qel", text).compile(); }
    std::filesystem::path const& dom() const { return sources.dom(); }
    DomainSources sources;
};

} // namespace velmor_test
