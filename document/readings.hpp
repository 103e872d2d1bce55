#pragma once
// A token's readings, shared between tokens until one of them changes its
// own. Many tokens of a document carry the same readings (every "the", every
// ","), so a list made once is handed to each of them by reference instead of
// being built and freed per token. Reading is through the const interface of
// a vector; every change goes through a member that first gives this token a
// list of its own (a copy when the list is shared).

#include "document/morph_data.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace nox {

class Readings {
public:
    using value_type = MorphData;
    using size_type = std::size_t;
    using const_iterator = std::vector<MorphData>::const_iterator;
    using iterator = const_iterator;
    using const_reference = MorphData const&;
    using reference = const_reference;

    Readings() = default;
    Readings(std::vector<MorphData> items)
    {
        if (!items.empty()) {
            block_ = new Block{std::move(items)};
        }
    }
    Readings(std::initializer_list<MorphData> items) : Readings(std::vector<MorphData>(items)) {}
    Readings(Readings const& other) noexcept : block_(other.block_)
    {
        if (block_ != nullptr) {
            block_->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    Readings(Readings&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Readings& operator=(Readings const& other) noexcept
    {
        Readings(other).swap(*this);
        return *this;
    }
    Readings& operator=(Readings&& other) noexcept
    {
        Readings(std::move(other)).swap(*this);
        return *this;
    }
    ~Readings() { release(); }

    void swap(Readings& other) noexcept { std::swap(block_, other.block_); }

    bool empty() const { return block_ == nullptr || block_->items.empty(); }
    size_type size() const { return block_ == nullptr ? 0 : block_->items.size(); }
    const_iterator begin() const { return block_ == nullptr ? const_iterator() : block_->items.cbegin(); }
    const_iterator end() const { return block_ == nullptr ? const_iterator() : block_->items.cend(); }
    MorphData const& front() const { return block_->items.front(); }
    MorphData const& back() const { return block_->items.back(); }
    MorphData const& operator[](size_type i) const { return block_->items[i]; }
    MorphData const& at(size_type i) const { return items().at(i); }
    // The list itself (an empty one when there is none).
    std::vector<MorphData> const& items() const { return block_ == nullptr ? none() : block_->items; }
    // Whether another token holds the same list.
    bool shared() const { return block_ != nullptr && block_->refs.load(std::memory_order_acquire) > 1; }
    // The same for every holder of one list (null for none), and for no
    // other list while one of them holds it.
    void const* identity() const { return block_; }

    // This token's own list, copied first when it is shared.
    std::vector<MorphData>& edit()
    {
        if (block_ == nullptr) {
            block_ = new Block{};
        } else if (shared()) {
            auto* const own = new Block{block_->items};
            release();
            block_ = own;
        }
        return block_->items;
    }

    template <typename... Arguments>
    MorphData& emplace_back(Arguments&&... arguments)
    {
        return edit().emplace_back(std::forward<Arguments>(arguments)...);
    }
    void push_back(MorphData reading) { edit().push_back(std::move(reading)); }
    void reserve(size_type count) { edit().reserve(count); }
    // Drops a shared list without copying it.
    void clear()
    {
        if (shared()) {
            release();
        } else if (block_ != nullptr) {
            block_->items.clear();
        }
    }
    const_iterator erase(const_iterator position) { return erase(position, position + 1); }
    const_iterator erase(const_iterator first, const_iterator last)
    {
        auto const from = first - begin();
        auto const to = last - begin();
        std::vector<MorphData>& own = edit();
        return own.erase(own.begin() + from, own.begin() + to);
    }

    // Removes the readings `drop` holds true for; a list with none of them
    // stays as it is (and shared).
    template <typename Predicate>
    void remove_if(Predicate drop)
    {
        auto const first = std::find_if(begin(), end(), drop);
        if (first == end()) {
            return;
        }
        if (shared()) {
            // Copies only the readings that stay.
            auto own = std::make_unique<Block>();
            own->items.reserve(static_cast<size_type>(end() - first) - 1 + static_cast<size_type>(first - begin()));
            own->items.assign(begin(), first);
            std::copy_if(first + 1, end(), std::back_inserter(own->items),
                         [&](MorphData const& reading) { return !drop(reading); });
            release();
            block_ = own.release();
            return;
        }
        auto const from = first - begin();
        std::vector<MorphData>& own = edit();
        own.erase(std::remove_if(own.begin() + from, own.end(), drop), own.end());
    }

private:
    struct Block {
        std::vector<MorphData> items;
        std::atomic<std::uint32_t> refs{1};
    };

    static std::vector<MorphData> const& none()
    {
        static std::vector<MorphData> const empty;
        return empty;
    }

    void release() noexcept
    {
        if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete block_;
        }
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

} // namespace nox
