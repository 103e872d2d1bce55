#pragma once
// The tables of a language's hidden-Markov part-of-speech model, read from its
// ".hmm" FILES store: rows "start-hmm", "emission-hmm" and "transmission-hmm"
// of tab-separated text lines whose last field is a probability.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nox::core::hmm {

using EmissionTable = std::unordered_map<std::string, float>;
using StartTable = std::unordered_map<std::uint32_t, float>;
// Keyed by detail::make_transition_id of the two tags' ids.
using TransitionTableResource = std::unordered_map<std::uint64_t, float>;

class Resource {
public:
    // A word's tags with their probability, in no order.
    using WordEmissions = std::vector<std::pair<std::string, float>>;

    // "word^^Tag" (and "dummy^^Tag" for words without a key) to probability.
    EmissionTable emission;
    // The same table by word, made by load(): the tagger then looks a token
    // up once for all its readings, without building keys. A model filled
    // by hand leaves it empty and is looked up by key.
    std::unordered_map<std::string, WordEmissions> emission_by_word;
    // Part-of-speech id to probability of starting a sentence.
    StartTable start;
    TransitionTableResource transition;
    // The probability of anything that is in no table.
    float unseen = 1e-13f;
};

// The model in the FILES store at `path`. A missing or empty row raises
// nox::Exception ("Cannot find start resource in hmm file." and so on); a
// store that cannot be opened gives an empty model.
Resource load(std::string const& path);

// The model of load(), shared read-only with every language of the process
// that loads the same version of the file (see SharedFiles).
std::shared_ptr<Resource const> load_shared(std::string const& path);

namespace detail {

// Fill a table from a row's text. Lines without the tabs they need are
// skipped; the first line of a key counts.
void load_probalitity_table(StartTable& table, std::string_view data);
void load_emission_table(EmissionTable& table, std::string_view data);
void load_transition_table(TransitionTableResource& table, std::string_view data);

// The first id in the high 32 bits, the second in the low ones.
std::uint64_t make_transition_id(std::uint64_t first, std::uint64_t second);

} // namespace detail

} // namespace nox::core::hmm
