#pragma once
// The compound lookups: a word no lexicon entry covers whole is cut into
// sections of a section lexicon, the most likely splits are kept, and each is
// rendered as a compound reading
//     #$<word up to its head><head lemma, initial lowered>#<section>#<section>...
// compound_v2 searches at most 13 sections deep and chooses over the
// converted word; compound_v3 takes its depth from "max_components" and drops
// splits with a genitive or definite section before the head; compound_numbers
// is compound_v3 without that filter.

#include "core-afst/src/afst.hpp"
#include "lookup/compound_split.hpp"
#include "lookup/lookup_interface.hpp"
#include "lookup/word_lookup.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace nox::afst {

// The label up to its first '+'.
std::string fst_label_stem(std::string const& label);
// "#label" for every section with a label; the word is not used.
std::string construct_stem_v2(std::string const& word, Sections const& sections);
// The compound reading of a split whose offsets count bytes of `word`: "#$",
// the word up to the last section, the last section's lemma with a lowered
// initial capital, then "#label" per labelled section. A word holding '#'
// gives construct_stem_v2. Offsets beyond the word are held to its end.
std::string construct_stem_v3(std::string const& word, Sections const& sections);
// "#$", the whole word, then the component labels as construct_stem_v3 writes them.
std::string construct_literal(std::string const& word, Sections const& sections);
// Drops every split of more than one section in which a section before the
// last ends in "+gen" or "+def".
void filter_genetives(std::vector<Sections>& splits);
// Byte index of the label's second '+', or npos.
std::size_t has_properties(std::string const& label);

// Renders the kept splits of `converted` (the text the search ran over) for
// the word as asked. Where lower-casing changed the byte layout of the word
// (a code point whose lower-case form has another UTF-8 length) the split
// offsets do not fit the word, and the readings are rendered over the
// converted text instead, so they stay whole UTF-8 inside their text.
std::vector<std::string> render_compound_readings(std::string const& word, std::string const& converted,
                                                  std::vector<Sections> const& splits);

class CompoundLookupV2 : public LookupInterface {
public:
    static constexpr std::int32_t max_level = 12;

    CompoundLookupV2(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter);
    // Prepares the label tables for this lookup alone and walks the network
    // in place (see prepare_in_place). A null network is accepted here and
    // refused by every look-up.
    CompoundLookupV2(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter);
    // Over a network prepared once and shared (see prepare_network): nothing
    // is read or copied here.
    CompoundLookupV2(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter);

    int type() const override { return 3; }
    // Keeps all its search state in the call.
    std::vector<std::string> up(std::string const& word) override;

    std::shared_ptr<PreparedNetwork const> const& prepared_network() const { return lexicon_.prepared_network(); }

private:
    WordLookup lexicon_;
};

class CompoundLookupV3 : public LookupInterface {
public:
    static constexpr std::int32_t default_max_components = 12;

    // `parameters` is the chain entry; its "max_components" (a JSON number)
    // sets the depth of the search.
    CompoundLookupV3(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter,
                     nlohmann::json const& parameters);
    CompoundLookupV3(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter,
                     nlohmann::json const& parameters);
    CompoundLookupV3(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter,
                     nlohmann::json const& parameters);

    int type() const override { return 4; }
    std::vector<std::string> up(std::string const& word) override;

    std::shared_ptr<PreparedNetwork const> const& prepared_network() const { return lexicon_.prepared_network(); }

    // "max_components" of a JSON object, as a 32-bit integer; a value that is
    // no number raises the JSON library's type error 302.
    void set_configuration_parameters(nlohmann::json const& parameters);
    std::int32_t max_components() const { return max_components_; }

    // The splits of the converted word (offsets count its bytes).
    ResultsMementoV2 get_candidates(std::string const& word) const;
    // The converted word.
    std::string convert(std::string const& word) const;

    // The readings of the word; `genitive_filter` as compound_v3 does it.
    std::vector<std::string> readings(std::string const& word, bool genitive_filter) const;

private:
    // The splits of an already converted word.
    ResultsMementoV2 search(std::string const& converted) const;

    WordLookup lexicon_;
    std::int32_t max_components_ = default_max_components;
};

class CompoundLookupNumbers : public LookupInterface {
public:
    CompoundLookupNumbers(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter,
                          nlohmann::json const& parameters);
    CompoundLookupNumbers(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter,
                          nlohmann::json const& parameters);
    CompoundLookupNumbers(std::shared_ptr<PreparedNetwork const> network, std::shared_ptr<ILookupConverter> converter,
                          nlohmann::json const& parameters);

    int type() const override { return 5; }
    std::vector<std::string> up(std::string const& word) override;

    std::shared_ptr<PreparedNetwork const> const& prepared_network() const { return inner_.prepared_network(); }

    CompoundLookupV3 const& inner() const { return inner_; }

private:
    CompoundLookupV3 inner_;
};

} // namespace nox::afst
