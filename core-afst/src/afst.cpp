#include "core-afst/src/afst.hpp"

#include <sstream>

#include <fst/symbol-table.h>

#include "core-afst/src/log_hook.hpp"
#include "foundation/exception.hpp"

namespace nox::afst {

namespace {

// Entry k holds the text of key k. The size is one past the highest key,
// which equals the number of symbols for the builder's gapless tables and
// still covers every key of a table with gaps.
void copy_texts(fst::SymbolTable const& table, std::vector<std::string>& texts) {
    auto const count = static_cast<std::size_t>(table.AvailableKey()) > table.NumSymbols()
                           ? static_cast<std::size_t>(table.AvailableKey())
                           : table.NumSymbols();
    texts.assign(count, std::string());
    for (auto const& item : table) {
        auto const key = item.Label();
        if (key >= 0 && static_cast<std::size_t>(key) < count) {
            texts[static_cast<std::size_t>(key)] = item.Symbol();
        }
    }
}

std::shared_ptr<Network> checked(std::shared_ptr<Network> network) {
    apply_openfst_settings();
    if (!network) {
        std::ostringstream message;
        message << "AFst: no network given";
        throw nox::Exception(message);
    }
    if (network->InputSymbols() == nullptr || network->OutputSymbols() == nullptr) {
        std::ostringstream message;
        message << "AFst: the network lacks its " << (network->InputSymbols() == nullptr ? "input" : "output")
                << " symbol table";
        throw nox::Exception(message);
    }
    return network;
}

} // namespace

AFst::AFst(std::shared_ptr<Network> given) : network(checked(std::move(given))) {
    copy_texts(*network->InputSymbols(), input_texts);
    copy_texts(*network->OutputSymbols(), output_texts);
    auto const zero = Arc::Weight::Zero();
    final_states.reserve(static_cast<std::size_t>(network->NumStates()));
    for (fst::StateIterator<Network> states(*network); !states.Done(); states.Next()) {
        final_states.push_back(network->Final(states.Value()) != zero);
    }
}

std::string const& AFst::empty_text() {
    static std::string const empty;
    return empty;
}

} // namespace nox::afst
