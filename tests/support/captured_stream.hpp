#pragma once
// Collects what is written to a standard stream (std::cout, std::cerr) for
// one scope.

#include <ostream>
#include <sstream>
#include <string>

namespace velmor_test {

class CapturedStream {
public:
    explicit CapturedStream(std::ostream& stream) : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}
    ~CapturedStream() { stream_.rdbuf(previous_); }
    CapturedStream(CapturedStream const&) = delete;
    CapturedStream& operator=(CapturedStream const&) = delete;

    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::ostream& stream_;
    std::streambuf* previous_;
};

} // namespace velmor_test
