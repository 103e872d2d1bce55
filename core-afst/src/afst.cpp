#include "core-afst/src/afst.hpp"

#include <sstream>

#include <fst/symbol-table.h>

#include "core-afst/src/log_hook.hpp"
#include "foundation/exception.hpp"

namespace nox::afst {

namespace {

// Entry k holds the text of key k. The size is one past the highest key,
// which equals the number of symbols for the builder's gapless tables and
// still covers every key of a table with a few gaps. A table whose keys are
// spread far wider than its symbols keeps the symbol count (its high keys
// read as empty through input_text and output_text).
void copy_texts(fst::SymbolTable const& table, std::vector<std::string>& texts)
{
    auto const symbols = table.NumSymbols();
    auto const key_limit = table.AvailableKey() > 0 ? static_cast<std::size_t>(table.AvailableKey()) : 0;
    auto const count = key_limit > symbols && key_limit <= 2 * symbols + 1024 ? key_limit : symbols;
    texts.assign(count, std::string());
    for (auto const& item : table) {
        auto const key = item.Label();
        if (key >= 0 && static_cast<std::size_t>(key) < count) {
            texts[static_cast<std::size_t>(key)] = item.Symbol();
        }
    }
}

std::shared_ptr<Network> checked(std::shared_ptr<Network> network)
{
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
    check_network(*network, "AFst");
    return network;
}

} // namespace

AFst::AFst(std::shared_ptr<Network> given) : network(checked(std::move(given)))
{
    copy_texts(*network->InputSymbols(), input_texts);
    copy_texts(*network->OutputSymbols(), output_texts);
    auto const zero = Arc::Weight::Zero();
    final_states.reserve(static_cast<std::size_t>(network->NumStates()));
    for (fst::StateIterator<Network> states(*network); !states.Done(); states.Next()) {
        final_states.push_back(network->Final(states.Value()) != zero);
    }
}

std::string const& AFst::empty_text()
{
    static std::string const empty;
    return empty;
}

} // namespace nox::afst
