#include "core-afst/src/network.hpp"

#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <sstream>
#include <streambuf>

#include "core-afst/src/log_hook.hpp"
#include "foundation/exception.hpp"

namespace nox::afst {

Label to_label(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::uint32_t>::max()) {
        std::ostringstream message;
        message << "Network label out of 32-bit range: " << value;
        throw nox::Exception(message);
    }
    auto const bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
    if (bits == reserved_label_bits) {
        std::ostringstream message;
        message << "Network label 0xFFFFFFFF is reserved (OpenFst's no-label value)";
        throw nox::Exception(message);
    }
    return static_cast<Label>(bits);
}

namespace {

// The first four bytes of every OpenFst network file.
constexpr std::int32_t fst_magic_number = 2125659606;

// Walks OpenFst's binary layout of a vector network over the standard arc
// without building anything, and answers whether every length and count in
// it fits into the bytes there are. OpenFst's reader trusts them: a damaged
// string length or state count makes it allocate (and clear) up to gigabytes
// before it notices the end of the data.
class LayoutCheck {
public:
    LayoutCheck(char const* data, std::size_t size) : at_(data), end_(data + size) {}

    bool network()
    {
        std::int32_t magic = 0;
        std::int32_t version = 0;
        std::int32_t flags = 0;
        std::int64_t start = 0;
        std::int64_t states = 0;
        std::int64_t arcs = 0;
        // Other network or arc types would only make OpenFst's reader log.
        if (!read(magic) || magic != fst_magic_number || !string_equals("vector") || !string_equals("standard") ||
            !read(version) || !read(flags) || !skip(8) || !read(start) || !read(states) || !read(arcs)) {
            return false;
        }
        if ((flags & fst::FstHeader::HAS_ISYMBOLS) != 0 && !symbol_table()) {
            return false;
        }
        if ((flags & fst::FstHeader::HAS_OSYMBOLS) != 0 && !symbol_table()) {
            return false;
        }
        if (states < -1 || arcs < -1) {
            return false;
        }
        // Each state: final weight and arc count; each arc: two labels, a
        // weight and a target.
        while (at_ != end_) {
            std::int64_t state_arcs = 0;
            if (!skip(4) || !read(state_arcs) || state_arcs < 0 ||
                static_cast<std::uint64_t>(state_arcs) > remaining() / 16 || !skip(16 * state_arcs)) {
                return false;
            }
            --states;
        }
        return states <= 0;
    }

private:
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }
    bool skip(std::int64_t count)
    {
        if (count < 0 || static_cast<std::uint64_t>(count) > remaining()) {
            return false;
        }
        at_ += count;
        return true;
    }
    template <typename T>
    bool read(T& value)
    {
        if (remaining() < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool string_equals(char const* expected)
    {
        std::int32_t length = 0;
        if (!read(length) || length < 0 || static_cast<std::size_t>(length) != std::strlen(expected)) {
            return false;
        }
        char const* const text = at_;
        return skip(length) && std::memcmp(text, expected, static_cast<std::size_t>(length)) == 0;
    }
    bool skip_string()
    {
        std::int32_t length = 0;
        return read(length) && skip(length);
    }
    bool symbol_table()
    {
        std::int32_t magic = 0;
        std::int64_t available_key = 0;
        std::int64_t size = 0;
        if (!read(magic) || !skip_string() || !read(available_key) || !read(size) || size < 0) {
            return false;
        }
        for (std::int64_t i = 0; i < size; ++i) {
            if (!skip_string() || !skip(8)) {
                return false;
            }
        }
        return true;
    }

    char const* at_;
    char const* end_;
};

// A read-only stream buffer over bytes held elsewhere (no copy).
class BytesBuffer : public std::streambuf {
public:
    BytesBuffer(char const* data, std::size_t size)
    {
        char* const begin = const_cast<char*>(data); // only ever read
        setg(begin, begin, begin + size);
    }
};

// Every arc leads to a state of the network and the start state exists.
bool consistent(Network const& network)
{
    auto const states = network.NumStates();
    auto const start = network.Start();
    if (start != fst::kNoStateId && (start < 0 || start >= states)) {
        return false;
    }
    for (Network::StateId s = 0; s < states; ++s) {
        for (fst::ArcIterator<Network> arc(network, s); !arc.Done(); arc.Next()) {
            auto const next = arc.Value().nextstate;
            if (next < 0 || next >= states) {
                return false;
            }
        }
    }
    return network.Properties(fst::kError, false) == 0;
}

} // namespace

std::shared_ptr<Network> read_network(char const* data, std::size_t size, std::string const& source)
{
    apply_openfst_settings();
    if (data == nullptr || size == 0) {
        return nullptr;
    }
    try {
        if (!LayoutCheck(data, size).network()) {
            return nullptr;
        }
        BytesBuffer buffer(data, size);
        std::istream in(&buffer);
        std::shared_ptr<Network> network(Network::Read(in, fst::FstReadOptions(source)));
        if (!network || !consistent(*network)) {
            return nullptr;
        }
        return network;
    } catch (std::exception const&) {
        // Damaged counts inside the data can still make OpenFst's reader
        // ask for more memory than there is.
        return nullptr;
    }
}

std::shared_ptr<Network> read_network(std::istream& in, std::string const& source)
{
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (std::exception const&) {
        return nullptr;
    }
    if (in.bad()) {
        return nullptr;
    }
    return read_network(bytes.data(), bytes.size(), source);
}

void check_network(fst::Fst<Arc> const& network, std::string const& operation)
{
    if (network.Properties(fst::kError, false) != 0) {
        raise_openfst_failure(operation,
                              "OpenFst marked the result as failed (its own message, if any, went to standard error)");
    }
}

} // namespace nox::afst
