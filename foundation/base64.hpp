#pragma once
// Base64 (RFC 4648 standard alphabet, '=' padding). The encoder writes
// standard padded base64; the decoder is lenient about padding: missing '='
// are added, and every '=' wherever it stands counts as one byte to drop.

#include <array>
#include <string>
#include <vector>

namespace nox::string::base64 {

// The padding written after the encoding, by input length modulo 3.
inline constexpr std::array<char const*, 3> padding{{"", "==", "="}};

std::string encode(std::string const& text);
std::string encode(std::vector<unsigned char> const& bytes);

// The bytes of a base64 text. A character outside the alphabet (white space
// included) throws boost::archive::iterators::dataflow_exception ("attempt to
// decode a value not in base64 char set").
std::string decode(std::string text);

} // namespace nox::string::base64
