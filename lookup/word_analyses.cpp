/*
 * Keeps a sorted, duplicate-free run of texts at the front of a list and recycles the strings
 * behind it as spare buffers.
 */
#include "lookup/word_analyses.hpp"

#include <algorithm>

namespace nox::afst {

void WordAnalyses::insert(std::string& text)
{
    auto const used = texts_.begin() + static_cast<std::ptrdiff_t>(size_);
    auto const at = std::lower_bound(texts_.begin(), used, text);
    if (at != used && *at == text) {
        return;
    }
    // Kept as an index because emplace_back may reallocate and invalidate both iterators.
    auto const index = at - texts_.begin();
    if (size_ == texts_.size()) {
        texts_.emplace_back();
    }
    texts_[size_].swap(text);
    // Strings move by swapping their buffers: the rotation allocates nothing.
    std::rotate(texts_.begin() + index, texts_.begin() + static_cast<std::ptrdiff_t>(size_),
                texts_.begin() + static_cast<std::ptrdiff_t>(size_) + 1);
    ++size_;
}

std::vector<std::string> WordAnalyses::take()
{
    std::vector<std::string> out = std::move(texts_);
    // Cuts off the spare texts, whose content is stale.
    out.resize(size_);
    texts_.clear();
    size_ = 0;
    return out;
}

} // namespace nox::afst
