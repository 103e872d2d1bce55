/*
 * A token such as "5kg" is split by the groups of a regex match: the token itself shrinks to the
 * first piece, and new tokens for the rest go to the end of the sentence's annotations, so they
 * follow it directly only if it is the last one there. apply_measurement chooses the split by how
 * many groups matched. Cuts turns positions in the old literal into document offsets, and each
 * split builds it before changing the token.
 */
#include "segmentation/measurement.hpp"

#include "document/annotation.hpp"
#include "segmentation/token_flags.hpp"
#include "segmentation/token_text.hpp"

#include <algorithm>
#include <optional>

namespace nox {

namespace {

// Document offsets of cut positions in the token's literal.
class Cuts {
public:
    Cuts(Token const& token, std::string_view source) : begin_(token.begin), length_(token.literal.size())
    {
        // Without a differing source no map is made, and a literal position is simply added to the
        // token's begin.
        if (!source.empty() && source != token.literal) {
            map_.emplace(source);
        }
    }

    std::uint32_t at(std::size_t literal_position) const
    {
        // Positions past the literal are held at its end: for "5kg" at 10 without a map, at(1) is
        // 11 and at(9) is 13.
        auto const position = static_cast<std::uint32_t>(std::min(literal_position, length_));
        return begin_ + (map_ ? map_->to_source(position) : position);
    }

private:
    std::uint32_t begin_;
    std::size_t length_;
    std::optional<LiteralSourceMap> map_;
};

Token* append_token(Sentence* sentence, std::string const& literal, std::uint32_t begin, std::uint32_t end)
{
    auto* const token = new Token(literal, begin, end);
    sentence->annotations.push_back(token);
    return token;
}

SubMatch const& group(SMatch const& match, std::size_t index)
{
    // Static, so the reference returned for an index outside the match stays valid.
    static SubMatch const none{};
    return index < match.size() ? match[index] : none;
}

} // namespace

void apply_measurement(Sentence* sentence, Token* token, SMatch const& match, std::string_view source)
{
    std::size_t matched = 0;
    for (std::size_t i = 1; i < match.size(); ++i) {
        matched += match[i].matched ? 1 : 0;
    }
    // With two groups matched, group 1 tells the order: "$5" fills groups 1 and 2, "5kg" groups 2
    // and 3. Counts other than two or three leave the token as it is.
    if (matched == 2) {
        if (group(match, 1).matched) {
            apply_measurement_unit_value(sentence, token, group(match, 1), group(match, 2), source);
        } else {
            apply_measurement_value_unit(sentence, token, group(match, 2), group(match, 3), source);
        }
    } else if (matched == 3) {
        apply_3part_measurement(sentence, token, match, source);
    }
}

void apply_measurement_unit_value(Sentence* sentence, Token* token, SubMatch const& unit, SubMatch const& value,
                                  std::string_view source)
{
    // Built before the literal shrinks, as its length limits the cuts. "$20" at 7 without a map
    // gives "$" at [7, 8) and "20" at [8, 10).
    Cuts const cuts(*token, source);
    std::size_t const u = unit.str.size();
    std::size_t const v = value.str.size();
    token->literal = unit.str;
    token->end = cuts.at(u);
    Token* const number = append_token(sentence, value.str, cuts.at(u), cuts.at(u + v));
    token->morph_data.emplace_back("Nn-Sym", unit.str, 1.0);
    token->properties.clear();
    number->morph_data.emplace_back("Num", value.str, 1.0);
    token->flags |= token_flag::readings_fixed;
    number->flags |= token_flag::readings_fixed;
}

void apply_measurement_value_unit(Sentence* sentence, Token* token, SubMatch const& value, SubMatch const& unit,
                                  std::string_view source)
{
    Cuts const cuts(*token, source);
    std::size_t const v = value.str.size();
    std::size_t const u = unit.str.size();
    token->literal = value.str;
    token->end = cuts.at(v);
    Token* const measure = append_token(sentence, unit.str, cuts.at(v), cuts.at(v + u));
    token->morph_data.emplace_back("Num", value.str, 1.0);
    token->properties.clear();
    if (unit.str == "m") {
        // Metre or million: the word after it decides (measurement fix).
        measure->properties.insert("_mc_");
        // No reading is added to "m" here; the flags on token and sentence mark it as open.
        measure->flags |= token_flag::measurement;
        sentence->flags |= sentence_flag::measurement;
    } else if (unit.str == "bn" || unit.str == "tn" || unit.str == "k") {
        // These magnitudes are read as numbers, not units, and only the value before them is
        // marked readings_fixed.
        measure->morph_data.emplace_back("Num", unit.str, 1.0);
        measure->properties.insert("measure");
        measure->properties.insert("_mc_");
        token->flags |= token_flag::readings_fixed;
    } else {
        measure->morph_data.emplace_back("Nn-Sym", unit.str, 1.0);
        measure->properties.insert("unit");
        token->flags |= token_flag::readings_fixed;
        measure->flags |= token_flag::readings_fixed;
    }
}

void apply_3part_measurement(Sentence* sentence, Token* token, SMatch const& match, std::string_view source)
{
    Cuts const cuts(*token, source);
    std::string const& currency = group(match, 1).str;
    std::string const& value = group(match, 2).str;
    std::string const& magnitude = group(match, 3).str;
    std::size_t const c = currency.size();
    std::size_t const v = value.size();
    // Saved before token->end is overwritten, because the last piece must end where the whole
    // token did.
    std::uint32_t const end = token->end;

    token->literal = currency;
    token->end = cuts.at(c);
    token->morph_data.clear();
    token->morph_data.emplace_back("Nn-Sym", currency, 1.0);
    // Only these two properties go; others on the token survive, unlike in the two-part splits.
    token->properties.erase("nf");
    token->properties.erase("alphanum");
    token->flags |= token_flag::readings_fixed;
    token->properties.insert("currency");

    Token* const number = append_token(sentence, value, cuts.at(c), cuts.at(c + v));
    number->morph_data.emplace_back("Num", value, 1.0);
    number->flags |= token_flag::readings_fixed;

    // The min keeps the begin from passing the end. "$5bn" at [0, 4) without a map gives [0, 1),
    // [1, 2) and [2, 4).
    Token* const scale = append_token(sentence, magnitude, std::min(cuts.at(c + v), end), end);
    scale->properties.insert("measure");
    scale->flags |= token_flag::measurement | token_flag::three_part_measurement;

    sentence->flags |= sentence_flag::measurement;
}

} // namespace nox
