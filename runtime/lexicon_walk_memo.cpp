#include "runtime/lexicon_walk_memo.hpp"

#include "foundation/word_hash.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include <emmintrin.h>
#include <sys/mman.h>

namespace nox {

namespace {

// What a new distinct name costs beyond its text: the name index's node and
// its key's and the split name's string headers.
constexpr std::size_t name_overhead = 128;

bool same_owner(std::weak_ptr<afst::Network const> const& kept, std::shared_ptr<afst::Network> const& network)
{
    return !kept.owner_before(network) && !network.owner_before(kept);
}

} // namespace

LexiconWalkMemo::Table* LexiconWalkMemo::table_for(std::shared_ptr<afst::Network> const& network)
{
    // A kept weak pointer holds its control block, so no later network can
    // share it: an expired table never answers for a new network.
    if (last_table_ != nullptr && same_owner(last_table_->network, network)) {
        return last_table_;
    }
    for (auto const& table : tables_) {
        if (same_owner(table->network, network)) {
            last_table_ = table.get();
            return last_table_;
        }
    }
    drop_expired();
    if (recent_ == nullptr) {
        // Fresh zero pages (page-aligned, so each slot is one line): a slot
        // of zeros is an empty one, tag 0.
        void* const slots = mmap(nullptr, recent_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (slots == MAP_FAILED) {
            throw std::bad_alloc();
        }
        recent_.reset(static_cast<Recent*>(slots));
    }
    tables_.push_back(std::make_unique<Table>());
    tables_.back()->network = network;
    tables_.back()->tag = next_tag_++;
    last_table_ = tables_.back().get();
    return last_table_;
}

void LexiconWalkMemo::drop_expired()
{
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(),
                                 [this](std::unique_ptr<Table> const& table) {
                                     if (!table->network.expired()) {
                                         return false;
                                     }
                                     if (last_table_ == table.get()) {
                                         last_table_ = nullptr;
                                     }
                                     kept_ -= table->entries;
                                     kept_bytes_ -= table->bytes;
                                     return true;
                                 }),
                  tables_.end());
}

namespace {

// `output` split at its first '@'.
void split_into(std::string const& output, LexiconWalkMemo::Name& name)
{
    auto const at = output.find('@');
    name.uri.assign(output, 0, at);
    if (at != std::string::npos) {
        name.attributes.assign(output, at);
    } else {
        name.attributes.clear();
    }
}

} // namespace

void LexiconWalkMemo::split(RangeMemory const& walk, Split& into)
{
    // Names are assigned over those of the last walk: no allocation once
    // they are long enough.
    std::size_t count = 0;
    into.found.clear();
    for (auto const& [length, output] : walk) {
        if (count == into.names.size()) {
            into.names.emplace_back();
        }
        split_into(output, into.names[count]);
        into.found.push_back({length, static_cast<std::uint32_t>(count)});
        ++count;
    }
}

std::size_t LexiconWalkMemo::append_split(RangeMemory const& walk, Table& table)
{
    std::size_t bytes = 0;
    for (auto const& [length, output] : walk) {
        auto [at, added] = table.name_index.try_emplace(output, static_cast<std::uint32_t>(table.names.size()));
        if (added) {
            try {
                split_into(output, table.names.emplace_back());
            } catch (...) {
                table.name_index.erase(at);
                throw;
            }
            // The index's copy and node, and the split name.
            bytes += output.size() + name_overhead;
        }
        table.outputs.push_back({length, at->second});
    }
    return bytes;
}

