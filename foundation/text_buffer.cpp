/*
 * Manages the one malloc block behind a growing text. capacity_ leaves out the terminating null,
 * so each allocation is a byte larger. append and tail get their space from make_room, which may
 * move the block and so invalidates pointers taken earlier. A moved-from buffer is empty, owns
 * nothing and can be filled again.
 */
#include "foundation/text_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace nox {

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{}

TextBuffer& TextBuffer::operator=(TextBuffer const& other)
{
    if (this != &other) {
        *this = std::string_view(other);
    }
    return *this;
}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

TextBuffer& TextBuffer::operator=(std::string_view text)
{
    clear();
    append(text.data(), text.size());
    return *this;
}

TextBuffer::~TextBuffer()
{
    std::free(data_);
}

void TextBuffer::clear() noexcept
{
    size_ = 0;
    if (data_ != nullptr) {
        data_[0] = '\0';
    }
}

void TextBuffer::make_room(std::size_t length)
{
    // size_ never exceeds capacity_, so this subtraction cannot wrap, whereas size_ + length
    // could.
    if (length <= capacity_ - size_) {
        return;
    }
    std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
    // With 250 of 256 bytes used, a request for 10 doubles the capacity to 512.
    while (capacity - size_ < length) {
        if (capacity > (static_cast<std::size_t>(-1) - 1) / 2) {
            throw std::bad_alloc();
        }
        capacity *= 2;
    }
    // Kept apart from data_ because a failed realloc leaves the old block valid and still owned.
    auto* const grown = static_cast<char*>(std::realloc(data_, capacity + 1));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = grown;
    capacity_ = capacity;
}

void TextBuffer::append(char const* text, std::size_t length)
{
    if (length == 0) {
        return;
    }
    make_room(length);
    std::memcpy(data_ + size_, text, length);
    size_ += length;
    data_[size_] = '\0';
}

char* TextBuffer::tail(std::size_t length)
{
    // At least a byte: an empty text without memory has no tail to answer.
    make_room(length == 0 ? 1 : length);
    return data_ + size_;
}

} // namespace nox
