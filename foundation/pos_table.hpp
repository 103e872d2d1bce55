#pragma once
// The fixed part-of-speech tag set. A tag id is its group bit (bits 16 to 29)
// combined with its number within the group (low 16 bits), so a reading's
// group is tested with one mask (id & 0xFFFF0000). Readings and compiled
// rule data store these ids: the numbering is part of the file formats.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace nox::language {

class pos_table {
public:
    using TagMap = std::unordered_map<std::string, std::uint32_t>;

    // The id of `tag` (case-sensitive), or 0 for an unknown tag.
    static std::uint32_t id(std::string const& tag);
    // The tag of `id`, or the empty text when no tag has it.
    static std::string str(unsigned int const& id);
    static bool has(char const* tag);
    // The group bit of one of the fourteen group names ("Adj" ... "V",
    // "Others"), or 0; tag names are not group names.
    static std::uint32_t get_root_pos_id(std::string const& group_name);
    // Every tag with its id.
    static TagMap const& data();
};

} // namespace nox::language
