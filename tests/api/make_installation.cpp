// Writes the test installation (language folder "zorvik" with language "xx")
// under the folder given, for the tests that run as separate hosts, and
// compiles a tiny rule domain over it: domains/animals/domain.dom, where a
// dog walking makes a "Walk" concept over both words.

#include "compiler/driver/compile_driver.hpp"
#include "support/language_folder.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <installation root>\n";
        return 2;
    }
    std::filesystem::path const root = argv[1];
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "zorvik");
    velmor_test::write_language_folder(root / "zorvik");

    std::filesystem::path const domain = root / "domains" / "animals";
    std::filesystem::create_directories(domain);
    std::ofstream(domain / "animals.qel") << "rule:{ <'dog', Nn> <'walk', V> } = Walk;\n";
    nlohmann::json const options = {{"domains", domain.string()}};
    char const* const answer = nox::compiler::build_domain(options.dump());
    if (answer == nullptr || !nlohmann::json::parse(answer).value("return", false)) {
        std::cerr << "the domain did not compile: " << (answer != nullptr ? answer : "no answer") << '\n';
        return 1;
    }
    return 0;
}
