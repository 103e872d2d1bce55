/*
 * Encodes bytes in groups of three to four characters, and decodes them through a reverse table
 * built at compile time from the same alphabet. Both encode overloads share encode_bytes, which
 * treats the last one or two bytes separately. Decoding first brings the length to a multiple of
 * four and turns every '=' into a zero digit, so that its main loop meets only whole groups; the
 * surplus bytes are cut off at the end.
 */
#include "foundation/base64.hpp"

#include <boost/archive/iterators/dataflow_exception.hpp>

#include <algorithm>
#include <cstdint>

namespace nox::string::base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of `alphabet`: -1 marks each byte outside it, '=' included, which is why decode must
// replace '=' before it looks anything up.
constexpr std::array<std::int8_t, 256> make_values()
{
    std::array<std::int8_t, 256> values{};
    for (auto& value : values) {
        value = -1;
    }
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}

constexpr std::array<std::int8_t, 256> values = make_values();

template <typename Byte>
std::string encode_bytes(Byte const* data, std::size_t size)
{
    std::string result;
    result.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Going through unsigned char keeps a byte of 0x80 or more from spreading its sign bits
        // over the group.
        std::uint32_t const group = (std::uint32_t{static_cast<unsigned char>(data[i])} << 16) |
                                    (std::uint32_t{static_cast<unsigned char>(data[i + 1])} << 8) |
                                    std::uint32_t{static_cast<unsigned char>(data[i + 2])};
        result.push_back(alphabet[(group >> 18) & 0x3F]);
        result.push_back(alphabet[(group >> 12) & 0x3F]);
        result.push_back(alphabet[(group >> 6) & 0x3F]);
        result.push_back(alphabet[group & 0x3F]);
    }
    std::size_t const rest = size - i;
    if (rest != 0) {
        // The last group is filled with zero bits.
        std::uint32_t group = std::uint32_t{static_cast<unsigned char>(data[i])} << 16;
        if (rest == 2) {
            group |= std::uint32_t{static_cast<unsigned char>(data[i + 1])} << 8;
        }
        // One byte left needs two characters, two bytes need three: "M" (0x4D) makes the group
        // 0x4D0000 with the digits 19 and 16, hence "TQ" and then "==".
        result.push_back(alphabet[(group >> 18) & 0x3F]);
        result.push_back(alphabet[(group >> 12) & 0x3F]);
        if (rest == 2) {
            result.push_back(alphabet[(group >> 6) & 0x3F]);
        }
    }
    result.append(padding[size % 3]);
    return result;
}

} // namespace

std::string encode(std::string const& text)
{
    return encode_bytes(text.data(), text.size());
}

std::string encode(std::vector<unsigned char> const& bytes)
{
    return encode_bytes(bytes.data(), bytes.size());
}

std::string decode(std::string text)
{
    while (text.size() % 4 != 0) {
        text.push_back('=');
    }
    // Counts the '=' added above too: "TQ" becomes "TQ==", decodes to 0x4D 0x00 0x00 and loses two
    // bytes, leaving "M".
    std::size_t padded = 0;
    for (char& c : text) {
        if (c == '=') {
            c = 'A';
            ++padded;
        }
    }
    std::string result;
    result.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            std::int8_t const value = values[static_cast<unsigned char>(text[i + j])];
            if (value < 0) {
                throw boost::archive::iterators::dataflow_exception(
                    boost::archive::iterators::dataflow_exception::invalid_base64_character);
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        result.push_back(static_cast<char>(group >> 16));
        result.push_back(static_cast<char>((group >> 8) & 0xFF));
        result.push_back(static_cast<char>(group & 0xFF));
    }
    // More '=' than decoded bytes (a text of padding only) leaves nothing.
    result.resize(result.size() - std::min(padded, result.size()));
    return result;
}

} // namespace nox::string::base64
