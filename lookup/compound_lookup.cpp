/*
 * Splits a word into sections found in a lexicon and writes each split as a reading. The word is
 * converted, match_section fills a memento with splits, get_most_likely_components judges them,
 * and render_compound_readings builds the texts; a negative judgement gives no readings.
 * CompoundLookupV2 searches with the fixed max_level, while CompoundLookupV3 takes its limit from
 * JSON parameters and can drop splits by their tags first. CompoundLookupNumbers runs the V3
 * search with that filter off. The constructors hand over to one another until a prepared network
 * is reached.
 */
#include "lookup/compound_lookup.hpp"

#include "foundation/case_folding.hpp"
#include "foundation/exception.hpp"
#include "foundation/unicode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace nox::afst {

namespace {

// Labels that already begin with '#' get no second one: "Haus+N" and "#Boot+N" give
// "#Haus+N#Boot+N". Empty labels add nothing.
void append_components(std::string& text, Sections const& sections)
{
    for (EndOffsetResultPartV2 const& section : sections) {
        if (!section.label.empty() && section.label.front() != '#') {
            text.push_back('#');
        }
        text.append(section.label);
    }
}

// Both texts have the same code points at the same byte offsets as far as
// their lengths go: offsets found in one fit the other.
bool same_byte_layout(std::string const& a, std::string const& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    if (a == b) {
        return true;
    }
    char const* pa = a.data();
    char const* pb = b.data();
    char const* const ea = pa + a.size();
    char const* const eb = pb + b.size();
    while (pa != ea && pb != eb) {
        nox::string::unicode::next(pa, ea);
        nox::string::unicode::next(pb, eb);
        // Equal sizes do not suffice: "äa" and "aä" both take 3 bytes, but after one code point
        // the offsets are 2 and 1, so an offset from one could fall inside a character of the
        // other.
        if (pa - a.data() != pb - b.data()) {
            return false;
        }
    }
    return pa == ea && pb == eb;
}

// Throws when there is no network, so it has to run before the network is dereferenced; some
// callers use it for this check alone.
NetworkLabels const& require(WordLookup const& lexicon)
{
    if (!lexicon.prepared_network()) {
        std::ostringstream message;
        message << "compound lookup: no section lexicon was loaded for this lookup";
        throw nox::Exception(message);
    }
    return lexicon.prepared_network()->labels();
}

std::string converted_word(WordLookup const& lexicon, std::string const& word)
{
    return lexicon.converter() ? (*lexicon.converter())(word) : word;
}

} // namespace

std::string fst_label_stem(std::string const& label)
{
    // Without a '+', find gives npos and the whole label is returned; "Boot+N" gives "Boot".
    return label.substr(0, label.find('+'));
}

// Puts '#' before every label that is not empty, even one that starts with '#', unlike
// append_components.
std::string construct_stem_v2(std::string const& /*word*/, Sections const& sections)
{
    std::string text;
    for (EndOffsetResultPartV2 const& section : sections) {
        if (!section.label.empty()) {
            text.push_back('#');
            text.append(section.label);
        }
    }
    return text;
}

// Writes "#$", the word up to the last section, that section's stem, then all labels. For
// "Hausboote" with "Haus+N" and "Boot+N", the last starting at byte 4, the result is
// "#$Hausboot#Haus+N#Boot+N" if the stem is lowered to "boot".
std::string construct_stem_v3(std::string const& word, Sections const& sections)
{
    // A '#' in the word itself could not be told from the ones that separate the parts, so the
    // labels alone are written.
    if (word.find('#') != std::string::npos) {
        return construct_stem_v2(word, sections);
    }
    std::string text = "#$";
    if (!sections.empty()) {
        EndOffsetResultPartV2 const& head = sections.back();
        // Held to the word's length; a negative start cast to size_t would become huge and copy
        // the whole word.
        auto const start =
            static_cast<std::size_t>(std::clamp<std::int64_t>(head.start, 0, static_cast<std::int64_t>(word.size())));
        text.append(word, 0, start);
        std::string const stem = fst_label_stem(head.label);
        if (!stem.empty()) {
            std::string lowered;
            if (nox::string::lower_initial_cap_word(stem, lowered)) {
                text.append(lowered);
            } else {
                // The stem stays as the lexicon spells it when lower_initial_cap_word answers
                // false.
                text.append(stem);
            }
        }
    }
    append_components(text, sections);
    return text;
}

