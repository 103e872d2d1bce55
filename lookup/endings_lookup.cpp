/*
 * Finds readings for long capitalised words by matching their tail against a network of reversed
 * endings. The look-up screens the word, decodes it into code points with their byte positions,
 * and walks the network from the last code point. Each split found is then mapped back to bytes
 * and written out as a reading. The walk state is local to the call, and printing only formats
 * what the look-up returns.
 */
#include "lookup/endings_lookup.hpp"

#include "core-afst/src/afst.hpp"
#include "foundation/exception.hpp"
#include "lookup/network_walk.hpp"
#include "lookup/prepared_network.hpp"
#include "foundation/unicode.hpp"

namespace nox::afst {

EndingsLookup::EndingsLookup(std::shared_ptr<Network> network, std::shared_ptr<ILookupConverter> converter)
    : EndingsLookup(std::make_shared<AFst>(std::move(network)), std::move(converter))
{}

EndingsLookup::EndingsLookup(std::shared_ptr<AFst> network, std::shared_ptr<ILookupConverter> converter)
    : prepared_(prepare_in_place(std::move(network))), converter_(std::move(converter))
{}

EndingsLookup::EndingsLookup(std::shared_ptr<PreparedNetwork const> network,
                             std::shared_ptr<ILookupConverter> converter)
    : prepared_(std::move(network)), converter_(std::move(converter))
{}

std::vector<std::string> EndingsLookup::up(std::string const& word)
{
    // The cheap tests first: short words and words without an ASCII capital
    // initial (A to Z whatever the process locale) cost nothing.
    if (word.size() <= max_short_word_bytes || word.front() < 'A' || word.front() > 'Z') {
        return {};
    }
    // Tested after the cheap filters, so a word they reject gives an empty list even when no
    // network is loaded.
    if (!prepared_) {
        std::ostringstream message;
        message << "endings lookup: no endings network was loaded for this lookup";
        throw nox::Exception(message);
    }
    std::vector<std::uint32_t> code_points;
    std::vector<char const*> starts; // byte position of each code point, and the end
    code_points.reserve(word.size());
    starts.reserve(word.size() + 1);
    char const* it = word.data();
    char const* const end = it + word.size();
    while (it != end) {
        starts.push_back(it);
        code_points.push_back(nox::string::unicode::next(it, end));
    }
    // The extra entry makes k == n a valid index below; the head is then the whole word.
    starts.push_back(end);
    auto const n = static_cast<std::int32_t>(code_points.size());

    EndOffsetResultCollector found;
    DefauldSymbolTraits const symbols(prepared_->labels());
    prepared_->with_graph([&](auto const& graph) {
        EndingsWalk<std::decay_t<decltype(graph)>> walk;
        walk.run(graph, symbols, ReverseCodePointInput{code_points.data(), n}, found);
    });

    std::vector<std::string> readings;
    for (auto const& [offset, text] : found.take()) {
        // Offsets count back from the end of the word: with 9 code points and offset -2, k is 7.
        std::int32_t const k = n + offset; // code points in front of the ending
        // The head must keep at least three code points.
        if (k <= 2) {
            continue;
        }
        std::string_view const head(word.data(),
                                    static_cast<std::size_t>(starts[static_cast<std::size_t>(k)] - word.data()));
        // Without a '+' in the text, find gives npos and the stem is the whole text.
        std::string_view const stem = std::string_view(text).substr(0, text.find('+'));
        std::string reading;
        reading.reserve(2 * head.size() + stem.size() + text.size() + 20);
        reading.append("#$").append(head).append(stem);
        reading.append("#").append(head).append("+Prop#");
        reading.append(text).append("+reverse");
        readings.push_back(std::move(reading));
    }
    return readings;
}

std::int64_t EndingsLookup::print_results(std::string const& word)
{
    return print_result_lines(up(word), "  -c- ");
}

} // namespace nox::afst
