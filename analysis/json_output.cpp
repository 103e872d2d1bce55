#include "analysis/json_output.hpp"

#include "foundation/string_utils.hpp"

namespace nox {
namespace {

constexpr std::size_t run_size = std::size_t{1} << 16;

} // namespace

JsonOutput::JsonOutput(std::ostream& sink)
    : sink_(&sink), buffer_(new char[run_size]), capacity_(run_size), at_(buffer_.get()), end_(at_ + capacity_)
{}

void JsonOutput::flush()
{
    sink_->write(buffer_.get(), static_cast<std::streamsize>(at_ - buffer_.get()));
    at_ = buffer_.get();
    ++runs_;
}

void JsonOutput::make_room(std::size_t size)
{
    flush();
    if (size > capacity_) {
        // One piece larger than the buffer (a very long text).
        buffer_.reset(new char[size]);
        capacity_ = size;
        at_ = buffer_.get();
        end_ = at_ + capacity_;
    }
}

void JsonOutput::put_escaped_tail(std::string_view tail)
{
    scratch_.clear();
    json::append_escaped(scratch_, tail);
    scratch_.push_back('"');
    put(std::string_view(scratch_));
}

} // namespace nox
