#pragma once
// The analyses of one word as the word walk gives them: distinct texts in
// ascending byte order. Kept by the caller from word to word, the texts and
// the list keep their storage, so a look-up on a hot path allocates nothing
// once the longest analyses have been seen.

#include <cstddef>
#include <string>
#include <vector>

namespace nox::afst {

class WordAnalyses {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string const& operator[](std::size_t index) const { return texts_[index]; }
    std::string const* begin() const { return texts_.data(); }
    std::string const* end() const { return texts_.data() + size_; }

    // Forgets the analyses, keeping their storage.
    void clear() { size_ = 0; }
    // Adds `text` in its place unless it is there already. `text` receives
    // the storage of a spare text (its content is then unspecified).
    void insert(std::string& text);
    // Hands the analyses out as a new list; this object is empty afterwards
    // and has given its storage away.
    std::vector<std::string> take();

private:
    std::vector<std::string> texts_; // [0, size_) in use, the rest spare storage
    std::size_t size_ = 0;
};

} // namespace nox::afst
