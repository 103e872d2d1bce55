#include "core-afst/src/network.hpp"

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

void check_network(fst::Fst<Arc> const& network, std::string const& operation) {
    if (network.Properties(fst::kError, false) != 0) {
        raise_openfst_failure(operation, "OpenFst marked the result as failed");
    }
}

} // namespace nox::afst
