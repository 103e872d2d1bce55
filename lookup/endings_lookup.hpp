#pragma once
// Analyses long capitalised words no lexicon knows by their ending. The
// network holds endings written backwards; the word is read from its last
// code point to its first, and every final state reached splits it into a
// head, read as a proper name, and a known ending with its analysis:
//     #$<head><ending stem>#<head>+Prop#<ending analysis>+reverse

#include "core-afst/src/network_fwd.hpp"
#include "lookup/lookup_interface.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nox::afst {

class PreparedNetwork;

class EndingsLookup : public LookupInterface {
public:
    // Words of at most this many bytes are not looked at.
    static constexpr std::size_t max_short_word_bytes = 7;

    EndingsLookup(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter);
    // A null network is accepted here and refused by every look-up.
    EndingsLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter);
    // Over a network prepared once and shared (see prepare_network).
    EndingsLookup(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter);

    int type() const override { return 8; }
    // Readings in the order found, duplicates kept. The word is read as
    // written: the converter is kept but not applied, since the test for a
    // capital initial needs the word unchanged. Keeps its walk state in the
    // call, so one object may serve several threads.
    std::vector<std::string> up(std::string const& word) override;
    // One "  -c- reading" line per reading; no heading.
    std::int64_t print_results(std::string const& word) override;

    std::shared_ptr<PreparedNetwork const> const& prepared_network() const { return prepared_; }

private:
    std::shared_ptr<PreparedNetwork const> prepared_;
    std::shared_ptr<ILookupConverter> converter_;
};

} // namespace nox::afst
