#pragma once
// An installation in a temporary folder: a root with a "zorvik" data folder.

#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

namespace velmor_test {

struct Installation {
    TempDir dir;
    std::filesystem::path root = std::filesystem::canonical(dir.path());
    std::filesystem::path zorvik = root / "zorvik";

    Installation() { std::filesystem::create_directories(zorvik); }

    // Engine options with this root and the given further options.
    std::shared_ptr<nox::Options> options(nlohmann::json more = nlohmann::json::object()) const
    {
        more["root_path"] = root.string();
        return std::make_shared<nox::Options>(more);
    }

    std::shared_ptr<nox::Engine> engine(nlohmann::json more = nlohmann::json::object()) const
    {
        return std::make_shared<nox::Engine>(options(std::move(more)));
    }
};

} // namespace velmor_test
