// Writes the test installation (language folder "zorvik" with language "xx")
// under the folder given, for the tests that run as separate hosts.

#include "support/language_folder.hpp"

#include <filesystem>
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
    return 0;
}
