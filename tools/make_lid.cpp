// Builds the language-identification network "lid.fst" from word lists
// (see tools/lid_network.hpp).
//
//   make_lid OUT.fst KEEP CODE[:ISO-8859-1]=LIST [CODE[:ISO-8859-1]=LIST ...]
//
// Each LIST holds one word a line (a Debian /usr/share/dict list) in UTF-8;
// CODE is the language's two-letter code of the language table; of every
// list the KEEP shortest words go into the network. A list marked
// ":ISO-8859-1" may be in Latin-1 (as Debian ships some): one not wholly in
// UTF-8 is read converted from it, after the same check for UTF-16 and
// UTF-32 as every list, so that every message names the list as given.

#include "tools/lid_network.hpp"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: make_lid OUT.fst KEEP CODE[:ISO-8859-1]=LIST [CODE[:ISO-8859-1]=LIST ...]\n";
        return 2;
    }
    auto const started = std::chrono::steady_clock::now();
    try {
        std::size_t const keep = std::stoul(argv[2]);
        std::vector<tools::LidList> lists;
        for (int i = 3; i < argc; ++i) {
            std::string const argument = argv[i];
            std::string const latin1 = ":ISO-8859-1";
            std::size_t const equals = argument.find('=');
            bool const marked = equals == 2 + latin1.size() && argument.compare(2, latin1.size(), latin1) == 0;
            if ((equals != 2 && !marked) || argument[0] < 'A' || argument[0] > 'Z' || argument[1] < 'A' ||
                argument[1] > 'Z') {
                throw std::runtime_error("expected CODE=LIST or CODE:ISO-8859-1=LIST with a two-letter upper-case "
                                         "code: " +
                                         argument);
            }
            lists.push_back({argument.substr(0, 2), argument.substr(equals + 1), marked});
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
