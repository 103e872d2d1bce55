#pragma once
// One reading of a token: part of speech (text and table id), stem, further
// tags and, for a compound, the readings of its components. A value type:
// copying a reading copies its whole component tree.

#include <cstdint>
#include <string>
#include <vector>

namespace nox {

class MorphData {
public:
    // Part of speech first, stem second; `pos_id` is the table's id of `pos`.
    MorphData(std::string const& pos, std::string const& stem, double weight);
    MorphData(MorphData const&) = default;
    MorphData(MorphData&&) noexcept = default;
    MorphData& operator=(MorphData const&) = default;
    MorphData& operator=(MorphData&&) noexcept = default;
    ~MorphData() = default;

    // Replaces the part of speech and recomputes its id.
    void set_pos(std::string const& pos);

    std::string pos;                     // e.g. "Nn-Std"
    std::string stem;                    // the lemma
    std::vector<std::string> properties; // further tags, in the order of the analysis
    std::vector<MorphData> components;   // component readings of a compound, in order
    double weight = 0.0;
    std::uint32_t pos_id = 0; // id of `pos` (0 for a tag the table does not know)
};

} // namespace nox
