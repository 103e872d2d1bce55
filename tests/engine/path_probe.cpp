// Prints where the running program places the installation and where it
// finds the loaded libvelmor.so. With "--delete-self" it removes its own file
// first, so the program path no longer exists.

#include "engine/paths.hpp"

#include <cstring>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--delete-self") == 0) {
        std::filesystem::remove(std::filesystem::read_symlink("/proc/self/exe"));
    }
    std::cout << "sdk=" << nox::system::path::sdk("./qel").string() << "\n";
    std::cout << "library=" << nox::system::path::this_function().string() << "\n";
    return 0;
}
