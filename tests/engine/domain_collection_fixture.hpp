#pragma once
// What the domain collection tests share: tiny rule-less domains in an
// installation's data folder, the concepts a domain's lexicons give, and
// moving a file's time.

#include "compiler/driver/file_guard.hpp"
#include "engine/domain_store.hpp"
#include "engine/engine.hpp"
#include "lookup/lexicon_facade.hpp"
#include "runtime/domain_facade.hpp"
#include "runtime/domain_loader.hpp"
#include "support/compiled_domain.hpp"
#include "support/exception_text.hpp"
#include "support/log_capture.hpp"
#include "support/network_paths.hpp"
#include "support/temp_dir.hpp"

#include "engine_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using nlohmann::json;
using velmor_test::exception_text;

namespace {

// Tiny rule-less domains in the installation's data folder (or elsewhere),
// each with a ".dom_info" naming its dependencies.
struct Domains {
    velmor_test::Installation installation;
    std::shared_ptr<nox::Engine> engine = installation.engine();

    fs::path domain(std::string const& name, json dependencies = nullptr, fs::path folder = {}) const
    {
        if (folder.empty()) {
            folder = installation.zorvik;
        }
        fs::create_directories(folder);
        fs::path const file = folder / (name + ".dom");
        velmor_test::CompiledDomain().capture(name + "Concept").write(file);
        if (!dependencies.is_null()) {
            std::ofstream(folder / (name + ".dom_info")) << json{{"dependencies", dependencies}}.dump();
        }
        return file;
    }

    // The stems of the collection's database files, in run order.
    static std::vector<std::string> stems(nox::DomainCollection const& collection)
    {
        std::vector<std::string> out;
        for (auto const& [name, facade] : collection) {
            out.push_back(fs::path(facade->get_sqlite_filename()).stem().string());
        }
        return out;
    }

    std::vector<std::string> order(std::string const& name, bool cache = true) const
    {
        return stems(engine->get_domains(name, cache));
    }
};

// The outputs of the domain's lexicons (the concepts they give); the id
// tables keep the names of concepts no source gives any more.
inline std::vector<std::string> lexicon_outputs(nox::DomainFacade const& facade)
{
    std::vector<std::string> outputs;
    for (auto const& [stream, lexicon] : facade.lexicons) {
        for (auto const& [input, output] : velmor_test::network_paths(*lexicon->network())) {
            outputs.push_back(output);
        }
    }
    return outputs;
}

inline void set_file_time(fs::path const& file, std::chrono::seconds shift)
{
    fs::last_write_time(file, fs::last_write_time(file) + shift);
}
} // namespace
