#pragma once
// A small direct-mapped cache in front of a look-up by name, for one walk
// over a document's concepts: a document holds many concepts of a few names,
// and a name met again is answered by one comparison instead of hashing it
// and searching a table. A slot holds the last name filed there; a name
// found in its slot is the same text, so the answer is exact. With `Name` a
// view (the default) the names viewed must stay in place while the cache is
// used; with `Name` std::string each slot keeps a copy of its name, for a
// cache kept from call to call. It has 2^`SlotBits` slots.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace nox {

template <typename Value, typename Name = std::string_view, std::size_t SlotBits = 6>
class NameCache {
public:
    // The value kept for `name`, or null.
    Value const* find(std::string_view name) const
    {
        std::uint64_t const tail = tail_of(name);
        Slot const& slot = slots_[slot_of(tail, name.size())];
        return slot.used && slot.tail == tail && same_rest(slot.name, name) ? &slot.value : nullptr;
    }
    // Keeps `value` for `name` (in place of the name filed in its slot).
    Value const& keep(std::string_view name, Value value)
    {
        std::uint64_t const tail = tail_of(name);
        Slot& slot = slots_[slot_of(tail, name.size())];
        if constexpr (std::is_same_v<Name, std::string_view>) {
            slot.name = name;
        } else {
            slot.name.assign(name.data(), name.size()); // reuses the slot's room
        }
        slot.tail = tail;
        slot.value = value;
        slot.used = true;
        return slot.value;
    }
    // Forgets every name.
    void clear()
    {
        for (Slot& slot : slots_) {
            slot.used = false;
        }
    }

private:
    static constexpr std::size_t slot_bits = SlotBits;
    struct Slot {
        Name name;
        std::uint64_t tail = 0;
        Value value{};
        bool used = false;
    };
    template <typename Word>
    static std::uint64_t load(char const* at)
    {
        Word word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    // Eight bytes that, with the length, tell a name of up to 8 bytes
    // entirely, and are the last 8 bytes of a longer one: the first and
    // last four bytes of a name of 4 to 8, the first, middle and last byte
    // of a shorter one (these overlap, and cover every byte).
    static std::uint64_t tail_of(std::string_view name)
    {
        char const* const at = name.data();
        std::size_t const size = name.size();
        if (size >= 8) {
            return load<std::uint64_t>(at + size - 8);
        }
        if (size >= 4) {
            return load<std::uint32_t>(at) << 32 | load<std::uint32_t>(at + size - 4);
        }
        if (size == 0) {
            return 0;
        }
        return std::uint64_t{static_cast<unsigned char>(at[0])} << 16 |
               std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8 | static_cast<unsigned char>(at[size - 1]);
    }
    // With the tails equal: whether the names are the same. Up to 16 bytes
    // the first eight and the last eight cover the name: one more load each.
    static bool same_rest(std::string_view kept, std::string_view name)
    {
        std::size_t const size = name.size();
        if (kept.size() != size) {
            return false;
        }
        if (size <= 8) {
            return true;
        }
        if (size <= 16) {
            return load<std::uint64_t>(kept.data()) == load<std::uint64_t>(name.data());
        }
        return std::memcmp(kept.data(), name.data(), size - 8) == 0;
    }
    // From the name's length and its tail: names of one document differ
    // mostly at their ends ("Lexicon3", "First12").
    static std::size_t slot_of(std::uint64_t tail, std::size_t size)
    {
        std::uint64_t const key = (tail * 0xFF51AFD7ED558CCDULL) ^ size;
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - slot_bits));
    }
    Slot slots_[std::size_t{1} << slot_bits];
};

} // namespace nox
