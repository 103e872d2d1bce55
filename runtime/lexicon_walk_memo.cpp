#include "runtime/lexicon_walk_memo.hpp"

#include "foundation/fnv1a.hpp"

#include <algorithm>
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
                                     kept_ -= table->entries.size();
                                     kept_bytes_ -= table->bytes;
                                     return true;
                                 }),
                  tables_.end());
}

void LexiconWalkMemo::split(RangeMemory const& walk, std::vector<Output>& into)
{
    into.clear();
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
    std::uint64_t const word = fnv1a_folded(first, static_cast<std::size_t>(word_end - first));
    std::string_view const text(first, size);
    Table* table = table_for(network);
    auto const below = [&table](std::string_view text_, std::uint32_t index) {
        return text_ < table->entries[index].examined;
    };
    auto const filed = table->filed.find(word);
    if (filed != table->filed.end()) {
        std::vector<std::uint32_t> const& indices = filed->second;
        auto const after = std::upper_bound(indices.begin(), indices.end(), text, below);
        if (after != indices.begin()) {
            Entry const& entry = table->entries[*(after - 1)];
            if (entry.examined.size() < size && text.compare(0, entry.examined.size(), entry.examined) == 0) {
                return {entry.outputs.data(), entry.outputs.data() + entry.outputs.size()};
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
    if (filed != table->filed.end() && filed->second.size() >= max_per_word) {
        return unkept();
    }
    if (kept_ >= max_kept || kept_bytes_ >= max_kept_bytes) {
        clear();
        table = table_for(network);
    }
    auto const index = static_cast<std::uint32_t>(table->entries.size());
    Entry& entry = table->entries.emplace_back();
    // Counted at once: an entry left unfiled by a throw is never found, but
    // is counted when its table goes.
    ++kept_;
    entry.examined.assign(first, read);
    split(walk, entry.outputs);
    std::size_t bytes = entry.examined.size();
    for (Output const& output : entry.outputs) {
        bytes += output.uri.size() + output.attributes.size();
    }
    table->bytes += bytes;
    kept_bytes_ += bytes;
    std::vector<std::uint32_t>& indices = table->filed[word];
    indices.insert(std::upper_bound(indices.begin(), indices.end(), text, below), index);
    return {entry.outputs.data(), entry.outputs.data() + entry.outputs.size()};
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
