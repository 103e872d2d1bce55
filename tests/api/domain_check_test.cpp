#include "api/domain_check.hpp"

#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

using nlohmann::json;

TEST(DomainCheck, AnswersZeroOnlyForASuccessfulBuild)
{
    velmor_test::TempDir sources;
    sources.write("empty.qel", "// no rules yet\n");
    std::string message = "kept";
    json const options = {{"domains", sources.path().string()}};
    EXPECT_EQ(nox::check_domain_file(options.dump(), message), 0);
    EXPECT_EQ(message, "kept");
    EXPECT_TRUE(std::filesystem::exists(sources.path() / "domain.dom"));

    std::stringstream stream;
    stream << options.dump();
    EXPECT_EQ(nox::check_domain_file(stream, message), 0);

    // A failed build answers nonzero with the compiler's answer.
    velmor_test::TempDir broken;
    broken.write("broken.qel", "rule { \n");
    json const broken_options = {{"domains", broken.path().string()}};
    EXPECT_NE(nox::check_domain_file(broken_options.dump(), message), 0);
    json const answer = json::parse(message);
    EXPECT_EQ(answer.at("return"), false);
    EXPECT_FALSE(answer.at("sink").empty());

    EXPECT_NE(nox::check_domain_file("{}", message), 0);
    EXPECT_THAT(message, ::testing::HasSubstr("No domain/input directory or input-files given."));
    EXPECT_THROW(nox::check_domain_file("{not json", message), json::exception);
}