// Keeps the word whole where construct_stem_v3 puts the last section's stem:
// "#$Hausboote#Haus+N#Boot+N".
std::string construct_literal(std::string const& word, Sections const& sections)
{
    std::string text = "#$";
    text.append(word);
    append_components(text, sections);
    return text;
}

// Removes a split when a section before its last has invalid tags. The last section is not tested,
// so its tags never remove a split.
void filter_genetives(std::vector<Sections>& splits)
{
    splits.erase(std::remove_if(splits.begin(), splits.end(),
                                [](Sections const& split) {
                                    if (split.size() < 2) {
                                        // A single section has nothing before its last, and for an
                                        // empty split end() - 1 below would be out of range.
                                        return false;
                                    }
                                    return std::any_of(
                                        split.begin(), split.end() - 1,
                                        [](EndOffsetResultPartV2 const& s) { return has_invalid_tags(s.label); });
                                }),
                 splits.end());
}

// Gives the position of the second '+', or npos with fewer than two: 6 for "Boot+N+Pl", npos for
// "Boot+N".
std::size_t has_properties(std::string const& label)
{
    auto const first = label.find('+');
    return first == std::string::npos ? std::string::npos : label.find('+', first + 1);
}

std::vector<std::string> render_compound_readings(std::string const& word, std::string const& converted,
                                                  std::vector<Sections> const& splits)
{
    // The sections' offsets were found in the converted text. The word's own spelling is used when
    // those offsets fit it; otherwise a cut could land in the wrong place, so the converted text
    // is used.
    std::string const& over = same_byte_layout(word, converted) ? word : converted;
    std::vector<std::string> readings;
    readings.reserve(splits.size());
    for (Sections const& split : splits) {
        readings.push_back(construct_stem_v3(over, split));
    }
    return readings;
}

// ---------------------------------------------------------------------------

CompoundLookupV2::CompoundLookupV2(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter)
    : CompoundLookupV2(std::make_shared<AFst>(std::move(network)), std::move(converter))
{}

CompoundLookupV2::CompoundLookupV2(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter)
    : CompoundLookupV2(prepare_in_place(std::move(network)), std::move(converter))
{}

CompoundLookupV2::CompoundLookupV2(std::shared_ptr<PreparedNetwork const> network,
                                   std::shared_ptr<ILookupConverter> converter)
    : lexicon_(std::move(network), std::move(converter))
{}

std::vector<std::string> CompoundLookupV2::up(std::string const& word)
{
    require(lexicon_);
    std::string const converted = converted_word(lexicon_, word);
    ResultsMementoV2 memento;
    // The search works on pointers into `converted`, which must stay unchanged while it runs.
    char const* const begin = converted.data();
    utf8_iterator::match_section(memento, *lexicon_.prepared_network(), begin, begin, begin + converted.size(),
                                 max_level);
    if (memento.splits.empty() || get_most_likely_components(converted, memento.splits) < 0) {
        return {};
    }
    return render_compound_readings(word, converted, memento.splits);
}

// ---------------------------------------------------------------------------

CompoundLookupV3::CompoundLookupV3(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter,
                                   nlohmann::json const& parameters)
    : CompoundLookupV3(std::make_shared<AFst>(std::move(network)), std::move(converter), parameters)
{}

CompoundLookupV3::CompoundLookupV3(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter,
                                   nlohmann::json const& parameters)
    : CompoundLookupV3(prepare_in_place(std::move(network)), std::move(converter), parameters)
{}

