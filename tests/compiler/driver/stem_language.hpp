#pragma once
// The language "xx" of the test language folder with readings chosen for the
// stem checks, in a folder of its own for the whole test program:
//   dog      dog
//   walks    walk
//   leaves   leaf, leave, leave    (two readings with one stem and a third,
//                                   in the order the lookup gives them)
//   Cafés    Café
//   Paris    Paris
//   cats     only the guesser knows it: cat
// Every other word is unknown ("nf").

#include "support/language_folder.hpp"
#include "support/lexicon_network.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmor_test {

inline std::filesystem::path const& stem_language_folder()
{
    static TempDir const dir;
    static std::filesystem::path const folder = [] {
        write_language_folder(dir.path());
        LexiconEntries const words = {
            {"dog", "dog+Nn"},        {"walks", "walk+V+3sg"}, {"leaves", "leave+V+3sg"}, {"leaves", "leave+Nn+Pl"},
            {"leaves", "leaf+Nn+Pl"}, {"Cafés", "Café+Nn+Pl"}, {"Paris", "Paris+Prop"},
        };
        for (auto const& [file, entries] :
             {std::pair{"xx.fst", words}, std::pair{"xx-guess.fst", LexiconEntries{{"cats", "cat+Nn"}}}}) {
            if (!lexicon_network(entries)->Write((dir.path() / file).string())) {
                throw std::runtime_error(std::string("cannot write ") + file);
            }
        }
        return std::filesystem::canonical(dir.path());
    }();
    return folder;
}

} // namespace velmor_test