namespace {

// The first 8 bytes of [text, text + size) from `from` on, big-endian, zero
// past the end. Among texts that all begin with the same `from` bytes, or
// are a prefix of those, a text below another never has a greater key.
std::uint64_t key_after(char const* text, std::size_t size, std::size_t from)
{
    std::uint64_t key = 0;
    if (from < size && size - from >= sizeof key) {
        std::memcpy(&key, text + from, sizeof key); // all 8 bytes lie within the range
    } else {
        unsigned char bytes[8] = {};
        if (from < size) {
            std::memcpy(bytes, text + from, size - from);
        }
        std::memcpy(&key, bytes, sizeof key);
    }
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the key is read from memory as a little-endian word");
    return __builtin_bswap64(key); // the first byte the highest
}

constexpr std::size_t first_word_slots = 1024;

// The first 32 bytes of a range (zero past its end), as the recent answers
// take them: the slot from the bytes before the second space, and the
// comparison with what the slot's walk read.
struct Head {
    __m128i low;
    __m128i high;
};

Head head_of(char const* first, std::size_t size)
{
    if (size >= 32) {
        return {_mm_loadu_si128(reinterpret_cast<__m128i const*>(first)),
                _mm_loadu_si128(reinterpret_cast<__m128i const*>(first + 16))};
    }
    alignas(16) char bytes[32] = {};
    std::memcpy(bytes, first, size);
    return {_mm_load_si128(reinterpret_cast<__m128i const*>(bytes)),
            _mm_load_si128(reinterpret_cast<__m128i const*>(bytes + 16))};
}

std::uint32_t mask_of(__m128i low, __m128i high)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) | static_cast<std::uint32_t>(_mm_movemask_epi8(high))
                                                                    << 16;
}

std::uint32_t spaces_of(Head const& head)
{
    __m128i const space = _mm_set1_epi8(' ');
    return mask_of(_mm_cmpeq_epi8(head.low, space), _mm_cmpeq_epi8(head.high, space));
}

// A slot of `1 << bits` from the bytes of `head` before its second space (all
// 32 when it has none); `spaces` marks its spaces.
std::size_t recent_slot(Head const& head, std::uint32_t spaces, std::uint64_t tag, unsigned bits)
{
    spaces &= spaces - 1; // drops the first
    int const end = spaces == 0 ? 32 : __builtin_ctz(spaces);
    __m128i const index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i const limit = _mm_set1_epi8(static_cast<char>(end));
    __m128i const low = _mm_and_si128(head.low, _mm_cmpgt_epi8(limit, index));
    __m128i const high = _mm_and_si128(head.high, _mm_cmpgt_epi8(limit, _mm_add_epi8(index, _mm_set1_epi8(16))));
    auto const word = [](__m128i bytes, int at) {
        std::uint64_t value = 0;
        if (at == 0) {
            value = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
        } else {
            value = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
        }
        return value;
    };
    std::uint64_t hash = (word(low, 0) ^ static_cast<std::uint64_t>(end) ^ (tag << 8)) * 0x9E3779B97F4A7C15u;
    hash = (hash ^ word(low, 1) ^ (hash >> 29)) * 0xBF58476D1CE4E5B9u;
    hash = (hash ^ word(high, 0) ^ (hash >> 29)) * 0x94D049BB133111EBu;
    hash = (hash ^ word(high, 1) ^ (hash >> 29)) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(hash >> (64 - bits));
}

} // namespace

LexiconWalkMemo::Word* LexiconWalkMemo::find_word(Table& table, std::uint64_t hash)
{
    if (table.words.empty()) {
        return nullptr;
    }
    std::size_t const mask = table.words.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        Word& word = table.words[slot];
        if (word.kept.empty()) {
            return nullptr;
        }
        if (word.hash == hash) {
            return &word;
        }
    }
}

LexiconWalkMemo::Word& LexiconWalkMemo::add_word(Table& table, std::uint64_t hash)
{
    if ((table.words_used + 1) * 2 > table.words.size()) {
        std::vector<Word> grown(std::max(first_word_slots, table.words.size() * 2));
        std::size_t const mask = grown.size() - 1;
        for (Word& word : table.words) {
            if (word.kept.empty()) {
                continue;
            }
            std::size_t slot = word.hash & mask;
            while (!grown[slot].kept.empty()) {
                slot = (slot + 1) & mask;
            }
            grown[slot] = std::move(word);
        }
        table.words = std::move(grown);
    }
    std::size_t const mask = table.words.size() - 1;
    std::size_t slot = hash & mask;
    while (!table.words[slot].kept.empty()) {
        slot = (slot + 1) & mask;
    }
    // Counted once its first walk is filed (the caller's next step).
    table.words[slot].hash = hash;
    return table.words[slot];
}

