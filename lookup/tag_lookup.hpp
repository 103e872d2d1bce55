#pragma once
// Hash tags ("#...") and mentions ("@...") analysed word by word. A tag
// written in words (camel case, digits, underscores) is cut at its case and
// digit boundaries and each word looked up; a tag in lower case is cut by the
// section search over the tag lexicon. The reading is a compound reading whose
// first section names the tag kind:
//     #+hash-tag#<word analysis>#<word analysis>...

#include "core-afst/src/network_fwd.hpp"
#include "lookup/lookup_interface.hpp"
#include "lookup/word_lookup.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox::afst {

// "#+hash-tag" for a text starting with '#', "#+add-tag" for one starting
// with '@', else the empty text.
std::string const& get_tag_property(std::string const& text);
// '#' and '@'.
bool is_tag_begin_char(unsigned long c);
// Every code point of the range is upper case (ICU); true when empty.
bool all_caps(std::pair<char const*, char const*> range);
// The words of a tag text (after its first code point), as byte ranges.
std::vector<std::pair<char const*, char const*>> is_camelcase(std::string const& text);

class TagLookup : public LookupInterface {
public:
    // The deepest section search of a lower-case tag.
    static constexpr std::int32_t max_level = 6;

    // Prepares the label tables for this lookup alone and walks the network
    // in place (see prepare_in_place).
    TagLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter);
    TagLookup(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter);
    // Over a network prepared once and shared (see prepare_network): nothing
    // is read or copied here.
    TagLookup(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter);

    int type() const override { return 9; }
    // One reading for a tag in words, one per kept split for a lower-case
    // tag, none for any other text. Keeps its walk state in the call.
    std::vector<std::string> up(std::string const& text) override;

    std::shared_ptr<PreparedNetwork const> const& prepared_network() const { return lexicon_.prepared_network(); }

private:
    PreparedNetwork const& prepared() const;
    template <typename Graph>
    std::vector<std::string> camel_case_readings(Graph const& network, std::string const& text,
                                                 std::vector<std::pair<char const*, char const*>> const& parts,
                                                 std::string const& property) const;
    std::vector<std::string> section_path(std::string const& text, std::string const& property) const;
    std::vector<std::string> camel_case_path(std::string const& text,
                                             std::vector<std::pair<char const*, char const*>> const& parts,
                                             std::string const& property) const;

    WordLookup lexicon_;
};

} // namespace nox::afst
