#include "runtime/lexicon_walk_memo.hpp"

#include "foundation/word_hash.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace nox {

namespace {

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
    tables_.push_back(std::make_unique<Table>());
    tables_.back()->network = network;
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

void LexiconWalkMemo::split(RangeMemory const& walk, std::vector<Output>& into)
{
    into.clear();
    append_split(walk, into);
}

void LexiconWalkMemo::append_split(RangeMemory const& walk, std::vector<Output>& into)
{
    for (auto const& [length, output] : walk) {
        Output& split = into.emplace_back();
        split.length = length;
        auto const at = output.find('@');
        split.uri.assign(output, 0, at);
        if (at != std::string::npos) {
            split.attributes.assign(output, at);
        }
    }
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
    auto const unkept = [&]() -> Outputs {
        split(walk, unkept_);
        return {unkept_.data(), unkept_.data() + unkept_.size()};
    };
    std::shared_ptr<afst::Network> const& network = lexicon.network();
    if (network == nullptr || last < first) {
        lexicon.up(first, last, walk); // refused there
        return unkept();
    }
    auto const size = static_cast<std::size_t>(last - first);
    char const* const word_end = std::find(first, first + std::min(size, max_key), ' ');
    auto const word_size = static_cast<std::size_t>(word_end - first);
    std::uint64_t const hash = word_hash(std::string_view(first, word_size));
    std::uint64_t const text_key = key_after(first, size, word_size);
    std::string_view const text(first, size);
    Table* table = table_for(network);
    auto const outputs_of = [&table](Kept const& kept) -> Outputs {
        Output const* const outputs = table->outputs.data() + kept.first_output;
        return {outputs, outputs + kept.output_count};
    };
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
                return outputs_of(kept);
            }
        }
    }
    lexicon.up(first, last, walk);
    auto const read = static_cast<std::size_t>(walk.examined());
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
    append_split(walk, table->outputs);
    std::size_t bytes = read;
    for (std::size_t i = kept.first_output; i < table->outputs.size(); ++i) {
        bytes += table->outputs[i].uri.size() + table->outputs[i].attributes.size();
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
    return outputs_of(kept);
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
