#pragma once
// Arc labels of compiled rule networks and their candidate filters: 32 bits,
// the kind in the top 8 bits, an id or a symbol index in the low 24 bits.
// The compiler writes them, the domain runtime decodes them: the values are
// part of the domain file format.
//
// While a network is built its labels are texts (make_string_id); after the
// build the numeric texts are rewritten into the values themselves.

#include <cstdint>
#include <string>

namespace nox::compiler {

namespace labels {

// Kinds, OR-ed with an id or index.
inline constexpr std::uint32_t LABLE = 0x00000000;     // text label (symbol index); 0 is "eps"
inline constexpr std::uint32_t TK = 0x10000000;        // token pattern id
inline constexpr std::uint32_t CNCPT = 0x20000000;     // concept id
inline constexpr std::uint32_t CNCPT_BEG = 0x30000000; // begin of a concept with nested elements
inline constexpr std::uint32_t CNCPT_END = 0x40000000; // end of a concept with nested elements
inline constexpr std::uint32_t ATT = 0x50000000;       // attribute condition (symbol index)
inline constexpr std::uint32_t CAPBEG = 0x60000000;    // begin of a rule's or capture's span
inline constexpr std::uint32_t CAPEND = 0x70000000;    // end of a rule's or capture's span
inline constexpr std::uint32_t SHRTMATCH = 0x80000000; // ".." and ".?"
inline constexpr std::uint32_t ANYTK = 0x90000000;     // unconstrained token, "..."
inline constexpr std::uint32_t PROP = 0xA0000000;      // token property (symbol index)
inline constexpr std::uint32_t NEGATION = 0xC0000000;
inline constexpr std::uint32_t NEGATION_BEG = 0xC1000000;
inline constexpr std::uint32_t NEGATION_ALT = 0xC2000000;
inline constexpr std::uint32_t QEL_NEGATION_END = 0xC3000000;

inline constexpr std::uint32_t kind_mask = 0xFF000000;
inline constexpr std::uint32_t index_mask = 0x00FFFFFF;
// Ids and symbol indices must stay below this to fit a label.
inline constexpr std::uint64_t index_limit = std::uint64_t{1} << 24;

inline constexpr std::uint32_t kind_of(std::uint32_t label)
{
    return label & kind_mask;
}
inline constexpr std::uint32_t index_of(std::uint32_t label)
{
    return label & index_mask;
}

} // namespace labels

namespace detail {
// The build-time text of a label: "0x" and the value in lower-case
// hexadecimal without leading zeros ("0x10000005", "0x80000000").
std::string make_string_id(std::uint32_t const& value);
} // namespace detail

} // namespace nox::compiler
