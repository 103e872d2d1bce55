// Builds the language-identification network "lid.fst" from word lists
// (see tools/lid_network.hpp).
//
//   make_lid OUT.fst KEEP CODE=LIST [CODE=LIST ...]
//
// Each LIST holds one word a line (a Debian /usr/share/dict list); CODE is
// the language's two-letter code of the language table; of every list the
// KEEP shortest words go into the network.

#include "tools/lid_network.hpp"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: make_lid OUT.fst KEEP CODE=LIST [CODE=LIST ...]\n";
        return 2;
    }
    auto const started = std::chrono::steady_clock::now();
    try {
        std::size_t const keep = std::stoul(argv[2]);
        std::vector<tools::LidList> lists;
        for (int i = 3; i < argc; ++i) {
            std::string const argument = argv[i];
            std::size_t const equals = argument.find('=');
            if (equals != 2 || argument[0] < 'A' || argument[0] > 'Z' || argument[1] < 'A' || argument[1] > 'Z') {
                throw std::runtime_error("expected CODE=LIST with a two-letter upper-case code: " + argument);
            }
            lists.push_back({argument.substr(0, 2), argument.substr(3)});
        }
        tools::LidCounts counts;
        nox::afst::Network const network = tools::make_lid_network(lists, keep, counts);
        if (!network.Write(argv[1])) {
            std::cerr << "make_lid: cannot write " << argv[1] << "\n";
            return 1;
        }
        auto const ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "make_lid: " << argv[1] << ": " << counts.words << " words, " << counts.answers << " answers, "
                  << lists.size() << " languages, " << network.NumStates() << " states, " << ms << " ms\n";
    } catch (std::exception const& error) {
        std::cerr << "make_lid: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
