#include "analysis/json_output.hpp"

#include "foundation/string_sink.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/text_buffer.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace nox {
namespace {

constexpr std::size_t run_size = std::size_t{1} << 16;

} // namespace

JsonOutput::JsonOutput(std::ostream& sink) : sink_(&sink)
{
    if (auto* const direct = dynamic_cast<BasicStringSink<TextBuffer>*>(&sink)) {
        text_ = &direct->text(); // room is taken at the first piece
        return;
    }
    buffer_.reset(new char[run_size]);
    capacity_ = run_size;
    base_ = at_ = buffer_.get();
    end_ = at_ + capacity_;
}

JsonOutput::JsonOutput(JsonOutput&& other) noexcept
    : sink_(other.sink_), text_(std::exchange(other.text_, nullptr)), buffer_(std::move(other.buffer_)),
      capacity_(std::exchange(other.capacity_, 0)), base_(std::exchange(other.base_, nullptr)),
      at_(std::exchange(other.at_, nullptr)), end_(std::exchange(other.end_, nullptr)),
      scratch_(std::move(other.scratch_)), runs_(other.runs_)
{}

JsonOutput::~JsonOutput()
{
    if (text_ != nullptr && at_ != base_) {
        text_->extend(0);
    }
}

void JsonOutput::flush()
{
    if (text_ != nullptr) {
        // The run's bytes lie past the text's end: a write to the text's
        // stream while the run was open has put its own bytes there, or moved
        // the text elsewhere.
        if (base_ != nullptr && text_->size() != text_size_) {
            base_ = at_ = end_ = nullptr;
            throw std::logic_error("the result text was written while a JSON run was open");
        }
        text_->extend(static_cast<std::size_t>(at_ - base_));
        // Others may write to the text before the next piece, which then
        // takes room at its new end.
        base_ = at_ = end_ = nullptr;
    } else {
        sink_->write(buffer_.get(), static_cast<std::streamsize>(at_ - buffer_.get()));
        at_ = buffer_.get();
    }
    ++runs_;
}

void JsonOutput::make_room(std::size_t size)
{
    flush();
    if (text_ != nullptr) {
        std::size_t const room = std::max(size, run_size);
        base_ = at_ = text_->tail(room);
        text_size_ = text_->size();
        end_ = at_ + room;
        return;
    }
    if (size > capacity_) {
        // One piece larger than the buffer (a very long text).
        buffer_.reset(new char[size]);
        capacity_ = size;
        base_ = at_ = buffer_.get();
        end_ = at_ + capacity_;
    }
}

void JsonOutput::put_long_string(std::string_view text)
{
    std::size_t const size = text.size();
    if (static_cast<std::size_t>(end_ - at_) < size + 2) {
        make_room(size + 2);
    }
    char* const out = at_;
    *out = '"';
    if (size < 8) {
        if (!copy_short(out + 1, text.data(), size)) {
            at_ = out + 1;
            put_escaped_tail(text);
            return;
        }
    } else {
        // Words of eight bytes, the last one overlapping the one before.
        bool found = false;
        std::uint64_t word = 0;
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::memcpy(&word, text.data() + at, 8);
            std::memcpy(out + 1 + at, &word, 8);
            found |= special(word);
        }
        if (at < size) {
            std::memcpy(&word, text.data() + size - 8, 8);
            std::memcpy(out + 1 + size - 8, &word, 8);
            found |= special(word);
        }
        if (found) {
            at_ = out + 1;
            put_escaped_tail(text);
            return;
        }
    }
    out[size + 1] = '"';
    at_ = out + size + 2;
}

void JsonOutput::put_escaped_tail(std::string_view text)
{
    scratch_.clear();
    json::append_escaped(scratch_, text);
    scratch_.push_back('"');
    put(std::string_view(scratch_));
}

} // namespace nox
