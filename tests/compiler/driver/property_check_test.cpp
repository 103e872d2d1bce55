// The properties the check knows when a compilation names no language: those
// the languages of its data folders give, read from the parts of their files
// that name them, are those their loaded modules give.

#include "compiler/driver/property_check.hpp"

#include "compiler/driver/blackboard.hpp"
#include "engine/engine.hpp"
#include "foundation/options.hpp"
#include "lookup/language_module.hpp"
#include "support/language_folder.hpp"
#include "support/set_up_data.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {
namespace VELMOR_TEST_FILE_ID {

using nlohmann::json;
namespace analytics = nox::compiler::analytics;

// The library's properties and those of every language of `folder` that
// loads, each loaded in full.
std::set<std::string> loaded_properties(std::filesystem::path const& folder)
{
    auto const engine = std::make_shared<nox::Engine>(std::make_shared<nox::Options>(json{{"zorvik", folder}}));
    std::set<std::string> known = analytics::library_properties();
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".language") {
            continue;
        }
        try {
            analytics::add_language_properties(*engine->get_language_module(entry.path().string()), known);
        } catch (std::exception const&) {
            // A language that does not load gives nothing.
        }
    }
    return known;
}

// What a compilation over `folder` that names no language knows.
std::set<std::string> compilation_properties(std::filesystem::path const& folder)
{
    nox::compiler::Blackboard const blackboard(std::make_shared<nox::Options>(json{{"zorvik", folder}}));
    return analytics::compilation_properties(blackboard);
}

// The test language folder: a language with every part that names
// properties (chains, a guesser, a named chain, a token map and rules), a
// versioned copy, one that is not JSON and the generic language.
TEST(PropertyCheck, DataFolderLanguagesGiveWhatTheirModulesGive)
{
    velmor_test::TempDir data;
    velmor_test::write_language_folder(data.path());
    std::filesystem::path const folder = std::filesystem::canonical(data.path());
    std::set<std::string> const known = compilation_properties(folder);
    EXPECT_EQ(known, loaded_properties(folder));
    // The name, the token map, a reading of the named chain.
    for (char const* given : {"xx", "xx@1.2", "generic", "xx-tag", "City"}) {
        EXPECT_EQ(known.count(given), 1U) << given;
    }
}

TEST(PropertyCheck, EnglishGivesWhatItsModuleGives)
{
    std::filesystem::path const folder = VELMOR_ENGLISH_DATA_DIR;
    VELMOR_REQUIRE_SET_UP_FILE(folder / "english.language", "scripts/make-english.sh");
    EXPECT_EQ(compilation_properties(std::filesystem::canonical(folder)),
              loaded_properties(std::filesystem::canonical(folder)));
}

} // namespace VELMOR_TEST_FILE_ID
} // namespace
