#include "core-afst/src/network.hpp"

#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <sstream>
#include <streambuf>
#include <utility>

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

// Bytes held in memory, read in order.
class MemoryBytes {
public:
    MemoryBytes(char const* data, std::size_t size) : at_(data), end_(data + size) {}

    std::uint64_t remaining() const { return static_cast<std::uint64_t>(end_ - at_); }
    // Callers check `count` against remaining() first.
    void skip(std::uint64_t count) { at_ += count; }
    bool read(void* into, std::size_t count)
    {
        std::memcpy(into, at_, count);
        at_ += count;
        return true;
    }

private:
    char const* at_;
    char const* end_;
};

// The rest of a stream of known length, read in order: what is skipped is
// never read.
class StreamBytes {
public:
    explicit StreamBytes(std::istream& in) : in_(in)
    {
        std::streamoff const here = in.tellg();
        in.seekg(0, std::ios::end);
        std::streamoff const end = in.tellg();
        in.seekg(here);
        left_ = here >= 0 && end >= here && in ? static_cast<std::uint64_t>(end - here) : 0;
    }

    std::uint64_t remaining() const { return left_; }
    void skip(std::uint64_t count)
    {
        in_.seekg(static_cast<std::streamoff>(count), std::ios::cur);
        left_ -= count;
    }
    bool read(void* into, std::size_t count)
    {
        in_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
        left_ -= count;
        return static_cast<bool>(in_);
    }

private:
    std::istream& in_;
    std::uint64_t left_ = 0;
};

// Walks OpenFst's binary layout of a vector network over the standard arc
// without building anything, and answers whether every length and count in
// it fits into the bytes there are. OpenFst's reader trusts them: a damaged
// string length or state count makes it allocate (and clear) up to gigabytes
// before it notices the end of the data.
template <typename Bytes>
class LayoutCheck {
public:
    explicit LayoutCheck(Bytes& bytes) : bytes_(bytes) {}

    bool network()
    {
        std::int64_t states = 0;
        if (!header(states, nullptr)) {
            return false;
        }
        // Each state: final weight and arc count; each arc: two labels, a
        // weight and a target.
        while (bytes_.remaining() != 0) {
            std::int64_t state_arcs = 0;
            if (!skip(4) || !read(state_arcs) || state_arcs < 0 ||
                static_cast<std::uint64_t>(state_arcs) > bytes_.remaining() / 16 || !skip(16 * state_arcs)) {
                return false;
            }
            --states;
        }
        return states <= 0;
    }

    // The header and the symbol tables, the texts of the output table into
    // `outputs` when given; the states are not read.
    bool header(std::int64_t& states, std::vector<std::string>* outputs)
    {
        std::int32_t magic = 0;
        std::int32_t version = 0;
        std::int32_t flags = 0;
        std::int64_t start = 0;
        std::int64_t arcs = 0;
        // Other network or arc types would only make OpenFst's reader log.
        if (!read(magic) || magic != fst_magic_number || !string_equals("vector") || !string_equals("standard") ||
            !read(version) || !read(flags) || !skip(8) || !read(start) || !read(states) || !read(arcs)) {
            return false;
        }
        if ((flags & fst::FstHeader::HAS_ISYMBOLS) != 0 && !symbol_table(nullptr)) {
            return false;
        }
        if ((flags & fst::FstHeader::HAS_OSYMBOLS) != 0 && !symbol_table(outputs)) {
            return false;
        }
        return states >= -1 && arcs >= -1;
    }

private:
    bool skip(std::int64_t count)
    {
        if (count < 0 || static_cast<std::uint64_t>(count) > bytes_.remaining()) {
            return false;
        }
        bytes_.skip(static_cast<std::uint64_t>(count));
        return true;
    }
    template <typename T>
    bool read(T& value)
    {
        return bytes_.remaining() >= sizeof(T) && bytes_.read(&value, sizeof(T));
    }
    // A length and that many bytes, into `text` when given.
    bool string(std::string* text)
    {
        std::int32_t length = 0;
        if (!read(length) || length < 0 || static_cast<std::uint64_t>(length) > bytes_.remaining()) {
            return false;
        }
        if (text == nullptr) {
            return skip(length);
        }
        text->resize(static_cast<std::size_t>(length));
        return bytes_.read(text->data(), text->size());
    }
    bool string_equals(char const* expected)
    {
        std::int32_t length = 0;
        if (!read(length) || length < 0 || static_cast<std::size_t>(length) != std::strlen(expected) ||
            static_cast<std::uint64_t>(length) > bytes_.remaining()) {
            return false;
        }
        std::string text(static_cast<std::size_t>(length), '\0');
        return bytes_.read(text.data(), text.size()) && text == expected;
    }
    bool symbol_table(std::vector<std::string>* texts)
    {
        std::int32_t magic = 0;
        std::int64_t available_key = 0;
        std::int64_t size = 0;
        if (!read(magic) || !string(nullptr) || !read(available_key) || !read(size) || size < 0) {
            return false;
        }
        for (std::int64_t i = 0; i < size; ++i) {
            std::string* const text = texts == nullptr ? nullptr : &texts->emplace_back();
            if (!string(text) || !skip(8)) {
                return false;
            }
        }
        return true;
    }

    Bytes& bytes_;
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
        MemoryBytes bytes(data, size);
        if (!LayoutCheck<MemoryBytes>(bytes).network()) {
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

bool read_output_texts(std::istream& in, std::vector<std::string>& texts)
{
    std::vector<std::string> read;
    std::int64_t states = 0;
    try {
        StreamBytes bytes(in);
        if (!LayoutCheck<StreamBytes>(bytes).header(states, &read)) {
            return false;
        }
    } catch (std::exception const&) {
        return false;
    }
    texts = std::move(read);
    return true;
}

void check_network(fst::Fst<Arc> const& network, std::string const& operation)
{
    if (network.Properties(fst::kError, false) != 0) {
        raise_openfst_failure(operation,
                              "OpenFst marked the result as failed (its own message, if any, went to standard error)");
    }
}

} // namespace nox::afst