LexiconWalkMemo::Outputs LexiconWalkMemo::up(core::LexiconFacade const& lexicon, char const* first, char const* last,
                                             RangeMemory& walk)
{
    std::shared_ptr<afst::Network> const& network = lexicon.network();
    if (network == nullptr || last < first) {
        lexicon.up(first, last, walk); // refused there
        split(walk, unkept_);
        return unkept_.outputs();
    }
    auto const size = static_cast<std::size_t>(last - first);
    Table* table = table_for(network);
    Head const head = head_of(first, size);
    std::uint32_t const spaces = spaces_of(head);
    Recent& recent =
        recent_.get()[first == prefetched_first_ && last == prefetched_last_ && table->tag == prefetched_tag_
                          ? prefetched_slot_
                          : recent_slot(head, spaces, table->tag, recent_bits)];
    if (recent.tag == table->tag && recent.read_size < size &&
        (spaces & ((std::uint32_t{2} << recent.word_size) - 1)) == std::uint32_t{1} << recent.word_size) {
        char const* const read = reinterpret_cast<char const*>(&recent) + offsetof(Recent, read);
        std::uint32_t const same =
            mask_of(_mm_cmpeq_epi8(head.low, _mm_loadu_si128(reinterpret_cast<__m128i const*>(read))),
                    _mm_cmpeq_epi8(head.high, _mm_loadu_si128(reinterpret_cast<__m128i const*>(read + 16))));
        std::uint32_t const wanted = (std::uint32_t{1} << recent.read_size) - 1;
        if ((same & wanted) == wanted) {
            return {table->names.data(), recent.found, recent.found + recent.count};
        }
    }
    char const* const word_end = std::find(first, first + std::min(size, max_key), ' ');
    auto const word_size = static_cast<std::size_t>(word_end - first);
    // Files the walk `kept` (which read a prefix of the range) as the recent
    // answer, and answers its outputs.
    auto const answer = [&](Kept const& kept) -> Outputs {
        Found const* const outputs = table->outputs.data() + kept.first_output;
        if (kept.examined_size <= recent_read && word_size <= kept.examined_size &&
            kept.output_count <= recent_outputs) {
            recent.tag = table->tag;
            recent.word_size = static_cast<std::uint8_t>(word_size);
            std::memset(recent.read, 0, sizeof recent.read);
            std::memcpy(recent.read, first, kept.examined_size);
            recent.read_size = static_cast<std::uint8_t>(kept.examined_size);
            recent.count = static_cast<std::uint8_t>(kept.output_count);
            std::copy(outputs, outputs + kept.output_count, recent.found);
        }
        return {table->names.data(), outputs, outputs + kept.output_count};
    };
    std::uint64_t const hash = word_hash(std::string_view(first, word_size));
    std::uint64_t const text_key = key_after(first, size, word_size);
    std::string_view const text(first, size);
    // Whether `text_` is below the walk `kept` read (the keys decide unless
    // they agree).
    auto const below = [&table](std::pair<std::uint64_t, std::string_view> const& text_, Kept const& kept) {
        if (text_.first != kept.key) {
            return text_.first < kept.key;
        }
        return text_.second < std::string_view(table->text.data() + kept.examined, kept.examined_size);
    };
    std::pair<std::uint64_t, std::string_view> const searched(text_key, text);
    Word* word = find_word(*table, hash);
    if (word != nullptr) {
        // The last walk not above the text, searched by the keys alone and
        // halving without branches (a search's branches go either way at
        // random); the whole texts decide only where that walk's key is the
        // text's.
        Kept const* last_not_above = nullptr;
        if (word->kept.front().key <= text_key) {
            Kept const* base = word->kept.data();
            for (std::size_t count = word->kept.size(); count > 1;) {
                std::size_t const half = count / 2;
                base = base[half].key <= text_key ? base + half : base;
                count -= half;
            }
            last_not_above = base;
        }
        if (last_not_above != nullptr && last_not_above->key == text_key) {
            auto const after = std::upper_bound(word->kept.begin(), word->kept.end(), searched, below);
            last_not_above = after == word->kept.begin() ? nullptr : &*(after - 1);
        }
        if (last_not_above != nullptr) {
            Kept const& kept = *last_not_above;
            if (kept.examined_size < size &&
                same_word(std::string_view(first, kept.examined_size),
                          std::string_view(table->text.data() + kept.examined, kept.examined_size))) {
                return answer(kept);
            }
        }
    }
    lexicon.up(first, last, walk);
    auto const read = static_cast<std::size_t>(walk.examined());
    auto const unkept = [&]() -> Outputs {
        split(walk, unkept_);
        return unkept_.outputs();
    };
    if (read >= size) {
        return unkept(); // the range's end took part
    }
    // Only walks of a usual length are kept, and not too many under one
    // word: a network with long loops could otherwise fill the memo with
    // long texts, or make each filing move a long list.
    if (read > max_kept_length) {
        return unkept();
    }
    if (word != nullptr && word->kept.size() >= max_per_word) {
        return unkept();
    }
    if (kept_ >= max_kept || kept_bytes_ >= max_kept_bytes) {
        clear();
        table = table_for(network);
        word = nullptr;
    }
    if (word == nullptr) {
        word = &add_word(*table, hash);
    }
    Kept kept;
    kept.key = key_after(first, read, word_size);
    kept.examined = static_cast<std::uint32_t>(table->text.size());
    kept.examined_size = static_cast<std::uint32_t>(read);
    kept.first_output = static_cast<std::uint32_t>(table->outputs.size());
    // Counted as the walk's own bytes, shared names or not, and each new
    // name's own cost besides.
    std::size_t bytes = read + append_split(walk, *table);
    for (std::size_t i = kept.first_output; i < table->outputs.size(); ++i) {
        Name const& name = table->names[table->outputs[i].name];
        bytes += name.uri.size() + name.attributes.size();
    }
    kept.output_count = static_cast<std::uint32_t>(table->outputs.size() - kept.first_output);
    table->text.append(first, read);
    // Counted at once: outputs and text left unfiled by a throw are never
    // found, but are counted when their table goes.
    ++kept_;
    ++table->entries;
    table->bytes += bytes;
    kept_bytes_ += bytes;
    bool const new_word = word->kept.empty();
    // Filed by what it read, not by the searched text: the two give one
    // place when the list holds one first word, and the list stays in order
    // when two first words share a hash.
    std::pair<std::uint64_t, std::string_view> const filed(kept.key, std::string_view(first, read));
    word->kept.insert(std::upper_bound(word->kept.begin(), word->kept.end(), filed, below), kept);
    if (new_word) {
        ++table->words_used;
    }
    return answer(kept);
}

