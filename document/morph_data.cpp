/*
 * Fills a reading's tag text and its table id from the same string, at construction and on
 * replacement.
 */
#include "document/morph_data.hpp"

#include "foundation/pos_table.hpp"

namespace nox {

MorphData::MorphData(std::string const& pos_, std::string const& stem_, double weight_)
    : pos(pos_), stem(stem_), weight(weight_), pos_id(language::pos_table::id(pos_))
{}

void MorphData::set_pos(std::string const& pos_)
{
    pos = pos_;
    pos_id = language::pos_table::id(pos);
}

} // namespace nox
