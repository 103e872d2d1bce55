// The domains rule tests apply, loaded by name lists through the class
// wrapper, and the concept names they make available.

#include "compiler/driver/compile_driver.hpp"
#include "compiler/driver/test_domains.hpp"
#include "support/language_folder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace {

using nlohmann::json;

TEST(TestDomains, NameListsLoadOneDomainEachInOrder)
{
    velmor_test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "zorvik");
    velmor_test::write_language_folder(folder.path() / "zorvik");
    folder.write("animals.qel", "rule:{ <'dog', Nn> } = Animal;\n");
    ASSERT_EQ(json::parse(nox::compiler::build_domain(json{{"domains", folder.path().string()}}.dump()))["return"],
              true);
    std::string const dom = (folder.path() / "domain.dom").string();
    velmor::engine::Engine const engine({{"zorvik", (folder.path() / "zorvik").string()}});

    auto const domains = nox::make_domain_collection(engine, dom + "," + dom, {{"annotation_filter", ".*"}});
    ASSERT_EQ(domains.size(), 2u);
    for (auto const& domain : domains) {
        EXPECT_EQ(domain.options(), (velmor::common::OptionMap{{"annotation_filter", ".*"}, {"name", dom}}));
        EXPECT_EQ(domain.engine().handle(), engine.handle());
    }
    // Read once, whatever the number of domains naming the file.
    EXPECT_EQ(nox::compiler::make_available_concept(domains), (std::set<std::string>{"Animal", "Sentence"}));

    // Two commas in a row ask for a domain with an empty name, which does
    // not load: the first failure ends the list.
    try {
        nox::make_domain_collection(engine, dom + ",," + dom, {});
        FAIL() << "an empty domain name";
    } catch (velmor::common::Exception const& e) {
        EXPECT_STREQ(e.what(), "Domain file not found. ");
    }
    EXPECT_EQ(nox::compiler::make_available_concept({}), std::set<std::string>{"Sentence"});
}

} // namespace