void LexiconWalkMemo::prefetch(char const* first, char const* last)
{
    // For the table asked last: the next range is most often asked of the
    // same lexicon.
    if (recent_ == nullptr || last_table_ == nullptr || last < first) {
        return;
    }
    Head const head = head_of(first, static_cast<std::size_t>(last - first));
    prefetched_tag_ = last_table_->tag;
    prefetched_slot_ = recent_slot(head, spaces_of(head), prefetched_tag_, recent_bits);
    prefetched_first_ = first;
    prefetched_last_ = last;
    _mm_prefetch(reinterpret_cast<char const*>(recent_.get() + prefetched_slot_), _MM_HINT_T0);
}

void LexiconWalkMemo::Unmap::operator()(Recent* slots) const
{
    munmap(slots, recent_size);
}

void LexiconWalkMemo::clear()
{
    tables_.clear();
    last_table_ = nullptr;
    kept_ = 0;
    kept_bytes_ = 0;
}

namespace {

struct ThreadMemo {
    LexiconWalkMemo memo;
    bool held = false;
};

thread_local ThreadMemo thread_memo;

} // namespace

LexiconWalkMemo* take_thread_lexicon_memo()
{
    if (thread_memo.held) {
        return nullptr;
    }
    thread_memo.held = true;
    return &thread_memo.memo;
}

void release_thread_lexicon_memo(LexiconWalkMemo* memo)
{
    if (memo == &thread_memo.memo) {
        thread_memo.held = false;
        // The walks of released lexicons go now, not at the next miss.
        thread_memo.memo.drop_expired();
    }
}

} // namespace nox