CompoundLookupV3::CompoundLookupV3(std::shared_ptr<PreparedNetwork const> network,
                                   std::shared_ptr<ILookupConverter> converter, nlohmann::json const& parameters)
    : lexicon_(std::move(network), std::move(converter))
{
    set_configuration_parameters(parameters);
}

// Parameters that are not an object, or that lack "max_components", leave the limit as it is.
void CompoundLookupV3::set_configuration_parameters(nlohmann::json const& parameters)
{
    if (!parameters.is_object()) {
        return;
    }
    auto const found = parameters.find("max_components");
    if (found == parameters.end()) {
        return;
    }
    // Values beyond 32 bits are held to its range rather than wrapped.
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    // Tested first because is_number_integer is also true for unsigned values, and reading one
    // above the signed 64-bit range as signed would wrap. 5000000000 is held to 2147483647.
    if (found->is_number_unsigned()) {
        max_components_ = static_cast<std::int32_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), highest));
        return;
    }
    if (found->is_number_integer()) {
        max_components_ =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(found->get<std::int64_t>(), lowest, highest));
        return;
    }
    if (found->is_number_float()) {
        // Truncated toward zero.
        double const value = found->get<double>();
        // NaN and values out of range are sorted out before the cast, which is undefined for them;
        // -2.7 becomes -2.
        if (std::isnan(value)) {
            max_components_ = 0;
        } else if (value >= static_cast<double>(highest)) {
            max_components_ = highest;
        } else if (value <= static_cast<double>(lowest)) {
            max_components_ = lowest;
        } else {
            max_components_ = static_cast<std::int32_t>(value);
        }
        return;
    }
    // A boolean gives 0 or 1 here; texts, null, arrays and objects raise the JSON library's type
    // error.
    max_components_ = found->get<std::int32_t>();
}

std::string CompoundLookupV3::convert(std::string const& word) const
{
    return converted_word(lexicon_, word);
}

// Gives the splits as the search found them, without the tag filter and without the judgement that
// readings applies.
ResultsMementoV2 CompoundLookupV3::get_candidates(std::string const& word) const
{
    return search(convert(word));
}

ResultsMementoV2 CompoundLookupV3::search(std::string const& converted) const
{
    require(lexicon_);
    ResultsMementoV2 memento;
    char const* const begin = converted.data();
    utf8_iterator::match_section(memento, *lexicon_.prepared_network(), begin, begin, begin + converted.size(),
                                 max_components_);
    return memento;
}

std::vector<std::string> CompoundLookupV3::readings(std::string const& word, bool genitive_filter) const
{
    std::string const converted = convert(word);
    ResultsMementoV2 memento = search(converted);
    if (memento.splits.empty()) {
        return {};
    }
    // Comes before get_most_likely_components, so the splits dropped here have no part in its
    // judgement.
    if (genitive_filter) {
        filter_genetives(memento.splits);
    }
    if (get_most_likely_components(word, memento.splits) < 0) {
        return {};
    }
    return render_compound_readings(word, converted, memento.splits);
}

std::vector<std::string> CompoundLookupV3::up(std::string const& word)
{
    return readings(word, true);
}

// ---------------------------------------------------------------------------

CompoundLookupNumbers::CompoundLookupNumbers(std::shared_ptr<Network> network,
                                             std::shared_ptr<ILookupConverter> converter,
                                             nlohmann::json const& parameters)
    : inner_(std::move(network), std::move(converter), parameters)
{}

CompoundLookupNumbers::CompoundLookupNumbers(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter,
                                             nlohmann::json const& parameters)
    : inner_(std::move(network), std::move(converter), parameters)
{}

CompoundLookupNumbers::CompoundLookupNumbers(std::shared_ptr<PreparedNetwork const> network,
                                             std::shared_ptr<ILookupConverter> converter,
                                             nlohmann::json const& parameters)
    : inner_(std::move(network), std::move(converter), parameters)
{}

std::vector<std::string> CompoundLookupNumbers::up(std::string const& word)
{
    // With the filter off, splits that have invalid tags before their last section are kept for
    // the judgement.
    return inner_.readings(word, false);
}

} // namespace nox::afst
