#pragma once
// A text that grows in place: its memory comes from malloc and grows through
// realloc, which moves a large block by remapping its pages instead of
// copying them. A document's result JSON (tens of MB for a long text) then
// needs its own size in memory while it is written, not the old and the new
// copy at once as a std::string's growth does. Emptying keeps the memory.

#include <cstddef>
#include <ostream>
#include <string_view>

namespace nox {

class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(TextBuffer const& other) { append(other.data(), other.size()); }
    TextBuffer(TextBuffer&& other) noexcept;
    TextBuffer& operator=(TextBuffer const& other);
    TextBuffer& operator=(TextBuffer&& other) noexcept;
    TextBuffer& operator=(std::string_view text);
    ~TextBuffer();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Null-terminated.
    char const* c_str() const { return data_ != nullptr ? data_ : ""; }
    char const* data() const { return c_str(); }
    operator std::string_view() const { return {c_str(), size_}; }

    void clear() noexcept;
    // Throws std::bad_alloc when memory runs out; the text stays as it was.
    void append(char const* text, std::size_t length);
    void push_back(char c) { append(&c, 1); }
    // Room for `length` more bytes after the text (which may move), answered
    // as where they go: a writer fills them and adds them by `extend`, so
    // that it writes the text in place instead of copying it in from a
    // buffer of its own. Throws as append does.
    char* tail(std::size_t length);
    // The text grows by `length` bytes written at its tail (no more than the
    // room asked for last), and ends in a null again (a writer may have
    // written past what it adds).
    void extend(std::size_t length) noexcept
    {
        if (data_ != nullptr) {
            size_ += length;
            data_[size_] = '\0';
        }
    }

    friend bool operator==(TextBuffer const& a, std::string_view b) { return std::string_view(a) == b; }
    friend bool operator!=(TextBuffer const& a, std::string_view b) { return !(a == b); }
    friend std::ostream& operator<<(std::ostream& out, TextBuffer const& text) { return out << std::string_view(text); }

private:
    // Capacity for `length` more bytes.
    void make_room(std::size_t length);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0; // bytes before the terminating null
};

} // namespace nox
