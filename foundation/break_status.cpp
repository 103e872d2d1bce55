/*
 * Builds the one constant map from word-break statuses to token texts on the first call, once even
 * if threads race for it, and returns a reference to it from then on.
 */
#include "foundation/break_status.hpp"

#include <utility>

namespace nox::icu_detail {

TokenMap const& init_token_map()
{
    static TokenMap const map = [] {
        // Order matters only among entries of one status, since the map sorts by status: 700
        // yields "+Num", "measure" and "_not_a_noun_" in that order. 1900 and 2000 are above 999
        // but have entries here, so the "prop_" fallback is not for them.
        static std::pair<std::int32_t, char const*> const entries[] = {
            {100, "+Num"},         {500, "+Punct"},       {501, "+Punct-Sent"},  {502, "+Punct-Comma"},
            {503, "+Punct-Quote"}, {504, "+Punct-Open"},  {505, "+Punct-Close"}, {506, "+Punct-Line"},
            {101, "breakline"},    {510, "abbrev"},       {511, "+Num"},         {511, "_not_a_noun_"},
            {512, "markup"},       {513, "+Punct-Quote"}, {516, "+Nn-Sym"},      {514, "+Nn-Sym"},
            {514, "currency"},     {515, "+Num"},         {515, "_not_a_noun_"}, {700, "+Num"},
            {700, "measure"},      {700, "_not_a_noun_"}, {520, "e-mail"},       {521, "separator"},
            {524, "ipaddress"},    {525, "code-block"},   {527, "sequence"},     {400, "+Punct-Header"},
            {400, "hdr-prefix"},   {621, "internet"},     {630, "e-mail"},       {522, "emoticon"},
            {523, "alphanum"},     {600, "+Prop-Std"},    {600, "nf"},           {2000, "tag"},
            {1900, "uuid"},
        };
        TokenMap built;
        for (auto const& [status, text] : entries) {
            // multimap::emplace inserts after the entries with an equal key.
            built.emplace(status, text);
        }
        return built;
    }();
    return map;
}

} // namespace nox::icu_detail
