/*
 * Wraps a domain's compiled lexicon networks for matching and fills a domain facade with them from
 * its database. Both constructors end in the same set-up, which reads the attributes, picks the
 * text stream and prepares the network for walking. The loaders below probe for each row first, so
 * an absent row is skipped rather than reported, and put the row's name into the message when
 * reading it fails. The two loaders do not depend on each other's results.
 */
#include "lookup/lexicon_facade.hpp"

#include "core-afst/src/afst.hpp"
#include "core-afst/src/network_rows.hpp"
#include "engine/domain_info.hpp"
#include "foundation/exception.hpp"
#include "lookup/prepared_network.hpp"
#include "runtime/domain_facade.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace nox::core {

namespace ser = afst::serialization;

namespace {

constexpr char input_key[] = "input";
constexpr char lexicon_row_prefix[] = "entities_";

std::shared_ptr<afst::Network> read_network(std::shared_ptr<sqlite3> const& db, std::string const& name,
                                            std::string& attributes)
{
    // One read yields both the attribute text and the network; the text is handed over only once
    // the network is known to exist.
    auto [text, network] = ser::get_fsm_attr(db, name);
    if (!network) {
        raise("Could not read data from stream.");
    }
    attributes = std::move(text);
    return network;
}

} // namespace

LexiconFacade::LexiconFacade(std::shared_ptr<afst::Network> network, std::string const& name,
                             std::string const& attributes)
    : network_(std::move(network)), name_(name)
{
    // Has to come after network_ is set, because the set-up prepares that network.
    init(attributes);
}

LexiconFacade::LexiconFacade(std::shared_ptr<sqlite3> const& db, std::string const& name) : name_(name)
{
    std::string attributes;
    network_ = read_network(db, name, attributes);
    init(attributes);
}

void LexiconFacade::init(std::string const& attributes)
{
    attributes_ = string2attributes(attributes);
    for (auto const& [key, value] : attributes_) {
        if (key == input_key) {
            // The break makes the first "input" attribute win over later ones. at() throws for an
            // unknown stream name, which stops the construction.
            stream_type_ = stream_types().at(value);
            break;
        }
    }
    // The arc array is made once here and shared by every walk.
    lookup_ = std::make_shared<afst::WordLookup const>(afst::prepare_network(std::make_shared<afst::AFst>(network_)),
                                                       nullptr);
}

std::vector<std::string> LexiconFacade::up(std::string const& word) const
{
    // The word walk keeps its stacks in the lookup: one copy per call.
    afst::WordLookup lookup(*lookup_);
    return lookup.up(word);
}

LexiconFacade::RangeResults LexiconFacade::up(char const* first, char const* last) const
{
    // Uses the shared lookup directly, without the copy that the whole-word walk needs.
    return lookup_->up(first, last, afst::WordLookup::end_on_space{});
}

void LexiconFacade::up(char const* first, char const* last, RangeMemory& memory) const
{
    lookup_->up(first, last, afst::WordLookup::end_on_space{}, memory);
}

std::string lexicon_row(std::string const& stream_name)
{
    return lexicon_row_prefix + stream_name;
}

} // namespace nox::core

namespace nox {

namespace ser = afst::serialization;

namespace {

constexpr char lexicon_info_row[] = "lexicon_info";

[[noreturn]] void row_failed(std::string const& row, std::exception const& error)
{
    raise("row \"" + row + "\": " + error.what());
}

} // namespace

void load_lexicons(DomainFacade& facade, std::shared_ptr<sqlite3> const& db)
{
    // Each known stream name is tried, so "lemma" probes the row "entities_lemma".
    for (auto const& [stream_name, type] : stream_types()) {
        std::string const row = core::lexicon_row(stream_name);
        if (!ser::has_binary_data(db.get(), row)) {
            continue;
        }
        try {
            // Facades filed before a failing row stay in the map when the exception leaves this
            // function.
            facade.lexicons.emplace(type, std::make_shared<core::LexiconFacade>(db, row));
        } catch (std::exception const& error) {
            row_failed(row, error);
        }
    }
}

void load_lexicon_info(DomainFacade& facade, std::shared_ptr<sqlite3> const& db)
{
    if (!ser::has_binary_data(db.get(), lexicon_info_row)) {
        return;
    }
    auto const data = ser::get_binary_data(db.get(), lexicon_info_row).second;
    // The domain's description is written back to hosts, which recurses once
    // per level: the nesting is bounded as for information files.
    nlohmann::json::parser_callback_t const limit = [](int depth, nlohmann::json::parse_event_t event,
                                                       nlohmann::json&) {
        bool const opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        // The root container arrives with depth 0, so exactly max_dom_info_depth nested levels
        // pass and the next opening bracket raises. Closing events and plain values are not
        // tested.
        if (opens && depth >= core::max_dom_info_depth) {
            raise("nested deeper than " + std::to_string(core::max_dom_info_depth) + " levels");
        }
        // True tells the parser to keep the element; false would silently drop it from the result.
        return true;
    };
    // Parsed into a local first, so the domain information is untouched when the parse fails.
    nlohmann::json lexicons;
    try {
        lexicons = nlohmann::json::parse(data.begin(), data.end(), limit);
    } catch (std::exception const& error) {
        row_failed(lexicon_info_row, error);
    }
    // Existing information is kept: the assignment below replaces only "lexicons" and creates
    // "dom" when it is missing.
    if (!facade.domain_info) {
        facade.domain_info = std::make_shared<nlohmann::json>(nlohmann::json::object());
    }
    (*facade.domain_info)["dom"]["lexicons"] = std::move(lexicons);
}

} // namespace nox
