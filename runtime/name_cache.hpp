#pragma once
// A small direct-mapped cache in front of a look-up by name, for one walk
// over a document's concepts: a document holds many concepts of a few names,
// and a name met again is answered by one comparison instead of hashing it
// and searching a table. A slot holds the last name filed there; a name
// found in its slot is the same text, so the answer is exact. With `Name` a
// view (the default) the names viewed must stay in place while the cache is
// used; with `Name` std::string each slot keeps a copy of its name, for a
// cache kept from call to call.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace nox {

template <typename Value, typename Name = std::string_view>
class NameCache {
public:
    // The value kept for `name`, or null.
    Value const* find(std::string_view name) const
    {
        Slot const& slot = slots_[slot_of(name)];
        return slot.used && same(slot.name, name) ? &slot.value : nullptr;
    }
    // Keeps `value` for `name` (in place of the name filed in its slot).
    Value const& keep(std::string_view name, Value value)
    {
        Slot& slot = slots_[slot_of(name)];
        if constexpr (std::is_same_v<Name, std::string_view>) {
            slot.name = name;
        } else {
            slot.name.assign(name.data(), name.size()); // reuses the slot's room
        }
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
    static constexpr std::size_t slot_bits = 6;
    struct Slot {
        Name name;
        Value value{};
        bool used = false;
    };
    // The last 8 bytes of a name of 8 bytes or more; the bytes of a shorter
    // one.
    static std::uint64_t tail_of(std::string_view name)
    {
        std::uint64_t bytes = 0;
        if (name.size() >= sizeof bytes) {
            std::memcpy(&bytes, name.data() + name.size() - sizeof bytes, sizeof bytes);
        } else {
            for (char const c : name) {
                bytes = bytes << 8 | static_cast<unsigned char>(c);
            }
        }
        return bytes;
    }
    static bool same(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size() || tail_of(a) != tail_of(b)) {
            return false;
        }
        // The tails agree: the rest decides.
        return a.size() <= 8 || std::memcmp(a.data(), b.data(), a.size() - 8) == 0;
    }
    // From the name's length and its last 8 bytes: names of one document
    // differ mostly at their ends ("Lexicon3", "First12").
    static std::size_t slot_of(std::string_view name)
    {
        std::uint64_t const key = (tail_of(name) * 0xFF51AFD7ED558CCDULL) ^ name.size();
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - slot_bits));
    }
    Slot slots_[std::size_t{1} << slot_bits];
};

} // namespace nox
