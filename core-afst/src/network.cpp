#include "core-afst/src/network.hpp"

#include <istream>
#include <limits>
#include <sstream>

#include "core-afst/src/log_hook.hpp"
#include "foundation/exception.hpp"

namespace nox::afst {

Label to_label(std::int64_t value) {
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
} // namespace

bool starts_like_standard_vector(std::istream& in) {
    auto const start = in.tellg();
    auto read_int32 = [&in](std::int32_t& value) {
        return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
    };
    auto read_text = [&](std::string const& expected) {
        std::int32_t size = 0;
        if (!read_int32(size) || size != static_cast<std::int32_t>(expected.size())) {
            return false;
        }
        std::string text(expected.size(), '\0');
        return static_cast<bool>(in.read(text.data(), size)) && text == expected;
    };
    std::int32_t magic = 0;
    bool const matches = read_int32(magic) && magic == fst_magic_number && read_text(Network().Type()) &&
                         read_text(Arc::Type());
    in.clear();
    in.seekg(start);
    return matches && static_cast<bool>(in);
}

std::shared_ptr<Network> read_network(std::istream& in, std::string const& source) {
    apply_openfst_settings();
    if (!starts_like_standard_vector(in)) {
        return nullptr;
    }
    std::shared_ptr<Network> network(Network::Read(in, fst::FstReadOptions(source)));
    if (!network || network->Properties(fst::kError, false) != 0) {
        return nullptr;
    }
    return network;
}

void check_network(fst::Fst<Arc> const& network, std::string const& operation) {
    if (network.Properties(fst::kError, false) != 0) {
        raise_openfst_failure(operation, "OpenFst marked the result as failed (its own message, if any, went to standard error)");
    }
}

} // namespace nox::afst
