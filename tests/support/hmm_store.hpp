#pragma once
// ".hmm" model files for tests: a FILES store with the given rows.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmor_test {

// Rows by URI ("start-hmm", "emission-hmm", "transmission-hmm" or any other),
// each holding the given text as its DATA.
using HmmRows = std::vector<std::pair<std::string, std::string>>;

void write_hmm_file(std::filesystem::path const& file, HmmRows const& rows);

// Three rows that load: tags "Nn" and "V".
HmmRows small_hmm_rows();

} // namespace velmor_test
